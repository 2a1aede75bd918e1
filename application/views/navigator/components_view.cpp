/*
 * Shows the components of the stored packs as cards, filtered by search text and pack, and hands a
 * clicked one to the editor as a temporary stamp tool. The packs are read once by a detached
 * coroutine; until it finishes the list is empty. Each card carries an index into components_,
 * which links it to its component for clicks and for the frame. The frame follows the tool state
 * through a subscription, not the click, so it also goes when the tool changes elsewhere.
 */
#include <application/views/navigator/components_view.h>

#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_tool.h>
#include <application/handlers/stamp_handler.h>
#include <application/i18n/app_localizations.h>
#include <application/services/quillet_file_system.h>
#include <application/services/stored_packs.h>
#include <application/views/chrome/components_toolbar_view.h>
#include <async_state/async/detach.h>
#include <material_vireo/widgets/menu_button.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace quillet {

namespace {

constexpr int kThumbnail = 96;
// Qt::UserRole itself holds the card's index into components_, so the flag for the frame takes the
// next role.
constexpr int kSelectedRole = Qt::UserRole + 1;

// A card: the thumbnail over the name, framed in the primary colour when
// its component is the temporary stamp.
class ComponentCardDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The frame is painted after the base class so that it lies on top of the card. The pen is 4
  // wide and drawn half to each side of its line, so an inset of 2 keeps the stroke inside the
  // card.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    if (!index.data(kSelectedRole).toBool()) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(option.palette.color(QPalette::Highlight), 4));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option.rect).adjusted(2, 2, -2, -2), 12, 12);
    painter->restore();
  }
};

// The component the temporary stamp places, if the temporary tool is one.
std::optional<QuilletComponentItem> temporaryStampComponent(const ToolRuntimeState& state) {
  // The cast gives null both when there is no temporary handler and when it is of another kind, so
  // one test covers both.
  auto* stamp = dynamic_cast<const StampHandler*>(state.temporaryHandler.get());
  if (!stamp) return std::nullopt;
  return stamp->data().component();
}

}  // namespace

ComponentsView::ComponentsView(NavigatorSources sources, QWidget* parent) : QWidget(parent), sources_(sources) {
  setObjectName(QStringLiteral("componentsView"));
  const AppLocalizations& l = AppLocalizations::of(parent ? parent : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 0);
  column->setSpacing(8);
  auto* searchRow = new QHBoxLayout;
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("componentSearch"));
  search_->setPlaceholderText(l.search());
  search_->setClearButtonEnabled(true);
  searchRow->addWidget(search_, 1);
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("componentPackMenu"));
  auto* filter = new MenuButton(menu_, QIcon::fromTheme(QStringLiteral("view-filter")), l.pack(), true, true,
                                nullptr, this);
  filter->setObjectName(QStringLiteral("componentPackFilter"));
  searchRow->addWidget(filter);
  column->addLayout(searchRow);
  cards_ = new QListWidget(this);
  cards_->setObjectName(QStringLiteral("componentCards"));
  cards_->setViewMode(QListView::IconMode);
  cards_->setFlow(QListView::LeftToRight);
  cards_->setWrapping(true);
  cards_->setResizeMode(QListView::Adjust);
  cards_->setMovement(QListView::Static);
  cards_->setIconSize(QSize(kThumbnail, kThumbnail));
  // A cell of 120 by 136: the extra height leaves room for the name under the thumbnail.
  cards_->setGridSize(QSize(kThumbnail + 24, kThumbnail + 40));
  cards_->setFrameShape(QFrame::NoFrame);
  // The cards lie on the panel itself, not on a field.
  cards_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
  // The list's own selection is off, because the marked card is the one the tool state names, not
  // the last one clicked.
  cards_->setSelectionMode(QAbstractItemView::NoSelection);
  cards_->setWordWrap(true);
  // The view doesn't take ownership of a delegate, so the list is given as its parent to have it
  // deleted.
  cards_->setItemDelegate(new ComponentCardDelegate(cards_));
  column->addWidget(cards_, 1);
  connect(search_, &QLineEdit::textChanged, this, [this] { rebuildCards(); });
  connect(cards_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { place(item->data(Qt::UserRole).toInt()); });
  if (sources_.tools)
    subscriptions_.push_back(sources_.tools->subscribe([this](const ToolRuntimeState&) { refreshSelection(); }));
  detach(load(), QStringLiteral("loading the components"));
}

