/*
 * Runs the pack manager, where stored packs are listed, searched, created, edited, imported,
 * exported and deleted, and a second dialog for the packs inside the open document. Reading the
 * store and drawing are separate: refresh() reads packs into memory, then showPacks() rebuilds the
 * visible list from that memory, so searching and resizing need no new read. Actions that wait are
 * coroutines started through launch(), which turns an exception into a message, and those that
 * change the store end with refresh(). Either dialog can close while a coroutine waits, so code
 * after a wait checks a QPointer or the shared alive_ flag before it touches the dialog. The
 * second dialog follows the document's state, and calls back into the manager after an install so
 * that the list is read again.
 */
#include <application/dialogs/packs/packs_dialog.h>

#include <application/api/open/help_links.h>
#include <application/api/save/export_helpers.h>
#include <application/bloc/document_bloc.h>
#include <application/bloc/document_state.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/delete_dialog.h>
#include <application/dialogs/dialog_run.h>
#include <application/dialogs/import_confirmations.h>
#include <application/dialogs/packs/pack_dialog.h>
#include <application/dialogs/packs/pack_views.h>
#include <application/i18n/app_localizations.h>
#include <application/models/document_defaults.h>
#include <application/services/pack_writes.h>
#include <application/services/stored_packs.h>
#include <async_state/async/detach.h>
#include <async_state/core/log_sink.h>
#include <material_vireo/look/scaled_font.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_texts.h>
#include <material_vireo/widgets/snack_bar.h>
#include <quillet_api/helpers/stored_packs.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/protocol/document_event.h>
#include <application/services/typed_file_systems.h>
#include <tov_sysapi/api/export_file.h>
#include <tov_sysapi/files/system_file_dialogs.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// The limit importPack() passes when reading a picked file: 536,870,912 bytes. The ll suffix does
// the multiplication in 64 bits, so raising the first factor to 2048 or more would not overflow an
// int.
constexpr qint64 kMaxPackFileBytes = 512ll * 1024 * 1024;
// importCorePack() both looks up and writes this key, so the question about replacing concerns
// exactly the file that is overwritten.
const QString kCorePack = QStringLiteral("Core.qlet");

QString exportLabel(const QWidget* context) { return AppLocalizations::of(context).export_(); }

// A pack's card: a tap opens the editor, a secondary click its menu.
class PackCard : public QFrame {
 public:
  // The menu is borrowed here and must live as long as the card; makeCard() ensures this by making
  // the menu a child of the card. An empty tapped function is allowed and makes a tap do nothing.
  PackCard(QMenu* menu, std::function<void()> tapped, QWidget* parent)
      : QFrame(parent), menu_(menu), tapped_(std::move(tapped)) {
    setObjectName(QStringLiteral("packCard"));
    setFrameShape(QFrame::StyledPanel);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Qt delivers the release to the widget that got the press, even when the pointer has left it,
    // so the rect() test lets a user cancel a tap by dragging off the card. The card must survive
    // tapped_(), because the base handler still runs on it afterwards.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && tapped_) tapped_();
    QFrame::mouseReleaseEvent(event);
  }
  // popup() returns at once instead of blocking in a nested event loop as exec() would.
  void contextMenuEvent(QContextMenuEvent* event) override { menu_->popup(event->globalPos()); }

 private:
  QMenu* menu_;
  std::function<void()> tapped_;
};

// Serves both as the preferred height given to the base class and as the ceiling in fitSize(), so
// the dialog does not grow past the size it was first given.
constexpr int kManagerMaxHeight = 820;

// Names, authors and descriptions come out of pack files. Plain text keeps a name such as
// "<b>Shapes</b>" as typed, where QLabel's automatic format would render it as markup.
QLabel* textLabel(const QString& text, QWidget* parent, const char* objectName) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(objectName));
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

PacksDialog::PacksDialog(QWidget* parent, PacksDialogOptions options)
    : ResponsiveDialog(
          parent, 600, [](bool) { return new QWidget; }, QSize(880, kManagerMaxHeight)),
      options_(std::move(options)) {
  setObjectName(QStringLiteral("packsDialog"));
  // The order from here on matters: connection_ is set before buildLayout() because buildHeader()
  // selects it in the combo box, and the widgets exist before refresh() because that draws into
  // them through showPacks().
  setWindowTitle(AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this).packs());
  if (QuilletFileSystem* fileSystem = options_.context.fileSystem)
    connection_ = fileSystem->settings().state().getDefaultRemote();
  auto* layout = new QVBoxLayout(content());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(buildLayout());
  // Typing searches; Enter creates a pack.
  search_->setFocus();
  launch(refresh(), QStringLiteral("listing the packs"));
}

// refresh() holds its own copy of this shared pointer, so the flag outlives the dialog and can
// still be read when a store read finishes late.
PacksDialog::~PacksDialog() { *alive_ = false; }

