/*
 * Lets the user pick which pages of a PDF to import and with which options, and hands the choices
 * back to an awaiting caller. The dialog keeps the choices in one state: controls write into it,
 * and refresh() pushes pages, colour and alpha back out to the title, the grid and the colour
 * controls. The grid's model draws page tiles on demand, fetching previews asynchronously and
 * repainting a tile once its image arrives. The content is built by free functions before the
 * dialog's own constructor body runs, so the two sides meet only through object names.
 */
#include <application/dialogs/import_pages_dialog.h>

#include <application/dialogs/dialog_run.h>
#include <application/dialogs/select_pages_dialog.h>
#include <application/i18n/app_localizations.h>
#include <async_state/async/detach.h>

#include <material_vireo/dialogs/color_picker.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/color_button.h>
#include <material_vireo/widgets/exact_slider.h>
#include <material_vireo/widgets/kit_texts.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace quillet {

namespace {

// Used for the view's icon size as well as for the tiles data() paints, which have to agree or the
// tiles would be scaled.
constexpr int kItemSide = 150;
// Enough previews for a few screens of the list.
constexpr int kKeptPreviews = 96;

// The title with the selection's buttons.
QHBoxLayout* importPagesHeader(QWidget* body, const AppLocalizations& texts) {
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(body);
  // The constructor finds this label by the same string. Renaming it in one place only would leave
  // a null pointer that refresh() then uses.
  title->setObjectName(QStringLiteral("pagesTitle"));
  header->addWidget(title, 1);
  header->addWidget(dialogButton(texts.invertSelection(), "invertSelection"));
  header->addWidget(dialogButton(texts.selectPages(), "selectPages"));
  return header;
}

// The pages as a grid of previews.
QListView* importPagesGrid(QWidget* body) {
  auto* view = new QListView(body);
  view->setObjectName(QStringLiteral("pdfPages"));
  view->setViewMode(QListView::IconMode);
  view->setResizeMode(QListView::Adjust);
  // Lets the view measure one item and apply the result to all, which holds because data() gives
  // every page the same size hint.
  view->setUniformItemSizes(true);
  view->setIconSize(QSize(kItemSide, kItemSide));
  // Icon mode would otherwise let the user drag the tiles around.
  view->setMovement(QListView::Static);
  // The frame shows what is chosen; the view's own highlight would confuse it.
  view->setSelectionMode(QAbstractItemView::NoSelection);
  view->setMinimumHeight(300);
  return view;
}

// The name and the options: areas, presets, one page each, the background's
// colour and alpha, inverted colours.
void addImportPagesOptions(QWidget* body, QVBoxLayout* layout, const AppLocalizations& texts) {
  auto* nameField = new QLineEdit(body);
  nameField->setObjectName(QStringLiteral("importName"));
  nameField->setPlaceholderText(QStringLiteral("Name"));
  layout->addWidget(nameField);
  // Creates, names and places one check box. The name is what the constructor looks it up by; the
  // checked state is set there too.
  const auto check = [body, layout](const QString& text, const char* objectName) {
    auto* box = new QCheckBox(text, body);
    box->setObjectName(QLatin1String(objectName));
    layout->addWidget(box);
    return box;
  };
  check(texts.createAreas(), "createAreas");
  check(texts.presets(), "createPresets");
  check(texts.spreadToPages(), "spreadToPages");
  auto* colorLine = new QHBoxLayout;
  colorLine->addWidget(new QLabel(texts.background(), body), 1);
  auto* color = new ColorButton(QColor(Qt::white), false, 32, body);
  color->setObjectName(QStringLiteral("backgroundColor"));
  colorLine->addWidget(color);
  layout->addLayout(colorLine);
  // The 0 is only a placeholder, since refresh() sets the slider from the background's alpha
  // before the dialog is shown.
  auto* alpha = new ExactSlider(
      0, {.fractionDigits = 0, .header = texts.alpha(), .min = 0, .max = 255, .defaultValue = 255, .step = 1}, body);
  alpha->setObjectName(QStringLiteral("backgroundAlpha"));
  layout->addWidget(alpha);
  check(texts.invert(), "invert");
}

// The dialog's content; the options scroll when the window is short, the
// buttons stay.
QWidget* importPagesContent(QWidget* parent) {
  const AppLocalizations& texts = AppLocalizations::of(parent);
  auto* outer = new QWidget;
  auto* outerLayout = new QVBoxLayout(outer);
  outerLayout->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(importPagesHeader(body, texts));
  layout->addWidget(importPagesGrid(body), 1);
  addImportPagesOptions(body, layout, texts);
  auto* scroll = new QScrollArea(outer);
  // Makes the body follow the width of the scroll area, so the grid can reflow its columns.
  // Sideways scrolling is switched off and would not help a body that is too wide.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setMinimumWidth(460);
  scroll->setFrameShape(QFrame::NoFrame);
  // The scroll area takes ownership of the body, which was created without a parent.
  scroll->setWidget(body);
  const QWidget* window = parent ? parent->window() : nullptr;
  // Leaves 220 pixels of the window for the title, the buttons and the margins: a window 720 high
  // gives 500, one 400 high gives the lower bound 240 instead of 180, and one 1200 high stops at
  // 900.
  scroll->setMinimumHeight(std::clamp((window ? window->height() : 720) - 220, 240, 900));
  outerLayout->addWidget(scroll);
  return outer;
}

}  // namespace

