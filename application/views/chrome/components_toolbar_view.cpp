/*
 * Shows the components of one stored pack as a strip of thumbnail buttons, with a menu to switch
 * packs. Loading, a new tool description and a pack choice each update their own member and then
 * call rebuild(), which throws away all controls and makes them again from those members. Presses
 * go to the callbacks of the tool's description. The mark on a button follows that description,
 * not the press itself.
 */
#include <application/views/chrome/components_toolbar_view.h>

#include <application/i18n/app_localizations.h>
#include <application/services/quillet_file_system.h>
#include <application/services/stored_packs.h>
#include <async_state/async/detach.h>
#include <material_vireo/widgets/menu_button.h>

#include <QActionGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace quillet {

namespace {

constexpr int kThumbnail = 48;
// The space on each side of the icon, border included: makeButton() subtracts the 4 of the border
// and leaves 4 as padding.
constexpr int kMargin = 8;
constexpr int kBorder = 4;

}  // namespace

// Fits the stored picture into a square of the given size and keeps its proportions, so 100 by 50
// becomes 48 by 24 at size 48. Missing or undecodable image data leads to the drawn placeholder.
QPixmap componentThumbnail(const QuilletComponent& component, int size) {
  QPixmap image;
  if (component.thumbnail() && image.loadFromData(*component.thumbnail()) && !image.isNull())
    return image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // A square with a picture glyph stands in for what cannot be shown.
  QPixmap placeholder(size, size);
  placeholder.fill(Qt::transparent);
  QPainter painter(&placeholder);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(128, 128, 128), 2));
  // At size 48 the frame runs from 4 to 44, and the two lines below form a peak from (10, 36) over
  // (24, 24) to (38, 36).
  painter.drawRoundedRect(QRectF(4, 4, size - 8, size - 8), 4, 4);
  painter.drawLine(QPointF(10, size - 12), QPointF(size / 2.0, size / 2.0));
  painter.drawLine(QPointF(size / 2.0, size / 2.0), QPointF(size - 10, size - 12));
  painter.drawEllipse(QPointF(size * 0.7, size * 0.3), 3, 3);
  return placeholder;
}

ComponentsToolbarView::ComponentsToolbarView(std::shared_ptr<const ComponentsToolbar> toolbar,
                                             OptionBarContext context, QWidget* parent)
    : OptionBarWidget(parent), toolbar_(std::move(toolbar)), context_(context) {
  setObjectName(QStringLiteral("componentsToolbar"));
  setLayoutDirection(Qt::LeftToRight);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Needs the layout made above, as rebuild() adds its content to it. This first call comes before
  // the components are loaded.
  rebuild();
  detach(loadComponents(), QStringLiteral("loading the components"));
}

ComponentsToolbarView::~ComponentsToolbarView() = default;

// Returns false and keeps the present description when the new one is of another kind.
bool ComponentsToolbarView::takeToolbar(const HandlerToolbarPtr& toolbar) {
  auto components = std::dynamic_pointer_cast<const ComponentsToolbar>(toolbar);
  if (!components) return false;
  toolbar_ = std::move(components);
  rebuild();
  return true;
}

QSize ComponentsToolbarView::sizeHint() const {
  return QSize(content_ ? content_->sizeHint().width() : 0, toolbar_->preferredHeight());
}

// An explicit choice wins, even if that pack has no components; the strip is then empty but the
// menu remains for choosing another. Without a choice it is the pack of the first component, and
// none when there are no components.
std::optional<QString> ComponentsToolbarView::shownPack() const {
  if (chosen_) return chosen_;
  if (components_.empty()) return std::nullopt;
  return components_.front().namespace_();
}

void ComponentsToolbarView::choosePack(const QString& namespace_) {
  chosen_ = namespace_;
  rebuild();
}

// Reads into a local and touches the members only after the wait, once self shows that the bar
// still exists. Without a file system the result stays empty and the bar keeps its "no elements"
// label.
QCoro::Task<> ComponentsToolbarView::loadComponents() {
  QPointer<ComponentsToolbarView> self(this);
  StoredComponents loaded;
  // Only stored packs: the built-in pack counts through a stored copy.
  if (QuilletFileSystem* fileSystem = context_.fileSystem) {
    auto reading = readStoredComponents(fileSystem->buildPackSystem());
    loaded = co_await reading;
  }
  if (!self) co_return;
  components_ = std::move(loaded.components);
  packs_ = std::move(loaded.packs);
  loading_ = false;
  rebuild();
}

QToolButton* ComponentsToolbarView::makeButton(const QuilletComponentItem& item, bool selected, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("component"));
  button->setToolTip(item.name());
  button->setAccessibleName(item.name());
  button->setCheckable(true);
  button->setChecked(selected);
  button->setAutoRaise(true);
  button->setIcon(QIcon(componentThumbnail(item.item(), kThumbnail)));
  button->setIconSize(QSize(kThumbnail, kThumbnail));
  // Unselected buttons get a transparent border of the same width, so the icon does not shift when
  // the selection changes.
  const QColor border = selected ? palette().color(QPalette::Highlight) : QColor(Qt::transparent);
  button->setStyleSheet(QStringLiteral("QToolButton { border: %1px solid %2; border-radius: 12px; padding: %3px; }")
                            .arg(kBorder)
                            .arg(border.name(QColor::HexArgb))
                            .arg(kMargin - kBorder));
  return button;
}