// buildSearch() must run before search_ and leftOut_ are added, since it creates both. The pack
// list alone has a stretch factor, so it takes up the spare height.
QWidget* PacksDialog::buildLayout() {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(16, 12, 16, 16);
  layout->addLayout(buildHeader(column));
  buildSearch(column);
  layout->addWidget(search_);
  layout->addWidget(leftOut_);
  layout->addWidget(buildPackList(column), 1);
  layout->addLayout(buildFooter());
  return column;
}

QHBoxLayout* PacksDialog::buildHeader(QWidget* column) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto* header = new QHBoxLayout;
  auto* close = new QToolButton(column);
  close->setObjectName(QStringLiteral("closePacks"));
  close->setIcon(packIcon("pack.close", this));
  close->setToolTip(KitTexts::close());
  close->setAutoRaise(true);
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  auto* title = textLabel(texts.packs(), column, "packsTitle");
  QFont heading = title->font();
  heading = scaledFont(heading, 1.3);
  title->setFont(heading);
  auto* help = new QToolButton(column);
  help->setObjectName(QStringLiteral("packsHelp"));
  help->setIcon(packIcon("property.help", this));
  help->setToolTip(texts.help());
  help->setAutoRaise(true);
  connect(help, &QToolButton::clicked, this, [this] { openHelp(this, {QStringLiteral("pack")}); });
  export_ = new QToolButton(column);
  export_->setObjectName(QStringLiteral("exportPacks"));
  export_->setIcon(packIcon("tool.export", this));
  export_->setToolTip(texts.export_());
  export_->setAutoRaise(true);
  // The button has no action of its own, so a plain click opens the menu with the two formats.
  export_->setPopupMode(QToolButton::InstantPopup);
  auto* exportMenu = new QMenu(export_);
  connect(exportMenu->addAction(texts.packagedFile()), &QAction::triggered, this,
          [this] { launch(exportPacks(false), QStringLiteral("exporting the packs")); });
  connect(exportMenu->addAction(texts.rawFile()), &QAction::triggered, this,
          [this] { launch(exportPacks(true), QStringLiteral("exporting the packs")); });
  export_->setMenu(exportMenu);
  connections_ = new QComboBox(column);
  connections_->setObjectName(QStringLiteral("packsConnection"));
  connections_->setToolTip(texts.source());
  if (QuilletFileSystem* fileSystem = options_.context.fileSystem) {
    // The local store is the entry with an empty identifier. The handler below turns that empty
    // string back into "no remote connection".
    connections_->addItem(texts.local(), QString());
    for (const ExternalStorage& storage : fileSystem->settings().state().connections().vec())
      connections_->addItem(storage.label(), storage.identifier());
    // findData() returns -1 when the connection is not among the entries. std::max turns that into
    // 0, the local entry, instead of leaving the box with nothing selected.
    connections_->setCurrentIndex(
        std::max(0, connections_->findData(connection_ ? connection_->identifier() : QString())));
  }
  // activated is emitted for a user's choice and not for setCurrentIndex(), so the selection made
  // above starts no second listing. Choosing the current entry again also emits it, and so reads
  // the store again.
  connect(connections_, &QComboBox::activated, this, [this](int index) {
    const QString id = connections_->itemData(index).toString();
    if (!options_.context.fileSystem) return;
    // The storage is looked up in the settings when it is chosen, so the handler holds an
    // identifier and not a copy of the connection made when the dialog was built.
    setConnection(id.isEmpty() ? std::nullopt : options_.context.fileSystem->settings().state().getRemote(id));
  });
  header->addWidget(close);
  header->addWidget(title, 1);
  header->addWidget(help);
  header->addWidget(export_);
  header->addWidget(connections_);
  return header;
}

void PacksDialog::buildSearch(QWidget* column) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  search_ = new QLineEdit(column);
  search_->setObjectName(QStringLiteral("packsSearch"));
  search_->setPlaceholderText(texts.search());
  search_->setClearButtonEnabled(true);
  search_->addAction(packIcon("pack.search", this), QLineEdit::LeadingPosition);
  // Searching only filters what is listed; it never reads the store again.
  connect(search_, &QLineEdit::textChanged, this, [this] { showPacks(); });
  // Made empty and hidden; showPacks() fills it with one line for each unreadable pack and shows
  // it only if there are such lines.
  leftOut_ = textLabel(QString(), column, "packsLeftOut");
  leftOut_->setWordWrap(true);
  leftOut_->setStyleSheet(QStringLiteral("color: %1;").arg(VireoTheme::of(this).scheme.error.name()));
  leftOut_->hide();
}

// area_ stays for the life of the dialog, while showPacks() swaps the widget inside it. Because
// the scroll area resizes area_ to its viewport, the width of area_ is what the number of grid
// columns is worked out from.
QWidget* PacksDialog::buildPackList(QWidget* column) {
  scroll_ = new QScrollArea(column);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area_ = new QWidget;
  area_->setObjectName(QStringLiteral("packsArea"));
  areaLayout_ = new QVBoxLayout(area_);
  areaLayout_->setContentsMargins(0, 8, 0, 8);
  // Set after the layout is in place, as QScrollArea requires: a layout added later would not size
  // the widget by itself.
  scroll_->setWidget(area_);
  return scroll_;
}

