/*
 * Edits the backgrounds of a page on a copy: the constructor takes the list from the bloc, the
 * tabs and pages change only that copy, and save() sends it back whole in one event, so cancelling
 * leaves the document as it was. The current index ties the parts together: below the list's size
 * it names a background, and equal to the size it means the add tab at the end. Adding, deleting
 * and moving go through rebuildTabs(), which derives the tabs, the buttons and the page anew from
 * list and index. Edits within a page use replace(), which leaves the widgets alone.
 */
#include <application/dialogs/background/background_dialog.h>

#include <application/bloc/document_bloc.h>
#include <application/dialogs/dialog_run.h>
#include <application/dialogs/texture_view.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/elements/svg_renderer.h>
#include <application/renderers/textures/pattern_template_preview.h>
#include <application/renderers/visualizer/enum_visualizers.h>
#include <async_state/async/detach.h>
#include <quillet_api/protocol/document_event.h>

#include <material_vireo/widgets/kit_texts.h>
#include <material_vireo/widgets/number_input.h>
#include <material_vireo/widgets/offset_list_tile.h>
#include <material_vireo/widgets/content_scroll.h>
#include <material_vireo/widgets/see_through_scroll.h>

#include <QBuffer>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace quillet {

namespace {

QToolButton* iconButton(const QString& text, const QString& tooltip, const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(tooltip);
  // The button's text is a mere symbol, so the tooltip also serves as the name that screen readers
  // get.
  button->setAccessibleName(tooltip);
  button->setObjectName(QLatin1String(name));
  button->setAutoRaise(true);
  return button;
}

QString kindLabel(const Background& background, const AppLocalizations& texts) {
  if (background.is<ImageBackground>()) return texts.image();
  if (background.is<SvgBackground>()) return texts.svg();
  return texts.texture();
}

// Keeps NaN and infinite picture sizes out of the stored background; they become 0.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0; }

}  // namespace

// None when the bytes cannot be decoded. The file is embedded whole as a base64 data URL, so the
// background does not depend on the picked file afterwards. Base64 makes it a third longer: 3000
// bytes become 4000 characters.
std::optional<Background> BackgroundDialog::pictureBackground(const QByteArray& bytes, bool svg) {
  const QString source =
      QStringLiteral("data:application/octet-stream;base64,") + QString::fromLatin1(bytes.toBase64());
  if (svg) {
    QSizeF size;
    try {
      // Normalised and recorded as the canvas would draw it, then let go.
      size = SvgRenderer::recordPicture(bytes, NoteData()).size;
    } catch (const std::exception&) {
      return std::nullopt;
    }
    return Background(SvgBackground(
        {.source = source, .width = finiteOrZero(size.width()), .height = finiteOrZero(size.height())}));
  }
  // The frame is decoded to prove that the bytes are a readable image and to learn its size. It is
  // then dropped, and the background keeps the bytes as they were picked.
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  const QImage frame = reader.read();
  if (frame.isNull()) return std::nullopt;
  return Background(ImageBackground({.source = source, .width = double(frame.width()), .height = double(frame.height())}));
}

