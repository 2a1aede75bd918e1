#include <application/views/property/property_view.h>

#include <application/api/open/help_links.h>
#include <application/cubits/editor_tool.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/selections/selection.h>
#include <application/selections/selection_controls.h>
#include <application/widgets/lists/editable_list_tile.h>
#include <material_vireo/look/scaled_font.h>
#include <material_vireo/l10n/vireo_localizations.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

QToolButton* iconButton(QWidget* parent, const QString& objectName, IconGlyph icon, bool filled,
                        const QString& tooltip) {
  auto* button = new QToolButton(parent);
  button->setObjectName(objectName);
  QFont font(iconFontFamily());
  font.setPixelSize(22);
  button->setFont(font);
  button->setText(icon.text(filled));
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setAutoRaise(true);
  return button;
}

// The rows of one panel; it keeps the panel their callbacks reach alive
// for as long as the rows are.
class PanelContent : public QWidget {
 public:
  PanelContent(std::shared_ptr<SelectionPanel> panel, QWidget* parent) : QWidget(parent), panel_(std::move(panel)) {}
  ~PanelContent() override {
    // The rows go before the panel they call.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  }

 private:
  std::shared_ptr<SelectionPanel> panel_;
};

}  // namespace

PropertyView::PropertyView(ToolCubit& tools, HandlerHost& host, QWidget* parent)
    : QWidget(parent), tools_(tools), host_(host), context_{host, tools, this} {
  setObjectName(QStringLiteral("propertyView"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  QPointer<PropertyView> self(this);
  subscription_ = tools_.subscribe([self](const auto&) {
    if (self) self->follow();
  });
  follow();
}

PropertyView::~PropertyView() {
  subscription_ = Subscription();
  delete content_.data();
}

void PropertyView::setDocumentPanelContext(std::shared_ptr<const DocumentPanelContext> document) {
  context_.document = std::move(document);
  shownItems_.reset();
  follow();
}

QSize PropertyView::sizeHint() const {
  if (!content_) return {500, 0};
  return {500, std::min(500, content_->sizeHint().height())};
}

void PropertyView::follow() {
  if (tools_.isClosed()) return;
  const ToolRuntimeState& state = tools_.state();
  std::optional<std::vector<SelectionItem>> items;
  std::optional<TableSelectionTarget> tableTarget;
  if (state.selection) {
    items = state.selection->selected();
    tableTarget = state.selection->tableTarget();
  }
  // The runtime emits on every foreground change; the card is rebuilt only
  // for another selection (a table's other part included) or pinned flag.
  if (items == shownItems_ && tableTarget == shownTableTarget_ && state.pinned == shownPinned_ && rebuilds_ > 0)
    return;
  shownItems_ = std::move(items);
  shownTableTarget_ = std::move(tableTarget);
  shownPinned_ = state.pinned;
  // Not inside the control whose edit led here: it may still be running.
  if (pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    pending_ = false;
    rebuild();
  });
}

void PropertyView::rebuild() {
  ++rebuilds_;
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  panel_.reset();
  if (tools_.isClosed() || !tools_.state().selection) {
    updateGeometry();
    return;
  }
  panel_ = SelectionPanel::from(*tools_.state().selection);
  auto* content = new PanelContent(panel_, this);
  content->setObjectName(QStringLiteral("propertyContent"));
  content_ = content;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader(content));
  auto* scroll = new QScrollArea(content);
  scroll->setObjectName(QStringLiteral("propertyBody"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* rows = new QWidget(scroll);
  auto* rowLayout = new QVBoxLayout(rows);
  rowLayout->setContentsMargins(0, 0, 0, 8);
  context_.parent = rows;
  for (QWidget* row : panel_->buildProperties(context_)) rowLayout->addWidget(row);
  context_.parent = this;
  rowLayout->addStretch(1);
  scroll->setWidget(rows);
  const int bodyHeight = rows->sizeHint().height();
  scroll->setMinimumHeight(std::min(bodyHeight, 400));
  scroll->setVisible(rowLayout->count() > 1);
  column->addWidget(scroll, 1);
  column_->addWidget(content);
  content->show();
  updateGeometry();
  if (parentWidget()) parentWidget()->updateGeometry();
}

QWidget* PropertyView::buildHeader(QWidget* parent) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  SelectionPanel& panel = *panel_;
  const bool several = panel.size() > 1;
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("propertyHeader"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(8, 4, 8, 4);
  row->setSpacing(4);
  QWidget* icon = iconLabel(header, panel.icon(), several, 28);
  icon->setObjectName(QStringLiteral("propertyIcon"));
  icon->setFixedSize(60, 60);
  row->addWidget(icon);

  const QString name = panel.getLocalizedName(context_);
  const QString caption = panel.getLocalizedCaption(context_);
  QLabel* captionLabel = nullptr;
  if (!caption.isEmpty()) {
    captionLabel = new QLabel(caption);
    captionLabel->setObjectName(QStringLiteral("propertyCaption"));
  }
  if (panel.nameEditable()) {
    std::weak_ptr<SelectionPanel> weak = panel_;
    EditableListTileOptions options;
    options.initialValue = name;
    options.onSaved = [this, weak](const QString& text) {
      if (auto shown = weak.lock()) shown->setName(context_, text);
    };
    options.textFormatter = [this, weak](const QString& text) {
      auto shown = weak.lock();
      return shown ? shown->nameFormatter(context_, text) : text;
    };
    options.showEditButton = true;
    options.subtitle = captionLabel;
    auto* tile = new EditableListTile(std::move(options), header);
    tile->setObjectName(QStringLiteral("propertyName"));
    row->addWidget(tile, 1);
  } else {
    auto* names = new QWidget(header);
    auto* nameColumn = new QVBoxLayout(names);
    nameColumn->setContentsMargins(8, 0, 0, 0);
    auto* title = new QLabel(name, names);
    title->setObjectName(QStringLiteral("propertyTitle"));
    QFont font = title->font();
    font = scaledFont(font, 1.25);
    title->setFont(font);
    nameColumn->addStretch(1);
    nameColumn->addWidget(title);
    if (captionLabel) {
      captionLabel->setParent(names);
      nameColumn->addWidget(captionLabel);
    }
    nameColumn->addStretch(1);
    names->setMinimumHeight(60);
    row->addWidget(names, 1);
  }

  if (panel.deletable()) {
    auto* remove = iconButton(header, QStringLiteral("propertyDelete"), iconGlyph("property.delete"), false,
                              texts.delete_());
    connect(remove, &QToolButton::clicked, this, [this] {
      if (panel_) panel_->onDelete(context_);
      tools_.resetSelection(true);
    });
    row->addWidget(remove);
  }
  if (const QStringList help = panel.help(); !help.isEmpty()) {
    auto* button = iconButton(header, QStringLiteral("propertyHelp"), iconGlyph("property.help"), false, texts.help());
    connect(button, &QToolButton::clicked, this, [this, help] { openHelp(this, help); });
    row->addWidget(button);
  }
  auto* divider = new QFrame(header);
  divider->setFrameShape(QFrame::VLine);
  divider->setFixedHeight(42);
  row->addWidget(divider);
  const QSize space = parentWidget() && parentWidget()->parentWidget() ? parentWidget()->parentWidget()->size()
                                                                       : QSize(1000, 1000);
  if (!isCompact(space)) {
    const bool pinned = tools_.state().pinned;
    auto* pin = iconButton(header, QStringLiteral("propertyPin"), iconGlyph("property.pin"), pinned,
                           pinned ? texts.unpin() : texts.pin());
    pin->setCheckable(true);
    pin->setChecked(pinned);
    connect(pin, &QToolButton::clicked, this, [this] { tools_.togglePin(); });
    row->addWidget(pin);
  }
  row->addSpacing(8);
  auto* close = iconButton(header, QStringLiteral("propertyClose"), iconGlyph("property.close"), false,
                           VireoLocalizations::of(this).close());
  connect(close, &QToolButton::clicked, this, [this] { tools_.resetSelection(true); });
  row->addWidget(close);
  return header;
}

}  // namespace quillet