QHBoxLayout* PacksDialog::buildFooter() {
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto* footer = new QHBoxLayout;
  footer->addStretch(1);
  // With hideDocumentActions set, neither this button nor the bundle entry in makeCard() is made,
  // so nothing in the manager leads to the document.
  if (!options_.hideDocumentActions) {
    bundled_ = dialogButton(texts.bundledPacks(), "bundledPacks");
    connect(bundled_, &QPushButton::clicked, this, &PacksDialog::showBundledPacks);
    footer->addWidget(bundled_);
  }
  import_ = dialogButton(texts.import(), "importPacks");
  auto* importMenu = new QMenu(import_);
  connect(importMenu->addAction(texts.import()), &QAction::triggered, this,
          [this] { launch(importPack(), QStringLiteral("importing a pack")); });
  connect(importMenu->addAction(texts.importCorePack()), &QAction::triggered, this,
          [this] { launch(importCorePack(), QStringLiteral("installing the core pack")); });
  // A push button with a menu opens it when pressed, so both kinds of import are started from the
  // menu's actions.
  import_->setMenu(importMenu);
  create_ = dialogButton(texts.createPack(), "createPack", true);
  connect(create_, &QPushButton::clicked, this, [this] { launch(makeNewPack(), QStringLiteral("creating a pack")); });
  footer->addWidget(import_);
  footer->addWidget(create_);
  return footer;
}

// Builds the pack system for the connection selected at the time of the call. A coroutine that
// takes it before its first wait keeps writing to that connection even if the user picks another
// one meanwhile. Without a file system it throws, which refresh() shows as its load error and
// launch() as a message.
std::shared_ptr<QuilletFileSystem::NoteDataSystem> PacksDialog::store() const {
  if (!options_.context.fileSystem) throw std::logic_error("The packs cannot be reached from here");
  return options_.context.fileSystem->buildPackSystem(connection_);
}

void PacksDialog::tell(const QString& reason) {
  logLine(LogLevel::Warning, QStringLiteral("A pack operation failed"), reason);
  showSnackBar(this, AppLocalizations::of(this).packActionFailed(reason));
}

// Starts a task nobody waits for. An exception derived from std::exception ends here as text for
// tell(); if the dialog has closed by then, the message is dropped because there is no window to
// show it in.
void PacksDialog::launch(QCoro::Task<> task, const QString& what) {
  // The dialog and the task are passed as parameters, not captured. Parameters are moved into the
  // coroutine's frame, while captures would stay in this temporary lambda object, which is gone
  // once the statement ends and the coroutine may still be waiting.
  detach(
      [](QPointer<PacksDialog> self, QCoro::Task<> task) -> QCoro::Task<> {
        QString failure;
        try {
          co_await task;
        } catch (const std::exception& error) {
          failure = QString::fromUtf8(error.what());
        }
        if (!failure.isEmpty() && self) self->tell(failure);
      }(this, std::move(task)),
      what);
}

