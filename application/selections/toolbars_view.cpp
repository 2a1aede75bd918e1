/*
 * Lists the tool bars found in the stored packs, marks the one whose tool ids equal the
 * document's, and lets the user apply one or save the document's own. A load fills the list of
 * items, and rebuild then draws the error text, the pack menu and the rows from the members.
 * Changes to the search, the chosen packs or the document also end in rebuild, so the widgets hold
 * no state that matters beyond the search text. Loading and saving are coroutines during which the
 * view may be deleted, so they check a guarded pointer before touching it again. Taps and menu
 * toggles are queued, because handling them can delete the widget that sent them.
 */
#include <application/selections/toolbars_view.h>

#include <application/bloc/document_bloc.h>
#include <application/bloc/document_state.h>
#include <application/dialogs/packs/asset_dialog.h>
#include <application/i18n/app_localizations.h>
#include <application/selections/pack_item_save.h>
#include <application/services/stored_packs.h>
#include <async_state/async/detach.h>
#include <async_state/core/log_sink.h>
#include <material_vireo/widgets/list_tile.h>
#include <material_vireo/widgets/menu_button.h>
#include <quillet_api/helpers/pack_items.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/protocol/document_event.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quillet {

namespace {

// The order counts when two lists are compared: p1, h1 is a different bar from h1, p1. A tool
// without an id adds an empty entry, so the length always equals the number of tools.
QStringList toolIds(const List<Tool>& tools) {
  QStringList ids;
  for (const Tool& tool : tools) ids.push_back(tool.id().value_or(QString()));
  return ids;
}

// Null both without a bloc and while its state is not a loaded document; callers treat the two
// alike.
const DocumentLoaded* loadedOf(DocumentBloc* bloc) { return bloc ? asLoaded(bloc->state()) : nullptr; }

// The document selection's glyph, for the row that stands for the document's own tool bar.
QIcon documentIcon() { return QIcon::fromTheme(QStringLiteral("text-x-generic")); }

}  // namespace

ToolbarsView::ToolbarsView(ToolbarsViewContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("toolbarsView"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  // Without a file system this stays null, and a load then ends with an empty list while a save
  // returns at once.
  if (context_.fileSystem) packSystem_ = context_.fileSystem->buildDefaultPackSystem();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 8, 0, 0);
  layout->setSpacing(8);
  auto* searchRow = new QHBoxLayout;
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("search"));
  search_->setPlaceholderText(texts.search());
  search_->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
  searchRow->addWidget(search_, 1);
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("packFilter"));
  auto* filter = new MenuButton(menu_, QIcon::fromTheme(QStringLiteral("view-more-symbolic")), QString(), true, true,
                                nullptr, this);
  filter->setObjectName(QStringLiteral("packFilterButton"));
  searchRow->addWidget(filter);
  layout->addLayout(searchRow);
  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("toolbarsError"));
  // The text carries pack names and exception messages, which must be shown as they are and not be
  // read as markup.
  error_->setTextFormat(Qt::PlainText);
  error_->setWordWrap(true);
  error_->hide();
  layout->addWidget(error_);
  list_ = new QWidget(this);
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(0);
  layout->addWidget(list_);
  layout->addStretch(1);
  connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
  if (context_.bloc) documentSubscription_ = context_.bloc->subscribe([this](const DocumentStatePtr&) { rebuild(); });
  // Draws what is known before any pack is read. For a loaded document that is the custom row,
  // since there is nothing yet to match.
  rebuild();
  detach(reloadToolbars(), QStringLiteral("loading the tool bars"));
}

ToolbarsView::~ToolbarsView() = default;

// The pointer is handed to savePackItem by address and turns null by itself when the dialog is
// deleted.
AssetDialog* ToolbarsView::openAssetDialog() const { return static_cast<AssetDialog*>(dialog_.data()); }