BackgroundDialog::BackgroundDialog(QWidget* parent, DocumentBloc& bloc, BackgroundDialogOptions options)
    : ResponsiveAlertDialog(parent, 600,
                            {.title = AppLocalizations::of(parent).background(),
                             .actions = {dialogButton(KitTexts::cancel(), "cancel"),
                                         dialogButton(AppLocalizations::of(parent).save(), "save", true)},
                             .constraints = QSize(840, 800)},
                            [](bool) {
                              // Filled below, where the dialog's state exists.
                              auto* body = new QWidget;
                              // The constructor finds the widget again by this name, and its cast
                              // relies on the layout made here being a QVBoxLayout.
                              body->setObjectName(QStringLiteral("backgroundBody"));
                              new QVBoxLayout(body);
                              return body;
                            }),
      bloc_(bloc),
      options_(std::move(options)),
      dark_(options_.dark) {
  setObjectName(QStringLiteral("backgroundDialog"));
  // Without a loaded document the list stays empty and the add tab is the only one.
  if (const DocumentLoaded* loaded = asLoaded(bloc_.state()))
    for (const Background& background : loaded->page().backgrounds()) backgrounds_.push_back(background);

  const AppLocalizations& texts = AppLocalizations::of(parent);
  auto* host = findChild<QWidget*>(QStringLiteral("backgroundBody"));
  auto* layout = static_cast<QVBoxLayout*>(host->layout());
  layout->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout;
  tabs_ = new QTabBar(host);
  tabs_->setObjectName(QStringLiteral("backgroundTabs"));
  tabs_->setExpanding(false);
  tabs_->setUsesScrollButtons(true);
  row->addWidget(tabs_, 1);
  delete_ = iconButton(QStringLiteral("✕"), texts.delete_(), "backgroundDelete", host);
  left_ = iconButton(QStringLiteral("‹"), texts.moveLeft(), "backgroundMoveLeft", host);
  right_ = iconButton(QStringLiteral("›"), texts.moveRight(), "backgroundMoveRight", host);
  row->addWidget(delete_);
  row->addWidget(left_);
  row->addWidget(right_);
  layout->addLayout(row);
  // The page scrolls in a low window, where the buttons below would be cut.
  auto* scroll = new ContentScrollArea(host);
  scroll->setObjectName(QStringLiteral("backgroundPageScroll"));
  auto* pages = new QWidget;
  pageHost_ = new QVBoxLayout(pages);
  pageHost_->setContentsMargins(0, 0, 0, 0);
  scroll->setWidget(pages);
  makeSeeThrough(scroll);
  layout->addWidget(scroll, 1);
  connect(delete_, &QToolButton::clicked, this, &BackgroundDialog::deleteCurrent);
  connect(left_, &QToolButton::clicked, this, &BackgroundDialog::moveLeft);
  connect(right_, &QToolButton::clicked, this, &BackgroundDialog::moveRight);
  // The bar reports -1 when it has no tabs, which is ignored, as is a change to the index already
  // shown.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0 && index != index_) setCurrentIndex(index);
  });
  // Both lookups rely on the object names given to dialogButton() in the base class arguments.
  connect(findChild<QPushButton*>(QStringLiteral("cancel")), &QPushButton::clicked, this, &QDialog::reject);
  connect(findChild<QPushButton*>(QStringLiteral("save")), &QPushButton::clicked, this, &BackgroundDialog::save);
  // Comes last because it ends in showing a page, which needs the tab bar, the three buttons and
  // the page layout in place.
  rebuildTabs();
}

// The upper limit is the size and not the size less one, because of the add tab: with two
// backgrounds, 0 and 1 name them and 2 is the add tab.
void BackgroundDialog::setCurrentIndex(int index) {
  index_ = std::clamp(index, 0, int(backgrounds_.size()));
  {
    // Moves the bar silently, since the rest of this method already does what its change signal
    // would ask for.
    const QSignalBlocker blocker(tabs_);
    tabs_->setCurrentIndex(index_);
  }
  const int length = int(backgrounds_.size());
  // With three backgrounds, index 0 cannot move left, index 2 cannot move right, and index 3, the
  // add tab, disables all three buttons.
  delete_->setEnabled(index_ < length);
  left_->setEnabled(index_ > 0 && index_ < length);
  right_->setEnabled(index_ < length - 1);
  showPage();
}

void BackgroundDialog::rebuildTabs() {
  const AppLocalizations& texts = AppLocalizations::of(this);
  // Removing and adding tabs shifts the bar's current tab, and its signals would overwrite index_
  // with passing values. The blocker in setCurrentIndex() nests within this one and restores the
  // blocked state it found.
  const QSignalBlocker blocker(tabs_);
  while (tabs_->count() > 0) tabs_->removeTab(0);
  for (const Background& background : backgrounds_) tabs_->addTab(kindLabel(background, texts));
  tabs_->addTab(QStringLiteral("+ ") + texts.add());
  setCurrentIndex(index_);
}

void BackgroundDialog::deleteCurrent() {
  const int i = index_;
  // On the add tab the index equals the size, so there is nothing to delete.
  if (i < 0 || i >= int(backgrounds_.size())) return;
  backgrounds_.erase(backgrounds_.begin() + i);
  // The one before it, or the new first one; the add tab when none is left.
  index_ = std::max(i - 1, 0);
  rebuildTabs();
}

void BackgroundDialog::moveLeft() {
  const int i = index_;
  if (i <= 0 || i >= int(backgrounds_.size())) return;
  std::swap(backgrounds_[std::size_t(i)], backgrounds_[std::size_t(i - 1)]);
  // The index follows the moved background, so it stays the selected one.
  index_ = i - 1;
  rebuildTabs();
}