// Draws twice: first with loading_ set, for the progress bar, then with the result. The counter
// settles overlapping reads. If one starts as 1 and a change of connection starts another as 2,
// the first finds 1 != 2 on its return and leaves without touching the state, whichever finishes
// first.
QCoro::Task<> PacksDialog::refresh() {
  std::shared_ptr<bool> alive = alive_;
  const int generation = ++generation_;
  loading_ = true;
  loadError_.reset();
  showPacks();
  std::optional<StoredPacks> stored;
  QString failure;
  // store() is called inside the try because it can throw as well, and a missing file system then
  // shows up in the list like a failed read.
  try {
    auto reading = readStoredPacks(store());
    stored = co_await reading;
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  // A reload after the dialog closed, or overtaken by a newer one, shows nothing.
  if (!*alive || generation != generation_) co_return;
  loading_ = false;
  if (stored) {
    packs_ = std::move(stored->packs);
    unreadable_ = stored->unreadable;
  } else {
    // The old packs are dropped on failure, so none from an earlier read stays reachable through
    // packOf(). loadError_ is set even if the exception's text is empty, since showPacks() tests
    // whether it has a value, not its length.
    packs_.clear();
    unreadable_.clear();
    loadError_ = failure;
  }
  showPacks();
}

void PacksDialog::setConnection(std::optional<ExternalStorage> connection) {
  connection_ = std::move(connection);
  launch(refresh(), QStringLiteral("listing the packs"));
}

// Returns a copy, so a coroutine can keep its pack across a wait while refresh() replaces packs_.
// An unknown key gives nullopt, and the callers then stop without a message.
std::optional<NoteData> PacksDialog::packOf(const QString& key) const {
  for (const QuilletFileSystem::PackEntry& entry : packs_)
    if (entry.first == key) return entry.second;
  return std::nullopt;
}

// Follows the cards as drawn, so packs the search filters out are missing, and the result is empty
// while the list is loading or has failed.
QStringList PacksDialog::shownKeys() const {
  QStringList keys;
  for (const auto& card : cards_) keys.push_back(card.first);
  return keys;
}

// Null when the key has no card at present. The pointer holds only until the next showPacks(),
// which replaces the cards, so it should not be kept.
QWidget* PacksDialog::card(const QString& key) const {
  for (const auto& card : cards_)
    if (card.first == key) return card.second;
  return nullptr;
}

QMenu* PacksDialog::cardMenu(const QString& key) const {
  const auto found = menus_.find(key);
  return found == menus_.end() ? nullptr : found->second;
}

// Replaces the visible list with one of four views, tested in this order: load error, loading,
// nothing to show, grid. refresh() clears the error before it sets loading_, or the old error
// would hide the progress bar during a retry.
void PacksDialog::showPacks() {
  const AppLocalizations& texts = AppLocalizations::of(this);
  if (shown_) {
    shown_->hide();
    // Later: a card's menu may be what asked for this.
    shown_->deleteLater();
  }
  // Both hold plain pointers to children of the widget just scheduled for deletion, so they are
  // emptied in the same step.
  cards_.clear();
  menus_.clear();
  QStringList leftOut;
  for (const QString& key : unreadable_) leftOut.push_back(texts.packLeftOut(key));
  leftOut_->setText(leftOut.join(u'\n'));
  leftOut_->setVisible(!leftOut.isEmpty());

  if (loadError_) {
    auto* retry = new QPushButton(texts.refresh());
    retry->setObjectName(QStringLiteral("refreshPacks"));
    connect(retry, &QPushButton::clicked, this, [this] { launch(refresh(), QStringLiteral("listing the packs")); });
    shown_ = new PackEmptyState(packIcon("pack.warning", this, 48, true), texts.error(), *loadError_, retry, area_);
    shown_->setMinimumHeight(200);
  } else if (loading_) {
    shown_ = new QWidget(area_);
    shown_->setObjectName(QStringLiteral("packsLoading"));
    shown_->setFixedHeight(160);
    auto* centre = new QVBoxLayout(shown_);
    auto* bar = new QProgressBar(shown_);
    // An equal minimum and maximum of 0 makes Qt show a busy bar, as there is no known total to
    // measure against.
    bar->setRange(0, 0);
    bar->setMaximumWidth(200);
    centre->addWidget(bar, 0, Qt::AlignCenter);
  } else {
    const QString query = search_->text();
    const std::vector<QuilletFileSystem::PackEntry> shown = shownPacks(packs_, query);
    if (shown.empty()) {
      // Decides only which message appears. A query of blanks is not a search, so an empty result
      // for "   " says there are no packs, while one for "abc" says nothing was found.
      const bool searching = !query.trimmed().isEmpty();
      shown_ = new PackEmptyState(packIcon(searching ? "pack.search" : "pack.package", this, 48, true),
                                  searching ? texts.searchNoResults() : texts.noPacks(), {}, nullptr, area_);
      shown_->setMinimumHeight(200);
    } else {
      shown_ = new QWidget(area_);
      shown_->setObjectName(QStringLiteral("packsGrid"));
      auto* grid = new QGridLayout(shown_);
      grid->setContentsMargins(0, 0, 0, 0);
      grid->setSpacing(12);
      // Remembered so that resizeEvent() can tell whether a new width changes the grid at all. It
      // must be at least 1, because the card positions below are divided by it.
      columns_ = packGridColumns(area_->width());
      // Cards fill the grid row by row. With 3 columns, index 4 lands at row 4 / 3 = 1 and column
      // 4 % 3 = 1.
      for (std::size_t i = 0; i < shown.size(); ++i) {
        QWidget* made = makeCard(shown[i]);
        made->setMinimumHeight(224);
        grid->addWidget(made, int(i) / columns_, int(i) % columns_);
        cards_.emplace_back(shown[i].first, made);
      }
      // Equal stretch factors share the width evenly, so a long description in one card does not
      // widen its column.
      for (int c = 0; c < columns_; ++c) grid->setColumnStretch(c, 1);
    }
  }
  areaLayout_->addWidget(shown_);
  // Shown now rather than when the layout gets to it: the size to fit counts it.
  shown_->show();
  fitSize();
}

// The handlers capture the key by value because the entry lives in a local list of showPacks(),
// which is gone by the time an action is triggered. They look the pack up again by key.
QWidget* PacksDialog::makeCard(const QuilletFileSystem::PackEntry& entry) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  const QString key = entry.first;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("packMenu"));
  if (!options_.hideDocumentActions) {
    QAction* bundle = menu->addAction(texts.bundlePackInDocument());
    bundle->setObjectName(QStringLiteral("bundlePack"));
    connect(bundle, &QAction::triggered, this, [this, key] { bundlePack(key); });
  }
  QMenu* exports = menu->addMenu(texts.export_());
  exports->menuAction()->setObjectName(QStringLiteral("exportPack"));
  QAction* packaged = exports->addAction(texts.packagedFile());
  packaged->setObjectName(QStringLiteral("exportPackaged"));
  connect(packaged, &QAction::triggered, this,
          [this, key] { launch(exportPack(key, false), QStringLiteral("exporting a pack")); });
  QAction* raw = exports->addAction(texts.rawFile());
  raw->setObjectName(QStringLiteral("exportRaw"));
  connect(raw, &QAction::triggered, this,
          [this, key] { launch(exportPack(key, true), QStringLiteral("exporting a pack")); });
  QAction* deleting = menu->addAction(texts.delete_());
  deleting->setObjectName(QStringLiteral("deletePack"));
  connect(deleting, &QAction::triggered, this,
          [this, key] { launch(deletePack(key), QStringLiteral("deleting a pack")); });
  menus_[key] = menu;

  // Made without a parent; showPacks() gives it one by adding it to the grid.
  auto* card = new PackCard(
      menu, [this, key] { launch(openPackEditor(key), QStringLiteral("editing a pack")); }, nullptr);
  // Ties the menu's life to the card's, so menus do not pile up with each redraw. The flags are
  // passed along because setParent() without them clears the window type, and the menu would
  // become an ordinary widget inside the card instead of a popup.
  menu->setParent(card, menu->windowFlags());
  auto* layout = new QVBoxLayout(card);
  auto* titleRow = new QHBoxLayout;
  auto* name = textLabel(getPackDisplayName(entry.second, key), card, "packCardName");
  QFont heading = name->font();
  heading = scaledFont(heading, 1.15);
  heading.setBold(true);
  name->setFont(heading);
  // With no minimum width and an ignored size hint, a long name is cut off at the card's edge
  // instead of forcing the column wider.
  name->setMinimumWidth(0);
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* actions = new QToolButton(card);
  actions->setObjectName(QStringLiteral("packActions"));
  actions->setIcon(packIcon("pack.more", this));
  actions->setToolTip(texts.actions());
  actions->setAutoRaise(true);
  // Capturing plain pointers works because the menu and the button are both children of the card,
  // and the connection ends with the button. The point (0, height) opens the menu under the
  // button's lower left corner.
  connect(actions, &QToolButton::clicked, this, [menu, actions] {
    menu->popup(actions->mapToGlobal(QPoint(0, actions->height())));
  });
  titleRow->addWidget(name, 1);
  titleRow->addWidget(actions);
  layout->addLayout(titleRow);
  const std::optional<FileMetadata> metadata = entry.second.getMetadata();
  // Either part may be missing, and the separator appears only when both are there. A pack without
  // metadata gets an empty label.
  QStringList details;
  if (metadata && !metadata->author().isEmpty()) details.push_back(texts.byAuthor(metadata->author()));
  if (metadata && !metadata->description().isEmpty()) details.push_back(metadata->description());
  auto* detail = textLabel(details.join(QStringLiteral(" · ")), card, "packCardDetails");
  detail->setWordWrap(true);
  // Limits the wrapped text to two lines: with a line spacing of 16 the label is at most 16 * 2 +
  // 2 = 34 high, and the rest is cut off.
  detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 2 + 2);
  detail->setStyleSheet(QStringLiteral("color: %1;").arg(VireoTheme::of(this).scheme.onSurfaceVariant.name()));
  layout->addWidget(detail);
  layout->addWidget(new PackAssetCounts(entry.second, card));
  layout->addStretch(1);
  return card;
}