QCoro::Task<> ToolbarsView::reloadToolbars() {
  // The newest load wins; an older one finishing later is dropped.
  const int generation = ++generation_;
  loading_ = true;
  QPointer<ToolbarsView> self(this);
  // The results are gathered in locals, so the old list stays in use until the new one is
  // complete.
  std::vector<Item> loaded;
  QStringList unreadable;
  QString failure;
  if (packSystem_) {
    try {
      auto reading = readStoredPacks(packSystem_);
      const StoredPacks stored = co_await reading;
      loaded = packItemsOf<Toolbar>(stored.packs, getNamedToolbars);
      unreadable = stored.unreadable;
    } catch (const std::exception& error) {
      // A failure is kept as text and does not leave the coroutine, so loading_ still ends up
      // false and the view is drawn.
      logLine(LogLevel::Warning, QStringLiteral("The tool bars could not be listed"), QString::fromUtf8(error.what()));
      failure = QString::fromUtf8(error.what());
    }
  }
  // self has to be tested first, since generation_ is a member of the view. If load 1 is still
  // waiting when a save starts load 2, it finds 2 in generation_ and leaves without touching the
  // list or loading_.
  if (!self || generation != generation_) co_return;
  toolbars_ = std::move(loaded);
  unreadable_ = std::move(unreadable);
  if (!failure.isEmpty()) unreadable_.push_back(failure);
  loading_ = false;
  rebuild();
}

void ToolbarsView::setPackChosen(const QString& namespace_, bool chosen) {
  // Removing first keeps a pack from being listed twice when it is chosen again.
  chosen_.removeAll(namespace_);
  if (chosen) chosen_.push_back(namespace_);
  rebuild();
}

std::vector<ToolbarsView::Item> ToolbarsView::shownToolbars() const {
  const QString search = search_->text().toLower();
  std::vector<Item> shown;
  for (const Item& item : toolbars_) {
    // Pack and search must both let an item through, and an empty one of either lets everything
    // through. The search looks at the bar's name alone, not at the pack's.
    if (!chosen_.isEmpty() && !chosen_.contains(item.namespace_())) continue;
    if (!search.isEmpty() && !item.key().toLower().contains(search)) continue;
    shown.push_back(item);
  }
  return shown;
}

std::optional<ToolbarsView::Item> ToolbarsView::currentToolbar() const {
  const DocumentLoaded* loaded = loadedOf(context_.bloc);
  if (!loaded) return std::nullopt;
  const QStringList ids = toolIds(loaded->info().tools());
  // Goes through all loaded bars and not just the shown ones, so a current bar hidden by a filter
  // still counts as found. Among bars with the same ids the first wins.
  for (const Item& item : toolbars_)
    if (toolIds(item.item().tools()) == ids) return item;
  return std::nullopt;
}

std::vector<ToolbarsView::Row> ToolbarsView::rows() const {
  std::vector<Row> rows;
  if (!loadedOf(context_.bloc)) return rows;
  const AppLocalizations& texts = AppLocalizations::of(this);
  const std::optional<Item> current = currentToolbar();
  // Depends on the match alone, so a search that hides every stored bar does not bring up the
  // custom row. When present it is the first row, which tapRow relies on.
  if (!current) rows.push_back({texts.custom(), texts.clickToSave(), true, true});
  for (const Item& item : shownToolbars())
    rows.push_back({item.key(), getPackDisplayName(item.pack(), item.namespace_()), current && *current == item, false});
  return rows;
}

void ToolbarsView::tapRow(int index) {
  const std::vector<Row> all = rows();
  // The tap arrives through a queued call, and the list may have become shorter since.
  if (index < 0 || index >= int(all.size())) return;
  if (all[std::size_t(index)].custom) {
    detach(saveCurrentToolbar(), QStringLiteral("saving the tool bar"));
    return;
  }
  const bool custom = all.front().custom;
  const std::vector<Item> shown = shownToolbars();
  // The custom row shifts the items by one: with it, row 2 is shown[1]; without it, row 2 is
  // shown[2].
  const int item = custom ? index - 1 : index;
  if (item >= 0 && item < int(shown.size())) applyToolbar(shown[std::size_t(item)]);
}

void ToolbarsView::applyToolbar(const Item& item) {
  if (!context_.bloc) return;
  context_.bloc->add(ToolsReplaced({.tools = item.item().tools()}));
  QPointer<ToolbarsView> self(this);
  // The focus moves in a later turn of the event loop, after the tap has been dealt with. With the
  // view as the timer's context the call is dropped if the view is deleted before.
  QTimer::singleShot(0, this, [self] {
    if (self && self->context_.focusCanvas) self->context_.focusCanvas();
  });
}