void ComponentsToolbarView::rebuild() {
  // Must be read before content_ is deleted, because the scroll area is one of its children.
  int scrolled = scroll_ ? scroll_->horizontalScrollBar()->value() : 0;
  delete content_;
  content_ = new QWidget(this);
  // These all pointed into the deleted content. The early return below leaves them empty, so they
  // must not keep old addresses.
  scroll_ = nullptr;
  menu_ = nullptr;
  foreign_ = nullptr;
  buttons_.clear();
  layout()->addWidget(content_);
  auto* row = new QHBoxLayout(content_);
  row->setContentsMargins(0, 0, 0, 0);
  const AppLocalizations& texts = AppLocalizations::of(this);
  // Loading and having no components look the same: one label, with no strip and no pack menu.
  if (loading_ || components_.empty()) {
    auto* empty = new QLabel(texts.noElements(), content_);
    empty->setObjectName(QStringLiteral("noElements"));
    empty->setAlignment(Qt::AlignCenter);
    row->addWidget(empty);
    return;
  }
  const std::optional<QString> shown = shownPack();
  std::vector<QuilletComponentItem> items;
  for (const Component& component : components_)
    if (component.namespace_() == shown) items.push_back(component.toNamed());
  const std::optional<QuilletComponentItem>& current = toolbar_->component;
  // The tool's component can come from a pack other than the shown one. Without this extra button
  // the bar would give no sign of what the tool uses.
  if (current && std::find(items.begin(), items.end(), *current) == items.end()) {
    // The tool's own component, from a pack not shown: only a reminder.
    foreign_ = makeButton(*current, false, content_);
    foreign_->setObjectName(QStringLiteral("toolComponent"));
    foreign_->setCheckable(false);
    row->addWidget(foreign_);
    auto* line = new QFrame(content_);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    row->addWidget(line);
  }
  scroll_ = new QScrollArea(content_);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* list = new QWidget(scroll_);
  auto* buttons = new QHBoxLayout(list);
  buttons->setContentsMargins(0, 0, 0, 0);
  for (const QuilletComponentItem& item : items) {
    QToolButton* button = makeButton(item, current && *current == item, list);
    // The item is captured by value, since the list it comes from ends with this call. A checkable
    // button has already flipped its state when clicked arrives, so the handler first sets it back
    // to what the description says.
    connect(button, &QToolButton::clicked, this, [this, item] {
      // Stays marked as the tool's until the handler hands a new bar.
      if (auto* sender = qobject_cast<QToolButton*>(QObject::sender())) sender->setChecked(toolbar_->component == item);
      if (toolbar_->onChanged) toolbar_->onChanged(item);
    });
    // The hint and the context menu policy are set only for tools that can place once. They stay
    // up to date because each accepted description rebuilds the buttons.
    if (toolbar_->onPlaceOnce) {
      // A right click (or the menu key) stamps it once and keeps the tool's own.
      button->setToolTip(item.name() + u'\n' + texts.placeOnceHint());
      button->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(button, &QWidget::customContextMenuRequested, this, [this, item] {
        if (toolbar_->onPlaceOnce) toolbar_->onPlaceOnce(item);
      });
    }
    buttons->addWidget(button);
    buttons_.push_back(button);
  }
  buttons->addStretch(1);
  // Set after the list has its layout and buttons, as QScrollArea expects the layout to exist
  // before the widget is handed over.
  scroll_->setWidget(list);
  row->addWidget(scroll_, 1);
  scroll_->horizontalScrollBar()->setValue(scrolled);

  // Belongs to content_, so the menu, its actions and their group go away with the next rebuild().
  menu_ = new QMenu(content_);
  menu_->setObjectName(QStringLiteral("packMenu"));
  auto* group = new QActionGroup(menu_);
  group->setExclusive(true);
  for (const auto& pack : packs_) {
    QAction* action = menu_->addAction(pack.second);
    action->setCheckable(true);
    // Compares the pack's key, not its label, with the shown pack, so the default pack is checked
    // too when nothing was chosen.
    action->setChecked(pack.first == shown);
    action->setData(pack.first);
    group->addAction(action);
    const QString key = pack.first;
    connect(action, &QAction::triggered, this, [this, key] {
      // The menu goes away with the controls the choice rebuilds.
      QMetaObject::invokeMethod(this, [this, key] { choosePack(key); }, Qt::QueuedConnection);
    });
  }
  auto* packButton =
      new MenuButton(menu_, QIcon::fromTheme(QStringLiteral("view-more-symbolic")), texts.pack(), true, true, nullptr,
                     content_);
  packButton->setObjectName(QStringLiteral("packButton"));
  row->addWidget(packButton);
}

}  // namespace quillet