void PacksDialog::resizeEvent(QResizeEvent* event) {
  ResponsiveDialog::resizeEvent(event);
  // Redraws only when the number of columns changes. Besides saving work, this ends a loop:
  // showPacks() calls fitSize(), which may resize the dialog and lead back here, where the column
  // count now matches columns_.
  if (!loading_ && !loadError_ && !cards_.empty() && packGridColumns(area_->width()) != columns_) showPacks();
}

// The list may have been read before the dialog showed at its content's width.
void PacksDialog::showEvent(QShowEvent* event) {
  ResponsiveDialog::showEvent(event);
  // Calls made before the dialog was visible returned at the first test in fitSize(), so the fit
  // is made up for here.
  fitSize();
}

// Fits the dialog to its content. If it is 820 high with a viewport of 680, the parts around the
// list take 140; a list that wants 300 gives 440, and one that wants 900 gives 1040, cut to 820.
// On a screen 700 high the limit is 700 - 48 = 652. Nothing happens in the full screen form, when
// embedded in another widget, or while hidden.
void PacksDialog::fitSize() {
  if (isFullScreenForm() || !isWindow() || !isVisible()) return;
  const QRect screen = screenRect(parentWidget()).marginsRemoved(QMargins(40, 24, 40, 24));
  // Counts all loaded packs and not just the ones found, so the width stays put while the user
  // types. The height does follow the search.
  const int width = std::min(packsDialogMaxWidth(packs_.size()), screen.width());
  const int around = height() - scroll_->viewport()->height();
  const int height = std::min({around + area_->sizeHint().height(), kManagerMaxHeight, screen.height()});
  if (QSize(width, height) == size()) return;
  // Read before resize() changes the geometry. Moving by half the new size keeps the dialog
  // centred: a centre at x = 500 with a width of 600 puts the left edge at 200.
  const QPoint centre = geometry().center();
  resize(width, height);
  move(centre.x() - width / 2, centre.y() - height / 2);
}