void BackgroundDialog::moveRight() {
  const int i = index_;
  // The size becomes an int before 1 is taken off, so an empty list gives -1 and not a huge
  // unsigned number. The add tab returns here too.
  if (i >= int(backgrounds_.size()) - 1) return;
  std::swap(backgrounds_[std::size_t(i)], backgrounds_[std::size_t(i + 1)]);
  index_ = i + 1;
  rebuildTabs();
}

// The new background goes last and is selected: with two present it gets index 2, and the add tab
// moves on to 3.
void BackgroundDialog::add(Background background) {
  backgrounds_.push_back(std::move(background));
  index_ = int(backgrounds_.size()) - 1;
  rebuildTabs();
}

// Does not rebuild the page, because the page itself is reporting the edit and would be thrown
// away in the middle of it. The callers keep the background's kind, so the tab's label still fits.
// On the add tab nothing happens.
void BackgroundDialog::replace(Background background) {
  if (index_ < 0 || index_ >= int(backgrounds_.size())) return;
  backgrounds_[std::size_t(index_)] = std::move(background);
}

void BackgroundDialog::setDark(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  // Only the add page depends on the tone, so other pages are left standing; the add page picks
  // the tone up when it is next built.
  if (index_ == int(backgrounds_.size())) showPage();
}

void BackgroundDialog::save() {
  // The event names the page only while the state is an editing one; otherwise it carries no page
  // name.
  const DocumentLoadSuccessPtr editing = asEditing(bloc_.state());
  bloc_.add(DocumentBackgroundsChanged({.backgrounds = List<Background>(backgrounds_),
                                        .pageName = editing ? std::optional(editing->pageName()) : std::nullopt}));
  accept();
}

QCoro::Task<> BackgroundDialog::addPicked(bool svg) {
  if (!options_.pickFile || !asLoaded(bloc_.state())) co_return;
  // The dialog may be closed and deleted while the user chooses a file. The pointer turns null
  // then, and the check after the wait keeps the coroutine from touching members that are gone.
  QPointer<BackgroundDialog> self(this);
  auto picking = options_.pickFile(svg);
  const std::optional<QByteArray> bytes = co_await picking;
  if (!self || !bytes) co_return;
  // A file that cannot be decoded adds nothing.
  if (std::optional<Background> background = pictureBackground(*bytes, svg)) self->add(std::move(*background));
}

void BackgroundDialog::showPage() {
  if (page_) {
    // Hidden at once so that two pages do not show together, but deleted later, because this often
    // runs inside a signal of a widget on that page: clicking a template card leads through add()
    // and rebuildTabs() to here.
    page_->hide();
    page_->deleteLater();
  }
  // The label belonged to the old page and would dangle; scalePage() sets it again when it makes a
  // new one.
  scaleError_ = nullptr;
  const int length = int(backgrounds_.size());
  if (index_ >= length) {
    page_ = addPage();
  } else if (const auto* texture = backgrounds_[std::size_t(index_)].as<TextureBackground>()) {
    // Copied into the callback because the view hands back only a pattern: a background built from
    // that alone would lose its extra data. The copy also spares the callback the texture pointer,
    // whose element replace() overwrites.
    const JsonObject extra = texture->extra();
    page_ = new TextureView(texture->texture().pattern(),
                            {.onChanged =
                                 [this, extra](const PatternTexture& next) {
                                   replace(TextureBackground({.texture = SurfaceTexture(next), .extra = extra}));
                                 },
                             .expanded = true,
                             .paletteChooser = options_.paletteChooser});
  } else {
    page_ = scalePage(backgrounds_[std::size_t(index_)]);
  }
  // A page that brings its own name keeps it; only an unnamed one gets the general name.
  page_->setObjectName(page_->objectName().isEmpty() ? QStringLiteral("backgroundPage") : page_->objectName());
  pageHost_->addWidget(page_, 1);
}