// The selection is sized from the member previews_, not from the parameter, which has been moved
// from by then. Its size is fixed here, so the page count must stay the same for the model's
// lifetime.
PdfPagesModel::PdfPagesModel(std::shared_ptr<PdfPreviews> previews, QObject* parent)
    : QAbstractListModel(parent), previews_(std::move(previews)), cache_(kKeptPreviews),
      selected_(std::size_t(std::max(0, previews_->pageCount())), false) {}

int PdfPagesModel::rowCount(const QModelIndex& parent) const {
  // A list has no children, so a valid parent has no rows.
  return parent.isValid() ? 0 : previews_->pageCount();
}

// Paints a whole tile for each decoration request: background, preview, then the selection frame.
// Only the page image is cached, so a new colour or selection needs no new preview.
QVariant PdfPagesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const int page = index.row();
  if (role == Qt::DisplayRole) return QString::number(page + 1);
  // The extra 20 pixels leave room for the page number under the tile.
  if (role == Qt::SizeHintRole) return QSize(kItemSide, kItemSide + 20);
  if (role != Qt::DecorationRole) return {};
  // The cache is read after the request, so a preview that is ready without waiting already
  // appears in this tile. Otherwise the tile shows the bare background for now.
  if (!cache_.contains(page)) requestPreview(page);
  const QImage* preview = cache_.object(page);
  QImage tile(kItemSide, kItemSide, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it has to be cleared before anything is drawn.
  tile.fill(Qt::transparent);
  QPainter painter(&tile);
  const QRect box = tile.rect().adjusted(5, 5, -5, -5);
  // Lies under the preview, so the chosen colour shows wherever the page image is transparent and
  // in the bars beside it.
  painter.fillRect(box, QColor::fromRgba(background_));
  // A null image is cached like any other. It leaves the tile blank but counts as present, so the
  // page is not requested again at each repaint.
  if (preview && !preview->isNull()) {
    // The box is 140 × 140, so a preview of 600 × 840 becomes 100 × 140 and is then centred.
    const QImage scaled = preview->scaled(box.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(box.center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled);
  }
  if (selected_[std::size_t(page)]) {
    painter.setPen(QPen(frameColor, 4));
    // The pen is 4 wide and centred on its line, so an inset of 2 keeps the whole frame inside the
    // tile.
    painter.drawRect(tile.rect().adjusted(2, 2, -2, -2));
  }
  return tile;
}

void PdfPagesModel::requestPreview(int page) const {
  // A view may ask for the same tile many times while its preview is still being made; one request
  // is enough.
  if (pending_.contains(page)) return;
  pending_.insert(page);
  ++made_;
  // Asked for from data(), which the view calls on a const model.
  QPointer<PdfPagesModel> self(const_cast<PdfPagesModel*>(this));
  // The coroutine takes parameters instead of captures. Captures would live in the lambda object,
  // which is gone when this method returns, whereas parameters are kept in the coroutine's frame
  // until it ends. The shared pointer among them also keeps the previews alive when the model is
  // not.
  auto drawing = [](QPointer<PdfPagesModel> self, std::shared_ptr<PdfPreviews> previews, int page) -> QCoro::Task<> {
    auto making = previews->preview(page);
    QImage image = co_await making;
    // The dialog may have been closed, and the model deleted with it, while the preview was being
    // made.
    if (!self) co_return;
    PdfPagesModel* model = self.data();
    model->pending_.remove(page);
    // The cache owns the image and drops the least recently used one when full. A dropped page is
    // simply requested again when the view next asks for it.
    model->cache_.insert(page, new QImage(std::move(image)));
    // Told after the view's own request has returned.
    QMetaObject::invokeMethod(
        model, [model, page] { Q_EMIT model->dataChanged(model->index(page), model->index(page), {Qt::DecorationRole}); },
        Qt::QueuedConnection);
  };
  detach(drawing(self, previews_, page), QStringLiteral("PDF page preview"));
}

// Replaces the whole selection and ignores page numbers outside the document.
void PdfPagesModel::setSelected(std::vector<int> selected) {
  std::fill(selected_.begin(), selected_.end(), false);
  for (const int page : selected)
    if (page >= 0 && page < int(selected_.size())) selected_[std::size_t(page)] = true;
  // Only the decoration depends on the selection. An empty model has no first or last index to
  // report.
  if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
}

void PdfPagesModel::setBackground(std::uint32_t argb) {
  background_ = argb;
  if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
}

ImportPagesDialog::ImportPagesDialog(QWidget* parent, std::shared_ptr<PdfPreviews> previews,
                                     const std::optional<QString>& name, bool spreadPages)
    : ResponsiveAlertDialog(
          parent, 600,
          {.title = QString(),
           .actions = {dialogButton(KitTexts::cancel(), "cancel"), dialogButton(KitTexts::ok(), "ok", true)},
           .constraints = QSize(500, 2000)},
          [&](bool) { return importPagesContent(parent); }),
      previews_(std::move(previews)) {
  // The base class has already built the content, so the lookups below find their widgets.
  setObjectName(QStringLiteral("importPagesDialog"));
  // All pages start out selected, as zero-based numbers in document order.
  for (int i = 0; i < previews_->pageCount(); ++i) state_.pages.push_back(i);
  state_.spreadToPages = spreadPages;
  state_.name = name.value_or(QString());
  title_ = findChild<QLabel*>(QStringLiteral("pagesTitle"));
  view_ = findChild<QListView*>(QStringLiteral("pdfPages"));
  name_ = findChild<QLineEdit*>(QStringLiteral("importName"));
  areas_ = findChild<QCheckBox*>(QStringLiteral("createAreas"));
  presets_ = findChild<QCheckBox*>(QStringLiteral("createPresets"));
  spread_ = findChild<QCheckBox*>(QStringLiteral("spreadToPages"));
  invert_ = findChild<QCheckBox*>(QStringLiteral("invert"));
  color_ = findChild<ColorButton*>(QStringLiteral("backgroundColor"));
  alpha_ = findChild<ExactSlider*>(QStringLiteral("backgroundAlpha"));
  model_ = new PdfPagesModel(previews_, this);
  model_->frameColor = VireoTheme::of(this).scheme.primary;
  view_->setModel(model_);
  name_->setText(state_.name);
  areas_->setChecked(state_.createAreas);
  presets_->setChecked(state_.createPresets);
  spread_->setChecked(state_.spreadToPages);
  invert_->setChecked(state_.invert);
  // Connected after the initial values are set, so filling the controls does not run the handlers.
  // The refresh comes last because it uses the model and the widgets found above.
  connectControls();
  refresh();
}

// Each control writes the choice it shows; the header's buttons and the
// actions do what they say.
void ImportPagesDialog::connectControls() {
  connect(view_, &QListView::clicked, this, [this](const QModelIndex& index) { toggle(index.row()); });
  // Reacts to typing only, not to setText(), so text set by the program does not come back as an
  // edit.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.name = text; });
  connect(areas_, &QCheckBox::toggled, this, [this](bool on) { state_.createAreas = on; });
  connect(presets_, &QCheckBox::toggled, this, [this](bool on) { state_.createPresets = on; });
  connect(spread_, &QCheckBox::toggled, this, [this](bool on) { state_.spreadToPages = on; });
  connect(invert_, &QCheckBox::toggled, this, [this](bool on) { state_.invert = on; });
  // Takes the value once a change has ended, so the tiles are not all repainted at each step of a
  // drag.
  connect(alpha_, &ExactSlider::changeEnded, this, [this](double value) { setBackgroundAlpha(int(value)); });
  connect(color_, &QAbstractButton::clicked, this,
          [this] { detach(chooseColor(), QStringLiteral("choose the background colour")); });
  connect(findChild<QPushButton*>(QStringLiteral("invertSelection")), &QPushButton::clicked, this,
          &ImportPagesDialog::invertSelection);
  connect(findChild<QPushButton*>(QStringLiteral("selectPages")), &QPushButton::clicked, this,
          [this] { detach(choosePages(), QStringLiteral("select pages")); });
  connect(findChild<QPushButton*>(QStringLiteral("cancel")), &QPushButton::clicked, this, &QDialog::reject);
  connect(findChild<QPushButton*>(QStringLiteral("ok")), &QPushButton::clicked, this, &QDialog::accept);
}

// Hides QDialog::result(), which gives the accept or reject code. Through this type the call
// returns the choices instead.
PageDialogCallback ImportPagesDialog::result() const { return state_; }

// A page ticked again goes to the end, so the list keeps the order of the clicks: with pages 0, 1,
// 2, clicking 1 twice leaves 0, 2, 1.
void ImportPagesDialog::toggle(int page) {
  auto& pages = state_.pages;
  const auto found = std::find(pages.begin(), pages.end(), page);
  if (found != pages.end()) {
    pages.erase(found);
  } else {
    pages.push_back(page);
  }
  refresh();
}

// Builds the list in document order and so drops any order of clicks: of five pages with 3 and 1
// chosen, 0, 2 and 4 remain.
void ImportPagesDialog::invertSelection() {
  std::vector<int> inverted;
  for (int i = 0; i < previews_->pageCount(); ++i)
    if (std::find(state_.pages.begin(), state_.pages.end(), i) == state_.pages.end()) inverted.push_back(i);
  state_.pages = std::move(inverted);
  refresh();
}

void ImportPagesDialog::setSelection(std::vector<int> pages) {
  std::sort(pages.begin(), pages.end());
  state_.pages = std::move(pages);
  refresh();
}

// Keeps the alpha byte and takes only the colour bytes: 0x80FFFFFF with 0xFF102030 becomes
// 0x80102030.
void ImportPagesDialog::setBackgroundColor(std::uint32_t rgb) {
  state_.background = (state_.background & 0xFF000000u) | (rgb & 0x00FFFFFFu);
  refresh();
}

// The counterpart for the top byte. Clamping comes before the shift, so 300 counts as 255 and
// can't spill over; 128 on opaque white gives 0x80FFFFFF.
void ImportPagesDialog::setBackgroundAlpha(int alpha) {
  state_.background = (std::uint32_t(std::clamp(alpha, 0, 255)) << 24) | (state_.background & 0x00FFFFFFu);
  refresh();
}

void ImportPagesDialog::refresh() {
  title_->setText(AppLocalizations::of(this).countPages(int(state_.pages.size())));
  setWindowTitle(title_->text());
  model_->setSelected(state_.pages);
  model_->setBackground(state_.background);
  // The button shows the colour at full opacity, since the alpha has its own slider; a transparent
  // background would otherwise hide which colour is set.
  color_->setColor(QColor::fromRgb(state_.background | 0xFF000000u));
  alpha_->setValue(double(state_.background >> 24));
}

// The list shows page numbers from 1, while its keys are the zero-based numbers as text, so an
// answer converts straight back.
QCoro::Task<> ImportPagesDialog::choosePages() {
  QPointer<ImportPagesDialog> self(this);
  std::vector<SelectablePage> pages;
  const AppLocalizations& texts = AppLocalizations::of(this);
  for (int i = 0; i < previews_->pageCount(); ++i) pages.push_back({texts.pageIndex(i + 1), QString::number(i)});
  QStringList selected;
  for (const int page : state_.pages) selected << QString::number(page);
  auto asking = selectPages(this, std::move(pages), selected);
  const std::optional<QStringList> keys = co_await asking;
  // A cancelled chooser gives no keys and leaves the selection alone, unlike an empty list, which
  // clears it.
  if (!self || !keys) co_return;
  std::vector<int> chosen;
  for (const QString& key : *keys) chosen.push_back(key.toInt());
  setSelection(std::move(chosen));
}

QCoro::Task<> ImportPagesDialog::chooseColor() {
  QPointer<ImportPagesDialog> self(this);
  QPointer<ColorPicker> picker =
      new ColorPicker(this, {.value = SRGBColor(state_.background | 0xFF000000u)});
  // Lives in the coroutine's frame, so the handler below can fill it while the coroutine waits. It
  // is copied at the moment of acceptance, so nothing is read from the picker after it has closed.
  std::optional<ColorPickerResponse> response;
  QObject::connect(picker, &QDialog::accepted, picker, [&response, picker] { response = picker->response(); });
  auto running = runDialog(picker.data());
  const int result = co_await running;
  if (!self || result != QDialog::Accepted || !response) co_return;
  setBackgroundColor(response->color.value());
}

// Completes with nothing after a cancel. Accepting with no page ticked still returns a value, with
// an empty page list, so callers have to tell the two apart.
QCoro::Task<std::optional<PageDialogCallback>> showImportPagesDialog(QWidget* parent,
                                                                     std::shared_ptr<PdfPreviews> previews,
                                                                     std::optional<QString> name, bool spreadPages) {
  QPointer<ImportPagesDialog> dialog = new ImportPagesDialog(parent, std::move(previews), name, spreadPages);
  PageDialogCallback chosen;
  // Copies the choices while the dialog is being accepted, so they don't depend on the dialog
  // still existing when the wait ends.
  QObject::connect(dialog, &QDialog::accepted, dialog, [&chosen, dialog] { chosen = dialog->result(); });
  auto running = runDialog(dialog.data());
  if (co_await running != QDialog::Accepted) co_return std::nullopt;
  co_return chosen;
}

}  // namespace quillet