// The arguments are taken by value so that they live in the coroutine's frame while the store is
// written. connection_ is read when this runs, so a pack goes to the connection selected at that
// moment.
QCoro::Task<> PacksDialog::addPack(NoteData pack, std::optional<QString> name) {
  if (!options_.context.fileSystem) co_return;
  auto creating = options_.context.fileSystem->createPack(std::move(pack), connection_, std::move(name));
  co_await creating;
}

// Nothing is written unless the editor yields a pack and the manager is still there, since adding
// goes through the manager's own connection and file system.
QCoro::Task<> PacksDialog::makeNewPack() {
  QPointer<PacksDialog> self(this);
  // Only one editor is kept at a time. Deleting through the pointer does nothing when it is
  // already null.
  delete editor_.data();
  editor_ = new PackDialog(this, std::nullopt, options_.context);
  auto asking = runDialogReading(editor_.data(), [](PackDialog& editor) { return editor.pack(); });
  const std::optional<NoteData> pack = co_await asking;
  if (!self || !pack) co_return;
  auto adding = self->addPack(*pack, std::nullopt);
  co_await adding;
  if (!self) co_return;
  auto listing = self->refresh();
  co_await listing;
}

QCoro::Task<> PacksDialog::openPackEditor(QString key) {
  QPointer<PacksDialog> self(this);
  const std::optional<NoteData> stored = packOf(key);
  if (!stored) co_return;
  // Taken before the editor opens, so the changes go back to the store the pack was read from.
  auto store = this->store();
  delete editor_.data();
  editor_ = new PackDialog(this, *stored, options_.context);
  auto asking = runDialogReading(editor_.data(), [](PackDialog& editor) { return editor.pack(); });
  const std::optional<NoteData> pack = co_await asking;
  // The manager is deliberately not part of this test: store, key and pack are all held by this
  // coroutine, so an edit is still saved if the manager closed in the meantime. Only the refresh
  // needs the dialog.
  if (!pack) co_return;
  auto writing = writePackLatest(store, key, *pack);
  co_await writing;
  if (!self) co_return;
  auto listing = self->refresh();
  co_await listing;
}

QCoro::Task<> PacksDialog::deletePack(QString key) {
  QPointer<PacksDialog> self(this);
  auto store = this->store();
  auto asking = confirmDelete(this);
  const bool yes = co_await asking;
  // Closing the manager while the question is open counts as a no, and nothing is deleted.
  if (!yes || !self) co_return;
  auto deleting = store->deleteFile(key);
  co_await deleting;
  if (!self) co_return;
  auto listing = self->refresh();
  co_await listing;
}

QCoro::Task<> PacksDialog::importPack() {
  QPointer<PacksDialog> self(this);
  SystemFileDialogs dialogs(options_.context.messenger);
  auto picking = dialogs.pickFile({QStringLiteral("qlet"), QStringLiteral("tqlet")});
  const std::optional<SelectedFile> file = co_await picking;
  if (!file || !self) co_return;
  auto reading = file->readAsBytes(kMaxPackFileBytes);
  const QByteArray bytes = co_await reading;
  if (!self) co_return;
  const NoteData pack = decodeNoteData(bytes);
  const std::optional<FileMetadata> metadata = pack.getMetadata();
  // The file's extension proves nothing about its content, so the metadata decides. This
  // exception, like one from decoding, reaches the user through launch(), and the store has not
  // been touched yet.
  if (!metadata || metadata->type() != NoteFileType::pack) throw std::runtime_error("The file is not a pack");
  auto* question = new ImportConfirmationDialog(self, ImportConfirmationDialog::Kind::pack, *metadata);
  auto confirming = runDialog(question);
  const int answer = co_await confirming;
  if (!self || answer != QDialog::Accepted) co_return;
  // The pack is named after the file: "a/b/my.pack.qlet" becomes "my.pack.qlet" and then
  // "my.pack", as only the last extension goes. The test for dot > 0 keeps a name such as ".qlet"
  // whole, where cutting would leave an empty one.
  const QString name = file->name().section(u'/', -1);
  const qsizetype dot = name.lastIndexOf(u'.');
  auto adding = self->addPack(pack, dot > 0 ? name.left(dot) : name);
  co_await adding;
  if (!self) co_return;
  auto listing = self->refresh();
  co_await listing;
}