ComponentsView::~ComponentsView() { subscriptions_.clear(); }

// The view may be closed while the packs are read, so no member is touched after the wait until
// the QPointer has been checked. Without a file system the result stays empty, and the menu and
// cards are built from nothing.
QCoro::Task<> ComponentsView::load() {
  QPointer<ComponentsView> self(this);
  StoredComponents loaded;
  if (QuilletFileSystem* fileSystem = sources_.fileSystem) {
    auto reading = readStoredComponents(fileSystem->buildDefaultPackSystem());
    loaded = co_await reading;
  }
  if (!self) co_return;
  components_ = std::move(loaded.components);
  packs_ = std::move(loaded.packs);
  loading_ = false;
  rebuildMenu();
  rebuildCards();
}

// Removing the key first keeps it in the list at most once, even if a pack is selected twice. An
// empty list means no filter, so all packs are shown.
void ComponentsView::setPackSelected(const QString& namespace_, bool selected) {
  selected_.removeAll(namespace_);
  if (selected) selected_.push_back(namespace_);
  rebuildMenu();
  rebuildCards();
}

void ComponentsView::rebuildMenu() {
  menu_->clear();
  for (const auto& pack : packs_) {
    QAction* action = menu_->addAction(pack.second);
    action->setCheckable(true);
    // Checked before the signal is connected, so that building the menu doesn't count as a choice
    // and start another rebuild.
    action->setChecked(selected_.contains(pack.first));
    action->setData(pack.first);
    const QString key = pack.first;
    connect(action, &QAction::toggled, this, [this, key](bool checked) {
      // The menu's actions go with the rebuild the choice causes.
      QMetaObject::invokeMethod(this, [this, key, checked] { setPackSelected(key, checked); }, Qt::QueuedConnection);
    });
  }
}

void ComponentsView::rebuildCards() {
  cards_->clear();
  const QString needle = search_->text().toLower();
  for (std::size_t i = 0; i < components_.size(); ++i) {
    const Component& component = components_[i];
    if (!selected_.isEmpty() && !selected_.contains(component.namespace_())) continue;
    if (!component.key().toLower().contains(needle)) continue;
    auto* item = new QListWidgetItem(QIcon(componentThumbnail(component.item(), kThumbnail)), component.key());
    // Filtering makes rows and indices differ: if only components 2 and 4 match, row 1 must lead
    // to 4. The indices hold as long as components_ is unchanged, so a new list has to be followed
    // by a rebuild of the cards, as load does.
    item->setData(Qt::UserRole, int(i));
    item->setToolTip(component.key());
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    cards_->addItem(item);
  }
  // Fresh items have no selected flag yet, so the frame has to be worked out again.
  refreshSelection();
}

// Writes the flag on each card, not just the matching one, which also clears the frame of the card
// marked before. Without tools nothing is marked.
void ComponentsView::refreshSelection() {
  const std::optional<QuilletComponentItem> current =
      sources_.tools ? temporaryStampComponent(sources_.tools->state()) : std::nullopt;
  for (int row = 0; row < cards_->count(); ++row) {
    QListWidgetItem* item = cards_->item(row);
    const Component& component = components_[std::size_t(item->data(Qt::UserRole).toInt())];
    const bool selected = current && *current == component.toNamed();
    item->setData(kSelectedRole, selected);
  }
}

bool ComponentsView::isCardSelected(int row) const {
  QListWidgetItem* item = cards_->item(row);
  // A row outside the list gives a null item and counts as not selected.
  return item && item->data(kSelectedRole).toBool();
}

// Ignores an index outside components_, and does nothing unless both the tools and the controller
// are there. The frame isn't set here: it comes with the tool state change, through
// refreshSelection.
void ComponentsView::place(int componentIndex) {
  if (componentIndex < 0 || componentIndex >= int(components_.size())) return;
  if (!sources_.tools || !sources_.controller) return;
  const Tool stamp(StampTool({.component = components_[std::size_t(componentIndex)].toNamed()}));
  detach(sources_.tools->changeTemporaryHandler(*sources_.controller, stamp, std::nullopt,
                                                TemporaryState::removeAfterRelease),
         QStringLiteral("placing a component"));
}

}  // namespace quillet