QWidget* BackgroundDialog::scalePage(const Background& background) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("backgroundScalePage"));
  auto* layout = new QVBoxLayout(page);
  const auto* image = background.as<ImageBackground>();
  const auto* svg = background.as<SvgBackground>();
  // showPage() has dealt with textures before it comes here, so a background that is not an image
  // is read as an SVG.
  const QPointF scale = image ? QPointF(image->scaleX(), image->scaleY()) : QPointF(svg->scaleX(), svg->scaleY());
  auto* tile = new OffsetListTile(scale, {.title = texts.scale()}, page);
  tile->setObjectName(QStringLiteral("backgroundScale"));
  layout->addWidget(tile);
  scaleError_ = plainLabel(texts.scaleMustBePositive(), page);
  scaleError_->setObjectName(QStringLiteral("backgroundScaleError"));
  scaleError_->hide();
  layout->addWidget(scaleError_);
  layout->addStretch(1);
  connect(tile, &OffsetListTile::valueChanged, this, [this, tile](QPointF value) {
    // Looked up anew on each change, since replace() overwrites the element that the pointers
    // outside this callback were taken from.
    const Background& current = backgrounds_[std::size_t(index_)];
    const auto* image = current.as<ImageBackground>();
    const auto* svg = current.as<SvgBackground>();
    // A tile of size 0 or below has no extent to repeat: the old scale stays.
    if (!(value.x() > 0) || !(value.y() > 0)) {
      // One bad side refuses the whole value: (2, 0) drops the valid 2 as well, and the tile goes
      // back to the stored pair. NaN fails the test above too.
      scaleError_->show();
      tile->setValue(image ? QPointF(image->scaleX(), image->scaleY()) : QPointF(svg->scaleX(), svg->scaleY()));
      return;
    }
    scaleError_->hide();
    if (image)
      replace(image->withScaleX(value.x()).withScaleY(value.y()));
    else
      replace(svg->withScaleX(value.x()).withScaleY(value.y()));
  });
  return page;
}

QWidget* BackgroundDialog::addPage() {
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("backgroundAddPage"));
  auto* layout = new QVBoxLayout(page);
  auto* tones = new QHBoxLayout;
  auto* group = new QButtonGroup(page);
  for (const bool dark : {false, true}) {
    auto* button = new QPushButton(dark ? texts.darkTheme() : texts.lightTheme(), page);
    button->setObjectName(dark ? QStringLiteral("backgroundDark") : QStringLiteral("backgroundLight"));
    button->setCheckable(true);
    button->setChecked(dark == dark_);
    group->addButton(button);
    // Reacts to clicks and not to the checked state, so setting the button up above does not call
    // setDark(). A change of tone replaces this very page, buttons included.
    connect(button, &QPushButton::clicked, this, [this, dark] { setDark(dark); });
    tones->addWidget(button);
  }
  tones->addStretch(1);
  layout->addLayout(tones);

  auto* grid = new QGridLayout;
  grid->setSpacing(8);
  int cell = 0;
  auto addCard = [&](const QIcon& icon, const QString& label, const char* name, std::function<void()> action) {
    auto* card = new QToolButton(page);
    card->setObjectName(QLatin1String(name));
    card->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    card->setIcon(icon);
    card->setIconSize(QSize(160, 90));
    card->setText(label);
    card->setToolTip(label);
    card->setFixedSize(180, 140);
    connect(card, &QToolButton::clicked, this, std::move(action));
    // Four cards to a row, in the order they are added: the sixth has cell 5 and lands in row 1,
    // column 1, counted from 0.
    grid->addWidget(card, cell / 4, cell % 4);
    ++cell;
  };
  const PatternBackground tone = dark_ ? PatternBackground::dark : PatternBackground::light;
  for (const PatternTemplate value : allPatternTemplateValues()) {
    // A template of the other tone is skipped before it takes a cell, so the grid has no gaps.
    if (background(value) != tone) continue;
    addCard(QIcon(QPixmap::fromImage(patternTemplatePreview(value, QSize(160, 90)))), localizedName(value, this),
            "backgroundTemplate", [this, value] { add(TextureBackground({.texture = texture(value)})); });
  }
  // The image and SVG cards follow the templates in either tone. Their click starts a coroutine
  // that waits for the file, so it is detached and the handler returns.
  addCard(QIcon(), texts.image(), "backgroundImage",
          [this] { detach(addPicked(false), QStringLiteral("Adding an image background")); });
  addCard(QIcon(), texts.svg(), "backgroundSvg",
          [this] { detach(addPicked(true), QStringLiteral("Adding an SVG background")); });
  layout->addLayout(grid);
  layout->addStretch(1);
  return page;
}

// Nothing here waits for the dialog's task to end, so the bloc has to outlive the dialog: save()
// still sends its event there.
void openBackgroundDialog(QWidget* parent, DocumentBloc& bloc, BackgroundDialogOptions options) {
  detach(runDialog(new BackgroundDialog(parent, bloc, std::move(options))),
         QStringLiteral("Editing the page backgrounds"));
}

}  // namespace quillet