QCoro::Task<> PacksDialog::importCorePack() {
  QPointer<PacksDialog> self(this);
  auto store = this->store();
  // The store is initialized before it is asked for the key. The answer says only whether a core
  // pack is stored, so a first installation goes ahead without a question.
  auto initializing = store->initialize();
  co_await initializing;
  auto checking = store->hasKey(kCorePack);
  const bool customised = co_await checking;
  if (!self) co_return;
  if (customised) {
    // The stored core pack holds the user's own changes.
    const AppLocalizations& texts = AppLocalizations::of(self.data());
    auto* question = new QMessageBox(QMessageBox::Question, texts.replace(), texts.replaceCorePack(),
                                     QMessageBox::Yes | QMessageBox::No, self);
    question->setObjectName(QStringLiteral("replaceCorePack"));
    // Pressing Enter without reading keeps the stored pack.
    question->setDefaultButton(QMessageBox::No);
    auto confirming = runDialog(question);
    const int answer = co_await confirming;
    if (!self || answer != QMessageBox::Yes) co_return;
  }
  // Loaded in full before anything is written, so a failure to load it leaves the stored pack as
  // it was.
  auto loading = DocumentDefaults::getCorePack();
  const NoteData core = co_await loading;
  // Written over the stored copy in one step, so a failed write keeps it.
  auto writing = writePackLatest(store, kCorePack, core);
  co_await writing;
  if (!self) co_return;
  auto listing = self->refresh();
  co_await listing;
}

// Reads the store again instead of using packs_, so the archive holds every stored pack as it is
// now, whatever the search field contains.
QCoro::Task<> PacksDialog::exportPacks(bool textBased) {
  QPointer<PacksDialog> self(this);
  auto reading = readStoredPacks(store());
  const StoredPacks stored = co_await reading;
  if (!self) co_return;
  // A pack that could not be read cannot be exported; say so rather than leave it out unseen.
  if (!stored.unreadable.isEmpty())
    throw std::runtime_error(AppLocalizations::of(self.data()).packLeftOut(stored.unreadable.join(", ")).toStdString());
  auto saving = exportFile(zipExportRequest(packsZip(stored.packs, textBased), exportLabel(self)),
                           self->options_.context.messenger);
  co_await saving;
}

// Exports the copy already in memory, without a new read. No member is used after the wait, so
// there is no check that the dialog still exists.
QCoro::Task<> PacksDialog::exportPack(QString key, bool textBased) {
  const std::optional<NoteData> pack = packOf(key);
  if (!pack) co_return;
  auto saving = exportFile(documentExportRequest(*pack, textBased, exportLabel(this)), options_.context.messenger);
  co_await saving;
}

// Null when no editor is open, because the guarded pointer clears itself once the editor is
// destroyed.
PackDialog* PacksDialog::openEditor() const { return editor_.data(); }

// Needs no coroutine: it only hands an event to the bloc, which makes the change. A missing pack
// or bloc ends it quietly, but a document that cannot be edited is reported, since the user would
// otherwise see no effect.
void PacksDialog::bundlePack(const QString& key) {
  const std::optional<NoteData> pack = packOf(key);
  DocumentBloc* bloc = options_.context.bloc;
  if (!pack || !bloc) return;
  if (!asEditing(bloc->state())) {
    tell(AppLocalizations::of(this).documentNotEditable());
    return;
  }
  bloc->add(PackAdded({.pack = *pack}));
}

void PacksDialog::showBundledPacks() {
  delete bundledDialog_.data();
  // The callback runs after an install that may have waited a long time, so it checks that the
  // manager still exists before asking it to list again.
  QPointer<PacksDialog> self(this);
  auto* dialog = new BundledPacksDialog(this, options_.context, [self] {
    if (self) self->launch(self->refresh(), QStringLiteral("listing the packs"));
  });
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  bundledDialog_ = dialog;
  dialog->open();
}

// --- BundledPacksDialog ---

BundledPacksDialog::BundledPacksDialog(QWidget* parent, PackEditorContext context, std::function<void()> onInstalled)
    : ResponsiveDialog(
          parent, 600, [](bool) { return new QWidget; }, QSize(600, 700)),
      context_(context),
      onInstalled_(std::move(onInstalled)) {
  setObjectName(QStringLiteral("bundledPacksDialog"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this);
  setWindowTitle(texts.bundledPacks());
  auto* layout = new QVBoxLayout(content());
  layout->setContentsMargins(16, 12, 16, 16);
  auto* header = new QHBoxLayout;
  auto* close = new QToolButton(this);
  close->setIcon(packIcon("pack.close", this));
  close->setToolTip(KitTexts::close());
  close->setAutoRaise(true);
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  header->addWidget(close);
  header->addWidget(textLabel(texts.bundledPacks(), this, "bundledTitle"), 1);
  layout->addLayout(header);
  auto* info = new QFrame(this);
  info->setFrameShape(QFrame::StyledPanel);
  auto* infoLayout = new QVBoxLayout(info);
  auto* infoTitle = new QHBoxLayout;
  auto* icon = new QLabel(info);
  icon->setPixmap(packIcon("pack.general", this).pixmap(24, 24));
  infoTitle->addWidget(icon);
  infoTitle->addWidget(textLabel(texts.information(), info, "informationTitle"), 1);
  infoLayout->addLayout(infoTitle);
  QLabel* description = textLabel(texts.bundledPacksDescription(), info, "bundledDescription");
  description->setWordWrap(true);
  infoLayout->addWidget(description);
  layout->addWidget(info);
  // The list and the label below it must exist before the subscription and the first rebuild(),
  // which use both.
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("bundledPackList"));
  layout->addWidget(list_, 1);
  empty_ = textLabel(texts.noPacks(), this, "noBundledPacks");
  layout->addWidget(empty_);
  // The name is read from the item's data because its text may also contain the author and the
  // description.
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    detach(install(item->data(Qt::UserRole).toString()), QStringLiteral("installing a bundled pack"));
  });
  if (context_.bloc) {
    // Called for every state of the document, including those where the packs did not change;
    // rebuild() returns early for these.
    subscription_ = context_.bloc->subscribe([this](const DocumentStatePtr&) { rebuild(); });
  }
  // Fills the list from the current state, without waiting for the document to change.
  rebuild();
}