QCoro::Task<> ToolbarsView::saveCurrentToolbar() {
  if (!context_.bloc || !context_.fileSystem || !packSystem_) co_return;
  QPointer<ToolbarsView> self(this);
  DocumentBloc* bloc = context_.bloc;
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto saving = savePackItem(
      *context_.fileSystem, packSystem_, this,
      {.names = [](const NoteData& pack) { return getToolbars(pack); },
       .write =
           [bloc](const NoteData& pack, const QString& name) {
             // The tools are read when this function runs and not when the save begins, so changes
             // made to the document in the meantime are included. It captures the bloc and not the
             // view.
             const DocumentLoaded* loaded = asLoaded(bloc->state());
             const List<Tool> tools = loaded ? loaded->info().tools() : List<Tool>();
             return setToolbar(pack, name, Toolbar({.tools = tools}));
           },
       .replaceQuestion = [&texts](const QString& name) { return texts.replaceToolbar(name); },
       .questionName = QStringLiteral("replaceToolbar")},
      &dialog_);
  const PackItemSaveResult result = co_await saving;
  if (!self) co_return;
  // An error is shown, a save that did not happen leaves an earlier error standing, and only a
  // completed save clears it. The reload then fetches the new bar and redraws, which also removes
  // the cleared message.
  if (!result.error.isEmpty()) {
    showError(texts.toolbarNotSaved(result.error));
    co_return;
  }
  if (!result.saved) co_return;
  saveError_.clear();
  auto reloading = reloadToolbars();
  co_await reloading;
}

void ToolbarsView::showError(QString text) {
  saveError_ = std::move(text);
  rebuild();
}

QString ToolbarsView::errorText() const {
  const AppLocalizations& texts = AppLocalizations::of(this);
  QStringList lines;
  for (const QString& pack : unreadable_) lines.push_back(texts.packLeftOut(pack));
  if (!saveError_.isEmpty()) lines.push_back(saveError_);
  return lines.join(u'\n');
}

void ToolbarsView::rebuild() {
  const QString errors = errorText();
  error_->setText(errors);
  error_->setVisible(!errors.isEmpty());

  // Clearing deletes the menu's own actions, so they are made anew and their check marks restored
  // from chosen_.
  menu_->clear();
  QStringList listed;
  // One entry for each pack, in the order of its first bar. A pack without tool bars has no item
  // here and so gets no entry.
  for (const Item& item : toolbars_) {
    if (listed.contains(item.namespace_())) continue;
    listed.push_back(item.namespace_());
    QAction* action = menu_->addAction(getPackDisplayName(item.pack(), item.namespace_()));
    action->setCheckable(true);
    // Set before the signal is connected; otherwise restoring a mark would count as a toggle and
    // start another rebuild.
    action->setChecked(chosen_.contains(item.namespace_()));
    const QString key = item.namespace_();
    connect(action, &QAction::toggled, this, [this, key](bool on) {
      // setPackChosen rebuilds the menu and deletes the very action that is still sending this
      // signal, so the call waits until the signal has returned.
      QMetaObject::invokeMethod(this, [this, key, on] { setPackChosen(key, on); }, Qt::QueuedConnection);
    });
  }

  // takeAt passes the layout item to the caller, and deleting it does not delete its widget, so
  // both are deleted, the widget first while the item can still name it.
  while (QLayoutItem* old = listLayout_->takeAt(0)) {
    delete old->widget();
    delete old;
  }
  const std::vector<Row> all = rows();
  for (int i = 0; i < int(all.size()); ++i) {
    const Row& row = all[std::size_t(i)];
    auto* tile = new VireoListTile(row.title, list_);
    tile->setObjectName(row.custom ? QStringLiteral("customToolbar") : QStringLiteral("toolbar"));
    tile->setSubtitle(row.subtitle);
    tile->setSelected(row.selected);
    if (row.custom) tile->setLeadingIcon(documentIcon());
    tile->setTappable(true);
    // Only the index is captured. tapRow looks it up in the rows as they are when the queued call
    // runs.
    connect(tile, &VireoListTile::tapped, this, [this, i] {
      // The tap may rebuild the list and with it this row.
      QMetaObject::invokeMethod(this, [this, i] { tapRow(i); }, Qt::QueuedConnection);
    });
    listLayout_->addWidget(tile);
  }
}

}  // namespace quillet