void BundledPacksDialog::rebuild() {
  // Without a bloc or a loaded document the list of names is empty. The loop below therefore runs
  // only when loaded is not null, which is why it uses the pointer unchecked.
  const DocumentLoaded* loaded = context_.bloc ? asLoaded(context_.bloc->state()) : nullptr;
  const QStringList names = loaded ? getBundledPacks(loaded->data()) : QStringList();
  // Rebuilt only when the list of names changes.
  if (names == names_ && list_->count() == names.size()) return;
  names_ = names;
  list_->clear();
  const AppLocalizations& texts = AppLocalizations::of(this);
  for (const QString& name : names_) {
    std::optional<FileMetadata> metadata;
    if (const std::optional<QByteArray> bytes = getBundledPackData(loaded->data(), name)) {
      try {
        metadata = decodeNoteData(*bytes).getMetadata();
      } catch (const std::exception&) {
        // A pack that cannot be opened shows no details.
      }
    }
    QStringList lines{name};
    if (metadata && !metadata->author().isEmpty()) lines.push_back(texts.byAuthor(metadata->author()));
    if (metadata && !metadata->description().isEmpty()) lines.push_back(metadata->description());
    auto* item = new QListWidgetItem(lines.join(u'\n'), list_);
    item->setData(Qt::UserRole, name);
    // Laid over the item, which still draws the text itself; the stretch pushes the button to the
    // right. The button takes its own clicks, so removing a pack does not also count as a click on
    // the item and start an install.
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 4, 0);
    rowLayout->addStretch(1);
    auto* removeButton = new QToolButton(row);
    removeButton->setObjectName(QStringLiteral("removeBundledPack"));
    removeButton->setIcon(packIcon("property.delete", this));
    removeButton->setToolTip(texts.delete_());
    removeButton->setAutoRaise(true);
    // Captured by value, because name refers into names_, which a later rebuild() replaces.
    connect(removeButton, &QToolButton::clicked, this, [this, name] { remove(name); });
    rowLayout->addWidget(removeButton);
    list_->setItemWidget(item, row);
  }
  list_->setVisible(!names_.isEmpty());
  empty_->setVisible(names_.isEmpty());
}

// Only sends the event. The row goes away when the bloc publishes a state without the pack and the
// subscription calls rebuild(). Stored packs are not affected.
void BundledPacksDialog::remove(const QString& name) {
  if (context_.bloc) context_.bloc->add(PackRemoved({.name = name}));
}

// Copies a pack from the document into the store. It is started with detach() directly and not
// through the manager's launch(), so it catches its own exceptions and shows them on this dialog.
QCoro::Task<> BundledPacksDialog::install(QString name) {
  QPointer<BundledPacksDialog> self(this);
  std::shared_ptr<bool> alive = alive_;
  const DocumentLoaded* loaded = context_.bloc ? asLoaded(context_.bloc->state()) : nullptr;
  if (!loaded || !context_.fileSystem) co_return;
  // The bytes are copied out before the first wait. The document may change while the question is
  // open, so loaded is not used after that point.
  const std::optional<QByteArray> bytes = getBundledPackData(loaded->data(), name);
  if (!bytes) co_return;
  QString failure;
  try {
    const NoteData pack = decodeNoteData(*bytes);
    const std::optional<FileMetadata> metadata = pack.getMetadata();
    if (!metadata) co_return;
    auto confirming = runDialog(new ImportConfirmationDialog(this, ImportConfirmationDialog::Kind::pack, *metadata));
    const int answer = co_await confirming;
    if (!*alive || answer != QDialog::Accepted) co_return;
    // The default connection's store, whichever one the manager shows.
    auto store = context_.fileSystem->buildDefaultPackSystem();
    auto initializing = store->initialize();
    co_await initializing;
    auto creating = store->createFileWithName(pack, name, QStringLiteral(".qlet"));
    co_await creating;
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  // Reached after success and failure alike. Both ways use the dialog next, so the flag is tested
  // before either.
  if (!*alive) co_return;
  if (!failure.isEmpty()) {
    showSnackBar(this, AppLocalizations::of(this).packActionFailed(failure));
    co_return;
  }
  if (onInstalled_) onInstalled_();
}

// open() returns at once, so the caller gets the dialog while it is showing. The dialog deletes
// itself on closing, so a caller that keeps the pointer needs a QPointer.
PacksDialog* openPacksDialog(QWidget* parent, PacksDialogOptions options) {
  auto* dialog = new PacksDialog(parent, std::move(options));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  return dialog;
}

}  // namespace quillet
