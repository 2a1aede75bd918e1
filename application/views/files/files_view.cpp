/*
 * Browses one connection's folders and runs the actions on their entries. restartListing takes a
 * new generation number and detaches readListing, whose answer lands in shown_ while that number
 * is still current; showListing then filters and sorts shown_ into entries_, from which item
 * widgets are built on demand. Actions are coroutines handed to runFileAction. Creating, renaming
 * and deleting edit shown_ in place through updateAsset, while moves and imports read the folder
 * again through reloadFileSystem. The location field's text is the current path, an empty
 * connection identifier is the local storage, and updateBars brings the toolbars in line with
 * selection, location and connection.
 */
#include <application/views/files/files_view.h>

#include <application/api/credentials/connection_encryption.h>
#include <application/api/messages/user_messages.h>
#include <application/api/open/picked_file.h>
#include <application/api/save/export_helpers.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/collaboration/connect_collaboration_dialog.h>
#include <application/dialogs/dialog_run.h>
#include <application/dialogs/widget_import_dialogs.h>
#include <application/i18n/app_localizations.h>
#include <application/models/document_defaults.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/services/document_references.h>
#include <application/services/import/import_service.h>
#include <application/services/quillet_file_system.h>
#include <application/services/sync_service.h>
#include <application/views/editor/import_file_dialog.h>
#include <application/views/files/file_action.h>
#include <application/views/files/file_deletion.h>
#include <application/views/files/file_entity_display.h>
#include <application/views/files/file_system_asset_move_dialog.h>
#include <application/views/files/files_listing.h>
#include <application/views/files/files_view_operations.h>
#include <application/views/files/recent_files_view.h>
#include <application/views/navigation/open_file.h>
#include <application/views/navigation/route_table.h>
#include <application/views/sync/sync_button.h>
#include <async_state/async/detach.h>
#include <material_vireo/dialogs/name_dialog.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/scaled_font.h>
#include <material_vireo/look/vireo_theme.h>
#include <quillet_api/converter/derived_documents.h>
#include <quillet_api/converter/text_form.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/document/note_file.h>
#include <tov_file_system/api/general_file_system.h>
#include <application/services/typed_file_systems.h>
#include <tov_file_system_api/names/name_validators.h>

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillet {

namespace {

// Wider than this the bar keeps a refresh button.
constexpr int kFilesWideWidth = 840;
// A bounding box, not an exact size: the picture keeps its proportions, so a square one of 100 by
// 100 comes out 18 by 18.
constexpr QSize kTemplateMenuThumbnail(32, 18);

// Drops one leading slash, so "/a/b" becomes "a/b" and "/" becomes empty, which is how the
// location field writes the root. Paths with and without the slash can be compared after passing
// both through here.
QString listingRelativePath(const QString& path) { return path.startsWith(QLatin1Char('/')) ? path.mid(1) : path; }

// The local storage gets the empty string, the same value its entry carries in the connection box,
// so findData works for it as for a named connection.
QString listingConnectionId(const std::optional<ExternalStorage>& remote) {
  return remote ? remote->identifier() : QString();
}

QString listingSortLabel(SortBy key, const QWidget* context) {
  switch (key) {
    case SortBy::name: return VireoLocalizations::of(context).name();
    case SortBy::created: return AppLocalizations::of(context).created();
    case SortBy::modified: return AppLocalizations::of(context).modified();
  }
  // A key outside the cases above gets an empty label instead of running off the end of the
  // function.
  return QString();
}

// A null glyph leaves the button without an icon. That is meant for the view switch and the sort
// order, whose face depends on state and is filled in by updateBars.
QToolButton* listingToolButton(const char* glyph, const QString& tooltip, const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(tooltip);
  button->setAutoRaise(true);
  button->setIconSize(QSize(20, 20));
  if (glyph) {
    button->setIcon(iconOf(iconGlyph(glyph), VireoTheme::of(parent).scheme.onSurface, 20, tooltip.left(1)));
  }
  return button;
}

// A template without metadata yields an empty name, so its menu entry has no text but still works.
QString menuTemplateName(const NoteData& data) {
  const std::optional<FileMetadata> metadata = data.getMetadata();
  return metadata ? metadata->name() : QString();
}

// The connection chooser: as wide as the longest name needs, up to the
// chooser's width, and a longer name elided, whole in the tooltip.
class ConnectionChip final : public QComboBox {
 public:
  // The limit is a maximum, so short names keep the box narrow while longer ones stop growing it
  // and are elided in paintEvent.
  explicit ConnectionChip(QWidget* parent) : QComboBox(parent) {
    // Recomputed whenever a connection comes or goes, not only at first show.
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setMaximumWidth(kWidest);
    // currentIndexChanged also fires for changes made in code, so the tooltip follows setRemote
    // and a rebuilt list as well as the user's choice.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { tell(); });
  }
  // Also called once from buildActions after the entries are in: setting the index to the one
  // already current emits nothing.
  void tell() {
    setToolTip(AppLocalizations::of(this).source() + QStringLiteral(": ") + currentText());
  }

 protected:
  // Draws the frame and arrow first and the label over them. Only the style option's copy of the
  // text is shortened, to the width the style leaves for the edit field, so currentText stays
  // whole for the tooltip.
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
  }

 private:
  static constexpr int kWidest = 225;
};

}  // namespace

// Members come before the widgets that read them: buildActions uses remote_ and sortBy_, and
// buildItem needs loader_. The first read starts on the last line, when the bars, the message
// label and the listing exist for showListing to fill.
FilesView::FilesView(FilesViewEnvironment environment, FilesViewOptions options, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)), options_(std::move(options)) {
  setObjectName(QStringLiteral("filesView"));
  const QuilletSettings& current = settings();
  // A connection given in the options wins. The default from the settings is taken only when asked
  // for and none was given; otherwise the view stays on what the options hold, where none is the
  // local storage.
  remote_ = options_.useDefaultRemote && !options_.remote ? current.getDefaultRemote() : options_.remote;
  sortBy_ = current.sortBy();
  sortOrder_ = current.sortOrder();
  loader_ = new FileDisplayLoader(environment_.context.workers, this);
  const AppLocalizations& l = AppLocalizations::of(parent);

  auto* column = new QVBoxLayout(this);
  // With an app bar the column has no side margins, so the bar reaches both edges; without one the
  // content keeps 8 pixels on each side.
  column->setContentsMargins(options_.showAppBar ? 0 : 8, 0, options_.showAppBar ? 0 : 8, 8);
  column->setSpacing(8);
  if (options_.showAppBar && options_.appBar) column->addWidget(options_.appBar(l.files(), this));
  auto* heading = new QHBoxLayout;
  // The narrow form sits under a header of its own.
  if (!options_.showAppBar && !options_.compact) {
    auto* title = new QLabel(l.files(), this);
    title->setObjectName(QStringLiteral("filesTitle"));
    QFont font = title->font();
    font = scaledFont(font, 1.4);
    title->setFont(font);
    heading->addWidget(title);
  }
  heading->addStretch(1);
  heading->addWidget(buildActions(this));
  column->addLayout(heading);
  if (!options_.compact) {
    // Built only in the full form, which is why reloadFileSystem tests recent_ before using it.
    recent_ = new RecentFilesView(environment_.context, environment_.navigator, false,
                                  [this](const FileEntry& entry) { openEntry(entry); }, this);
    column->addWidget(recent_);
  }
  locationBar_ = buildLocationBar();
  column->addWidget(locationBar_);
  selectionBar_ = buildSelectionBar();
  column->addWidget(selectionBar_);
  // Holds the message label above the items. showListing fills one or the other, so a folder shows
  // either a text or its entries.
  listing_ = new QWidget(this);
  listing_->setObjectName(QStringLiteral("filesListing"));
  auto* listingLayout = new QVBoxLayout(listing_);
  listingLayout->setContentsMargins(0, 0, 0, 0);
  listingLayout->setSpacing(0);
  message_ = new QLabel(listing_);
  message_->setAlignment(Qt::AlignCenter);
  message_->setTextFormat(Qt::PlainText);
  message_->setWordWrap(true);
  message_->hide();
  listingLayout->addWidget(message_);
  items_ = new FilesListing(listing_);
  listingLayout->addWidget(items_);
  column->addWidget(listing_);
  column->addStretch(1);
  // Setting the text here only refreshes the bars. Listing waits for Return or restartListing, so
  // the initial path is read once, at the end of the constructor.
  location_->setText(listingRelativePath(options_.initialPath));

  if (environment_.context.settings) {
    // The subscription delivers only the new settings, so a copy of the last ones is kept to find
    // out what changed.
    lastSettings_ = std::make_unique<QuilletSettings>(current);
    subscription_ = environment_.context.settings->subscribe([this](const QuilletSettings& next) {
      // A copy, not a reference: the next line destroys the object that lastSettings_ points to.
      const QuilletSettings before = *lastSettings_;
      lastSettings_ = std::make_unique<QuilletSettings>(next);
      // Thumbnails need the full reload, because restartListing also empties the loader. Grid,
      // stars and extensions change only how known entries look, so rebuilding the items is
      // enough.
      if (before.showThumbnails() != next.showThumbnails()) {
        reloadFileSystem();
      } else if (before.gridView() != next.gridView() || !(before.starred() == next.starred()) ||
                 before.hideExtension() != next.hideExtension()) {
        showListing();
      }
      if (!(before.connections() == next.connections())) {
        if (connectionBox_) {
          // Clearing and refilling moves the current index, but navigation hangs on the activated
          // signal, which changes made in code do not emit. Rebuilding the list therefore does not
          // switch the connection.
          connectionBox_->clear();
          connectionBox_->addItem(AppLocalizations::of(this).local(), QString());
          for (const ExternalStorage& storage : next.connections().vec()) {
            connectionBox_->addItem(storage.label(), storage.identifier());
          }
          connectionBox_->setCurrentIndex(std::max(0, connectionBox_->findData(listingConnectionId(remote_))));
        }
        updateBars();
      }
    });
  }
  updateBars();
  followSync();
  restartListing();
}

// Listens to the sync of the browsed connection. The old subscription is cancelled first, so after
// a switch to the local storage or to one without a sync no earlier listener is left behind. It
// must run again whenever remote_ becomes another connection.
void FilesView::followSync() {
  syncSubscription_.cancel();
  syncing_ = false;
  if (!environment_.context.sync || !remote_ || !remote_->is<DavRemoteStorage>()) return;
  const std::shared_ptr<RemoteSync> sync = environment_.context.sync->findSync(remote_->identifier());
  if (!sync) return;
  // What a sync brought (or a password given for this run made reachable)
  // shows once it has run.
  syncSubscription_ = sync->stateStream().listen([this](const RemoteSyncState& state) {
    // Looks for the end of a run, not for the idle state. The states idle, syncing, syncing, idle
    // cause one reload, at the last; an idle state reported right after subscribing causes none,
    // since syncing_ starts as false.
    const bool ended = syncing_ && !state.isSyncing;
    syncing_ = state.isSyncing;
    if (ended) reloadFileSystem();
  });
}

// The subscriptions are cancelled first, because their callbacks use this.
FilesView::~FilesView() {
  syncSubscription_.cancel();
  subscription_.cancel();
  // A read still running lands nowhere.
  ++generation_;
  ++templatesGeneration_;
}

// Returns a reference, so the fallback without a settings cubit has to be a static object; a local
// one would be gone when the caller reads it.
const QuilletSettings& FilesView::settings() const {
  static const QuilletSettings defaults;
  return environment_.context.settings ? environment_.context.settings->state() : defaults;
}

// Null without a file system, which callers have to test. The store belongs to the connection
// browsed at the time of the call, so an action that fetches it before opening a dialog keeps
// working on the connection it began with.
std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> FilesView::documents() const {
  if (!environment_.context.fileSystem) return nullptr;
  return environment_.context.fileSystem->buildDocumentSystem(remote_);
}

// Empty both before the first read has finished and when there are no templates; fillTemplateMenu
// looks at templates_ itself to tell the two apart.
const std::vector<FileSystemFile<NoteData>>& FilesView::templates() const {
  static const std::vector<FileSystemFile<NoteData>> none;
  return templates_ ? *templates_ : none;
}

// The compact form is always rows, whatever the settings say.
bool FilesView::gridMode() const { return !options_.compact && settings().gridView(); }

bool FilesView::anyDavConnection() const {
  const List<ExternalStorage>& connections = settings().connections();
  return std::any_of(connections.begin(), connections.end(),
                     [](const ExternalStorage& storage) { return storage.is<DavRemoteStorage>(); });
}

// Builds the row of view switch, connection, sync and sorting. The two buttons created without a
// glyph or tooltip stay blank until updateBars runs at the end of the constructor.
QWidget* FilesView::buildActions(QWidget* parent) {
  const AppLocalizations& l = AppLocalizations::of(parent);
  auto* bar = new QWidget(parent);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  viewSwitch_ = listingToolButton(nullptr, l.switchView(), "filesViewSwitch", bar);
  row->addWidget(viewSwitch_);
  viewSwitch_->setVisible(!options_.compact);
  connect(viewSwitch_, &QToolButton::clicked, this, [this] {
    // Nothing is redrawn here. The settings subscription sees that gridView changed and calls
    // showListing, so without a settings cubit the button has no effect.
    if (environment_.context.settings) {
      runFileAction(QStringLiteral("switch view"), environment_.context.settings->toggleGridView(),
                    environment_.context.messages, this);
    }
  });
  auto* chip = new ConnectionChip(bar);
  connectionBox_ = chip;
  connectionBox_->setObjectName(QStringLiteral("filesConnection"));
  connectionBox_->addItem(l.local(), QString());
  for (const ExternalStorage& storage : settings().connections().vec()) {
    connectionBox_->addItem(storage.label(), storage.identifier());
  }
  // findData gives -1 for an identifier that is not in the box, and max turns that into 0, the
  // local entry, instead of leaving the box blank.
  connectionBox_->setCurrentIndex(std::max(0, connectionBox_->findData(listingConnectionId(remote_))));
  chip->tell();
  // activated fires for the user's choice only. setRemote sets the box's index itself, and with
  // currentIndexChanged here it would be called back from within.
  connect(connectionBox_, &QComboBox::activated, this, [this](int index) {
    const QString id = connectionBox_->itemData(index).toString();
    setRemote(id.isEmpty() ? std::nullopt : settings().getRemote(id));
  });
  row->addWidget(connectionBox_);
  if (environment_.context.sync) {
    // Exists only with a sync service, so syncButton_ may stay null. updateBars hides it while no
    // DAV connection is set up and points it at the browsed one.
    auto* sync = new SyncButton(*environment_.context.sync, listingConnectionId(remote_), environment_.navigator,
                                environment_.context.messages, bar);
    syncButton_ = sync;
    row->addWidget(sync);
  }
  sortBox_ = new QComboBox(bar);
  sortBox_->setObjectName(QStringLiteral("filesSort"));
  sortBox_->setToolTip(l.sortBy());
  for (SortBy key : {SortBy::name, SortBy::created, SortBy::modified}) {
    sortBox_->addItem(listingSortLabel(key, parent), static_cast<int>(key));
  }
  // The entries carry the enum value as data, so the index is looked up and does not depend on the
  // order in which the keys were added.
  sortBox_->setCurrentIndex(sortBox_->findData(static_cast<int>(sortBy_)));
  connect(sortBox_, &QComboBox::activated, this, [this](int index) {
    // The member changes and the list is rearranged before the setting is stored, so the view does
    // not wait for the write. The subscription ignores sort changes, so this call is what redraws
    // the list.
    sortBy_ = static_cast<SortBy>(sortBox_->itemData(index).toInt());
    showListing();
    if (environment_.context.settings) {
      runFileAction(QStringLiteral("sort"), environment_.context.settings->changeSortBy(sortBy_),
                    environment_.context.messages, this);
    }
  });
  row->addWidget(sortBox_);
  orderButton_ = listingToolButton(nullptr, QString(), "filesSortOrder", bar);
  connect(orderButton_, &QToolButton::clicked, this, [this] {
    sortOrder_ = sortOrder_ == SortOrder::ascending ? SortOrder::descending : SortOrder::ascending;
    // Needed for the arrow and its tooltip, which updateBars derives from sortOrder_.
    updateBars();
    showListing();
    if (environment_.context.settings) {
      runFileAction(QStringLiteral("sort order"), environment_.context.settings->changeSortOrder(sortOrder_),
                    environment_.context.messages, this);
    }
  });
  row->addWidget(orderButton_);
  return bar;
}

QWidget* FilesView::buildLocationBar() {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("filesLocationBar"));
  bar->setFixedHeight(64);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  auto* create = listingToolButton("files.create", VireoLocalizations::of(parentWidget()).create(), "filesCreate", bar);
  // The button has no action of its own, so a plain press opens the menu.
  create->setPopupMode(QToolButton::InstantPopup);
  createMenu_ = new QMenu(create);
  createMenu_->setObjectName(QStringLiteral("filesCreateMenu"));
  // Adds one action to a menu. As this is the receiver of the queued connection, a call still
  // waiting when the view is destroyed is dropped.
  const auto entry = [this](QMenu* into, const QString& text, const char* name, auto run) {
    QAction* action = into->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    // Queued: the menu closes before a dialog opens.
    connect(action, &QAction::triggered, this, run, Qt::QueuedConnection);
    return action;
  };
  entry(createMenu_, l.newFolder(), "createFolder",
        [this] { runFileAction(QStringLiteral("new folder"), createFolder(), environment_.context.messages, this); });
  entry(createMenu_, l.newNote(), "createNote",
        [this] { runFileAction(QStringLiteral("new note"), createNote(), environment_.context.messages, this); });
  QMenu* fromTemplate = createMenu_->addMenu(l.templates());
  fromTemplate->setObjectName(QStringLiteral("createFromTemplate"));
  fromTemplate->menuAction()->setObjectName(QStringLiteral("createFromTemplate"));
  // Filled each time it opens, because the templates are read in the background and replaced with
  // every new listing.
  connect(fromTemplate, &QMenu::aboutToShow, this, [this, fromTemplate] { fillTemplateMenu(fromTemplate, false); });
  QMenu* raw = createMenu_->addMenu(l.createRawNote());
  raw->setObjectName(QStringLiteral("createRawNote"));
  raw->menuAction()->setObjectName(QStringLiteral("createRawNote"));
  connect(raw, &QMenu::aboutToShow, this, [this, raw] { fillTemplateMenu(raw, true); });
  entry(createMenu_, l.import(), "importFiles",
        [this] { runFileAction(QStringLiteral("import"), importFiles(), environment_.context.messages, this); });
  QAction* join = entry(createMenu_, l.connect(), "connectCollaboration", [this] {
    runFileAction(QStringLiteral("connect"), connectCollaboration(), environment_.context.messages, this);
  });
  // Joining a session is an experiment the settings switch on.
  connect(createMenu_, &QMenu::aboutToShow, this,
          [this, join] { join->setVisible(settings().hasFlag(QStringLiteral("collaboration"))); });
  join->setVisible(settings().hasFlag(QStringLiteral("collaboration")));
  create->setMenu(createMenu_);
  row->addWidget(create);
  up_ = listingToolButton("files.up", l.goUp(), "filesUp", bar);
  // Takes entries dragged from the listing. The drag events go to the button, so the view sees
  // them through the event filter, which moves the dropped entry to the parent folder.
  up_->setAcceptDrops(true);
  up_->installEventFilter(this);
  connect(up_, &QToolButton::clicked, this, [this] { setLocation(parentFolderPath(location())); });
  row->addWidget(up_);
  location_ = new QLineEdit(bar);
  location_->setObjectName(QStringLiteral("filesLocation"));
  location_->setPlaceholderText(l.location());
  // Return reads the typed path. Typing alone only refreshes the bars, for instance to enable the
  // up button once the field is no longer empty, so half a path is not looked up.
  connect(location_, &QLineEdit::returnPressed, this, [this] { reloadFileSystem(); });
  connect(location_, &QLineEdit::textChanged, this, [this] { updateBars(); });
  row->addWidget(location_, 1);
  refresh_ = listingToolButton("files.refresh", l.refresh(), "filesRefresh", bar);
  connect(refresh_, &QToolButton::clicked, this, [this] { reloadFileSystem(); });
  row->addWidget(refresh_);
  search_ = new QLineEdit(bar);
  search_->setObjectName(QStringLiteral("filesSearch"));
  search_->setPlaceholderText(l.search());
  search_->setClearButtonEnabled(true);
  search_->setFixedWidth(250);
  // The search narrows entries that were already read, so a keystroke rebuilds the listing without
  // asking the store.
  connect(search_, &QLineEdit::textChanged, this, [this] { showListing(); });
  row->addWidget(search_);
  return bar;
}

// Shared by both template submenus; textBased travels on to createNoteFrom, which picks the file
// form by it. The menu is emptied first since it is filled at each opening.
void FilesView::fillTemplateMenu(QMenu* menu, bool textBased) {
  menu->clear();
  const AppLocalizations& l = AppLocalizations::of(this);
  // Null means the first read has not finished. The menu then holds one disabled line and is
  // filled properly when opened again.
  if (!templates_) {
    menu->addAction(l.loading())->setEnabled(false);
    return;
  }
  const bool thumbnails = settings().showThumbnails();
  for (const FileSystemFile<NoteData>& stored : *templates_) {
    // A stored file whose content could not be given as a template has nothing to start a note
    // from, so it is left out.
    if (!stored.data()) continue;
    // Copied, and captured by value below: the action runs queued, and by then readTemplates may
    // have replaced the list this came from.
    const NoteData templ = *stored.data();
    QAction* action = menu->addAction(menuTemplateName(templ));
    action->setObjectName(QStringLiteral("templateEntry"));
    action->setProperty("templatePath", stored.location().path());
    if (thumbnails) {
      if (std::optional<QByteArray> png = templ.getThumbnail()) {
        QPixmap pixmap;
        // Bytes that do not load as a picture leave the entry without an icon; it can still be
        // chosen.
        if (pixmap.loadFromData(*png)) {
          action->setIcon(QIcon(pixmap.scaled(kTemplateMenuThumbnail, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
      }
    }
    connect(
        action, &QAction::triggered, this,
        [this, templ, textBased] {
          runFileAction(QStringLiteral("new note"), createNoteFrom(templ, textBased), environment_.context.messages,
                        this);
        },
        Qt::QueuedConnection);
  }
  // Asks the menu and not the list, so it also covers a list in which no template had readable
  // data.
  if (menu->isEmpty()) menu->addAction(l.noElements())->setEnabled(false);
}

// Takes the place of the location bar while something is selected; updateBars swaps the two.
QWidget* FilesView::buildSelectionBar() {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  auto* bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("filesSelectionBar"));
  bar->setFrameShape(QFrame::StyledPanel);
  auto* row = new QHBoxLayout(bar);
  // Captures by reference, which is fine because it is called only while this function runs. The
  // connected handlers below capture this alone.
  const auto button = [&](const QString& text, const char* name) {
    auto* b = new QPushButton(text, bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setProperty("vireoVariant", QStringLiteral("text"));
    return b;
  };
  QPushButton* deselect = button(l.deselect(), "filesDeselect");
  connect(deselect, &QPushButton::clicked, this, [this] {
    // The emptied set ends selection mode: updateBars brings the location bar back, and
    // showListing rebuilds the items without their selection state.
    selection_.clear();
    updateBars();
    showListing();
  });
  row->addWidget(deselect);
  QPushButton* invert = button(l.invertSelection(), "filesInvertSelection");
  connect(invert, &QPushButton::clicked, this, [this] { invertSelection(); });
  row->addWidget(invert);
  row->addStretch(1);
  QPushButton* exporting = button(l.export_(), "filesExportSelection");
  connect(exporting, &QPushButton::clicked, this,
          [this] { runFileAction(QStringLiteral("export"), exportSelection(), environment_.context.messages, this); });
  row->addWidget(exporting);
  QPushButton* move = button(l.move(), "filesMoveSelection");
  connect(move, &QPushButton::clicked, this,
          [this] { runFileAction(QStringLiteral("move"), moveSelection(), environment_.context.messages, this); });
  row->addWidget(move);
  QPushButton* remove = button(l.delete_(), "filesDeleteSelection");
  connect(remove, &QPushButton::clicked, this,
          [this] { runFileAction(QStringLiteral("delete"), deleteSelection(), environment_.context.messages, this); });
  row->addWidget(remove);
  return bar;
}

// Derives the bars' look from the state and changes none of it, so calling it twice does no harm.
// A new place that alters selection_, remote_, sortOrder_ or the location has to lead here,
// directly or through showListing.
void FilesView::updateBars() {
  const bool selecting = !selection_.isEmpty();
  if (locationBar_) locationBar_->setVisible(!selecting);
  if (selectionBar_) selectionBar_->setVisible(selecting);
  // An empty location is the root, which has no parent. The event filter relies on the same
  // enabled state to turn down drops.
  if (up_) up_->setEnabled(!location().isEmpty());
  if (refresh_) refresh_->setVisible(width() > kFilesWideWidth);
  if (syncButton_) {
    syncButton_->setVisible(anyDavConnection());
    // The cast holds because buildActions stores nothing but a SyncButton in syncButton_.
    static_cast<SyncButton*>(syncButton_)->setConnection(listingConnectionId(remote_));
  }
  const AppLocalizations& l = AppLocalizations::of(this);
  const QColor tint = VireoTheme::of(this).scheme.onSurface;
  if (orderButton_) {
    const bool ascending = sortOrder_ == SortOrder::ascending;
    orderButton_->setText(ascending ? QStringLiteral("↑") : QStringLiteral("↓"));
    orderButton_->setToolTip(ascending ? l.ascending() : l.descending());
  }
  if (viewSwitch_) {
    // The icon names the view a press switches to.
    viewSwitch_->setIcon(iconOf(iconGlyph(gridMode() ? "files.list" : "files.grid"), tint, 20, QStringLiteral("V")));
  }
}

// No separate member keeps the path. The field's text counts even while it is being typed and
// before Return has listed it.
QString FilesView::location() const { return location_ ? location_->text() : QString(); }

// Goes to another folder. Calling restartListing without an initial entry drops the selection and
// shows the progress text until the folder has been read.
void FilesView::setLocation(const QString& path) {
  location_->setText(listingRelativePath(path));
  restartListing();
}

// Reads the current location again. If shown_ is that same folder on the same connection, it is
// passed on as the initial entry, so the old items and the selection stay on screen during the
// read; otherwise the view starts empty.
void FilesView::reloadFileSystem() {
  if (recent_) recent_->reload();
  std::optional<FileEntry> initial;
  if (shown_ && shown_->location().remote() == listingConnectionId(remote_)) {
    try {
      // Both sides are normalised, since the field holds a path without its leading slash while
      // the store's entries may carry one.
      if (GeneralFileSystem::normalizePath(shown_->location().path()) ==
          GeneralFileSystem::normalizePath(location())) {
        initial = shown_;
      }
    } catch (...) {
      // A typed path that cannot be a path lists afresh (and fails there).
    }
  }
  restartListing(initial);
}

// Choosing the connection already shown is only a reload. remote_ is set before the branches
// because followSync and restartListing both read it.
void FilesView::setRemote(const std::optional<ExternalStorage>& remote) {
  const bool changed = listingConnectionId(remote) != listingConnectionId(remote_);
  remote_ = remote;
  if (connectionBox_) connectionBox_->setCurrentIndex(std::max(0, connectionBox_->findData(listingConnectionId(remote_))));
  if (changed) {
    followSync();
    // The path and the selection belong to the old connection, so the new one starts at its root.
    // This has to come before restartListing, which reads the location from the field.
    location_->setText(QString());
    selection_.clear();
    restartListing();
  } else {
    reloadFileSystem();
  }
  if (options_.onRemoteChanged) options_.onRemoteChanged(remote_);
}

// Starts every listing. With an initial entry that entry stays visible and the selection survives;
// without one both are dropped and listed_ is false, which shows the progress text.
void FilesView::restartListing(std::optional<FileEntry> initial) {
  // Taking a new number makes reads still under way outdated: when they finish, they find another
  // value in generation_ and change nothing.
  const int generation = ++generation_;
  if (!initial) {
    selection_.clear();
    listed_ = false;
  }
  shown_ = initial;
  error_.reset();
  // What the items knew of their documents is shown until read again.
  loader_->clear();
  updateBars();
  showListing();
  // The listing is names only; each item on screen reads its own document.
  detach(readListing(generation, location(), false), QStringLiteral("files listing"));
  // Templates have a counter of their own, because updateAsset raises generation_ and would
  // otherwise throw away a template read that is still good.
  detach(readTemplates(++templatesGeneration_), QStringLiteral("templates of the create menu"));
}

// Reads the templates in the background for the create menu. It works on local variables and
// touches the view only at the end.
QCoro::Task<> FilesView::readTemplates(int generation) {
  QPointer<FilesView> self(this);
  if (!environment_.context.fileSystem) co_return;
  // Always the local storage's, whatever connection is browsed.
  std::shared_ptr<QuilletFileSystem::NoteDataSystem> store = environment_.context.fileSystem->buildTemplateSystem();
  std::vector<FileSystemFile<NoteData>> found;
  try {
    auto initializing = store->initialize();
    co_await initializing;
    auto listing = store->getFiles();
    const List<FileSystemFile<NoteData>> files = co_await listing;
    found.assign(files.begin(), files.end());
  } catch (...) {
    // Without templates the submenus stay empty; a new note still works.
  }
  // The view may be gone or a newer read begun by now. self has to be tested first, since the
  // counter is a member of the view.
  if (!self || generation != templatesGeneration_) co_return;
  // A failed read stores an empty list and not null, so the submenus change from the loading line
  // to the one for no elements.
  templates_ = std::make_shared<const std::vector<FileSystemFile<NoteData>>>(std::move(found));
}

// Reads the folder and hands the result to showListing. The path is taken by value because the
// coroutine outlives the caller's temporary. Errors from the store are caught and become text in
// the view, so they do not reach detach.
QCoro::Task<> FilesView::readListing(int generation, QString path, bool readData) {
  QPointer<FilesView> self(this);
  std::shared_ptr<QuilletFileSystem::DocumentSystem> store = documents();
  if (!store) co_return;
  std::optional<FileEntry> value;
  std::optional<QString> failure;
  try {
    auto initializing = store->initialize();
    co_await initializing;
    // Level 1 asks for the folder's direct children; deeper ones are read when their folder is
    // opened.
    auto reading = store->getAsset(path, FetchOptions{.listLevel = 1, .readData = readData});
    value = co_await reading;
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  } catch (...) {
    failure = QStringLiteral("Unknown error");
  }
  // Nothing of the view has been changed up to here, so an outdated answer, or one for a destroyed
  // view, can simply be dropped.
  if (!self || generation != generation_) co_return;
  error_ = failure;
  if (!failure) {
    if (!selection_.isEmpty()) {
      // Keeps only selected paths that the fresh listing still holds. With "/a" and "/b" selected
      // and a folder now holding "/b" and "/c", only "/b" stays; if the location is a file or
      // gone, the selection becomes empty.
      QSet<QString> kept;
      if (value && value->isDirectory()) {
        for (const FileEntry& child : value->asDirectory()->assets()) {
          if (selection_.contains(child.location().path())) kept.insert(child.location().path());
        }
      }
      selection_ = kept;
    }
    // A read that succeeds but finds nothing leaves a listing already on screen in place; with
    // none on screen, shown_ stays empty and the text for no elements appears.
    if (value || !shown_) shown_ = value;
  }
  // Set after a failure too, because the attempt is over and the progress text must not come back.
  listed_ = true;
  updateBars();
  showListing();
}

// Rebuilds what is visible from shown_, error_ and listed_ without reading from the store. Once
// the items exist, each path through it emits listingChanged exactly once.
void FilesView::showListing() {
  if (!items_) return;
  updateBars();
  // The widgets go before the entries, since the listing's factory looks its items up in entries_
  // by index.
  items_->clear();
  entries_.reset();
  // The label's object name changes with its text and so tells which state is shown: error,
  // progress or empty.
  const auto message = [&](const QString& text, const char* name) {
    message_->setObjectName(QString::fromLatin1(name));
    message_->setText(text);
    message_->show();
    Q_EMIT listingChanged();
  };
  message_->hide();
  message_->setObjectName(QString());
  const AppLocalizations& l = AppLocalizations::of(this);
  // The order matters: an error outranks everything, even entries kept from an earlier read. Then
  // comes a read not yet answered, then one that found nothing.
  if (error_) return message(*error_, "filesError");
  if (!listed_ && !shown_) return message(QStringLiteral("…"), "filesProgress");
  if (!shown_) return message(l.noElements(), "filesEmpty");
  // The location names a document. There is nothing to list, so both the items and the message
  // stay away.
  if (!shown_->isDirectory()) {
    Q_EMIT listingChanged();
    return;
  }
  const QuilletSettings& current = settings();
  const QString search = search_ ? search_->text() : QString();
  // Pointers are sorted, not the entries: GCC's warnings misread moves of
  // the entries' variant. Each entry's key is read once.
  const SortBy sortBy = sortBy_;
  const SortOrder sortOrder = sortOrder_;
  std::vector<std::pair<FileEntrySortKey, const FileEntry*>> order;
  for (const FileEntry& entry : shown_->asDirectory()->assets()) {
    if (matchesFileSearch(entry, search)) order.emplace_back(fileEntrySortKey(entry, sortBy, current), &entry);
  }
  // Entries that compare equal keep the order the store gave them, so they do not change places
  // from one redraw to the next.
  std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    return compareFileEntrySortKeys(a.first, b.first, sortBy, sortOrder) < 0;
  });
  // The pointers in order lead into shown_, which stays untouched until the copies are made. From
  // then on the items depend on this vector and not on shown_.
  auto entries = std::make_shared<std::vector<FileEntry>>();
  entries->reserve(order.size());
  for (const auto& [key, entry] : order) entries->push_back(*entry);
  if (entries->empty()) return message(l.noElements(), "filesEmpty");
  entries_ = entries;
  // Remembered so that resizeEvent can tell when the rows have to be built for another width
  // class.
  rowWidth_ = fileRowWidthFor(listing_->width());
  // The factory is kept and called as items come into view, so scrolling reaches buildItem long
  // after this function has returned.
  items_->setItems(entries_->size(), gridMode(),
                   [this](std::size_t index, QWidget* parent) -> QWidget* { return buildItem(index, parent); });
  Q_EMIT listingChanged();
}

// Makes the widget for one index of entries_. An index past the end, or a call while no entries
// are set, gives null.
FileEntityItem* FilesView::buildItem(std::size_t index, QWidget* parent) {
  if (!entries_ || index >= entries_->size()) return nullptr;
  const FileEntry& entry = (*entries_)[index];
  const QString path = entry.location().path();
  // selected has three states: none while nothing is selected, which leaves the item outside
  // selection mode, and true or false once at least one entry is selected.
  FileEntityOptions itemOptions{
      // "/a.qlet" from the listing and "a.qlet" from an opened entry are one file.
      .isActive =
          !options_.activePath.isEmpty() && listingRelativePath(path) == listingRelativePath(options_.activePath),
      .gridView = gridMode(),
      .selected = selection_.isEmpty() ? std::nullopt : std::optional<bool>(selection_.contains(path)),
      .popoverAbove = options_.popoverAbove,
      .collapsed = options_.compact,
      .width = rowWidth_,
      .displays = loader_};
  FileEntityActions actions;
  // The entry is captured by value. Opening a folder ends in showListing, which drops entries_
  // while this handler is still running, so a reference into it would dangle.
  actions.tap = [this, entry] { openEntry(entry); };
  actions.reload = [this] { reloadFileSystem(); };
  // A tap previews the document when a preview handler is set, so a separate way to open it is
  // offered only then and only if the view can open it.
  if (options_.onPreviewDocument && options_.onOpenDocument)
    actions.open = [this, location = entry.location()] { options_.onOpenDocument(location); };
  actions.selectChanged = [this, path](bool on) { setSelected(path, on); };
  // Reports what became of the entry at this location: a replacement after a rename, for instance,
  // or none when it is gone.
  actions.changed = [this, location = entry.location()](const std::optional<FileEntry>& replacement) {
    updateAsset(location, replacement);
  };
  // Only folders accept drops. The dropped path is moved under this folder, given without its
  // leading slash as moveInto expects.
  if (entry.isDirectory()) {
    const QString folder = listingRelativePath(path);
    actions.dropped = [this, folder](const QString& dropped) {
      runFileAction(QStringLiteral("move"), moveInto(dropped, folder), environment_.context.messages, this);
    };
  }
  return new FileEntityItem(entry, environment_.context, itemOptions, std::move(actions), parent);
}

// Covers just the widgets that exist now, around the visible part; entries gives everything that
// passed the search.
QList<FileEntityItem*> FilesView::items() const {
  QList<FileEntityItem*> found;
  for (QWidget* widget : items_->liveItems()) {
    if (auto* item = qobject_cast<FileEntityItem*>(widget)) found.push_back(item);
  }
  return found;
}

std::vector<FileEntry> FilesView::entries() const { return entries_ ? *entries_ : std::vector<FileEntry>{}; }

// Adds or removes one path and rebuilds the items only when needed.
void FilesView::setSelected(const QString& path, bool selected) {
  // Remembers whether selection mode was off. Picking the first entry or dropping the last flips
  // it and rebuilds the items; in rows, going from one selected entry to two only updates the
  // bars.
  const bool before = selection_.isEmpty();
  if (selected) {
    selection_.insert(path);
  } else {
    selection_.remove(path);
  }
  updateBars();
  // Checkboxes come and go with selection mode, and the selected are emphasised.
  if (before != selection_.isEmpty() || gridMode()) showListing();
}

// Runs over shown_ and not entries_, so entries hidden by the search take part as well. Inverting
// a complete selection leaves it empty and ends selection mode.
void FilesView::invertSelection() {
  if (!shown_ || !shown_->isDirectory()) return;
  QSet<QString> inverted;
  for (const FileEntry& entry : shown_->asDirectory()->assets()) {
    if (!selection_.contains(entry.location().path())) inverted.insert(entry.location().path());
  }
  selection_ = inverted;
  showListing();
}

// Applies one known change without reading the folder again. No replacement means removal, a
// replacement at another location a rename, and a location not yet listed an addition. Changes
// outside the shown folder or on another connection are ignored.
void FilesView::updateAsset(const AssetLocation& location, const std::optional<FileEntry>& replacement) {
  if (!shown_ || !shown_->isDirectory()) return;
  const FileSystemDirectory<NoteFile>& folder = *shown_->asDirectory();
  // An action may finish after the view has switched connections, and the same path may exist on
  // both.
  if (folder.location().remote() != location.remote()) return;
  try {
    if (GeneralFileSystem::normalizePath(folder.location().path()) !=
        GeneralFileSystem::normalizePath(parentFolderPath(GeneralFileSystem::normalizePath(location.path())))) {
      return;
    }
  } catch (...) {
    return;
  }
  // An older read still under way must not undo the change.
  ++generation_;
  // Rebuilds the list without the entry at the old location, so a replacement at the same location
  // does not appear twice.
  std::vector<FileEntry> entries;
  for (const FileEntry& entry : folder.assets()) {
    if (!(entry.location() == location)) entries.push_back(entry);
  }
  // A listing read after the change already holds the replacement.
  const bool listed = replacement && std::any_of(entries.begin(), entries.end(), [&](const FileEntry& entry) {
                        return entry.location() == replacement->location();
                      });
  // Appended at the end whatever its name, because showListing sorts before anything is drawn.
  if (replacement && !listed) entries.push_back(*replacement);
  // The selection follows a rename: if the old path was selected, it is taken out and the new one
  // put in. A removed entry just leaves the selection.
  if (selection_.remove(location.path()) && replacement) selection_.insert(replacement->location().path());
  // folder refers into shown_ itself, so the new entry has to be built completely before the
  // assignment replaces the old one.
  shown_ = FileEntry(folder.withAssets(List<FileEntry>(std::move(entries))));
  // Raising the generation above discards the pending read that would have set this.
  listed_ = true;
  showListing();
}

// Folders are entered within the view. A document goes to the first of these that is there: the
// preview handler, the open handler, the navigator. With none of them nothing happens.
void FilesView::openEntry(const FileEntry& entry) {
  if (entry.isDirectory()) {
    setLocation(entry.location().path());
    return;
  }
  if (options_.onPreviewDocument) {
    options_.onPreviewDocument(entry.location());
  } else if (options_.onOpenDocument) {
    options_.onOpenDocument(entry.location());
  } else if (environment_.navigator) {
    openFile(*environment_.navigator, false, entry.location());
  }
}

// Looks up the default template and leaves the rest to createNoteFrom. A failed lookup leaves
// chosen empty, which selects the built-in template there.
QCoro::Task<> FilesView::createNote(bool textBased) {
  QPointer<FilesView> self(this);
  if (!environment_.context.fileSystem) co_return;
  std::shared_ptr<QuilletFileSystem::NoteDataSystem> templates = environment_.context.fileSystem->buildTemplateSystem();
  std::optional<NoteData> chosen;
  try {
    auto initializing = templates->initialize();
    co_await initializing;
    auto reading = templates->getDefaultFile(settings().defaultTemplate());
    chosen = co_await reading;
  } catch (...) {
    // Without a readable template the built-in one serves.
  }
  if (!self) co_return;
  auto creating = createNoteFrom(std::move(chosen), textBased);
  co_await creating;
}

// Asks for a name, builds the document and stores it. Store, folder and connection are fixed
// before the dialog opens, so the note lands where it was begun even if the user browses on
// meanwhile.
QCoro::Task<> FilesView::createNoteFrom(std::optional<NoteData> chosen, bool textBased) {
  QPointer<FilesView> self(this);
  std::shared_ptr<QuilletFileSystem::DocumentSystem> store = documents();
  if (!store || !environment_.context.fileSystem) co_return;
  const QString folder = location();
  const std::optional<ExternalStorage> remote = remote_;
  const NoteData base = chosen ? *chosen : DocumentDefaults::createTemplate();
  auto* dialog = new NameDialog(window(), fileNameDialogOptions(AppLocalizations::of(this).newNote()));
  dialog->setObjectName(QStringLiteral("newNoteDialog"));
  auto asking = runDialogReading(dialog, [](NameDialog& d) { return d.text(); });
  const std::optional<QString> name = co_await asking;
  // No name means the dialog was cancelled, and nothing has been written yet.
  if (!self || !name) co_return;
  const NoteData document = createDocument(base, *name);
  // The content's form and the suffix chosen below hang on the same flag and have to stay in step:
  // text goes with ".tqlet", the other form with ".qlet".
  const QByteArray bytes = textBased ? exportAsTextBytes(document) : document.exportAsBytes();
  const NoteFile file = addConnectionPasswordToNoteFile(remote, NoteFile(bytes));
  auto creating = store->createFileWithName(
      file, *name,
      FileNameOptions{.directory = folder, .suffix = textBased ? QStringLiteral(".tqlet") : QStringLiteral(".qlet")});
  const FileSystemFile<NoteFile> created = co_await creating;
  if (environment_.context.settings) {
    // A new note starts with automatic thumbnails on.
    auto seeding = seedNewDocumentState(*environment_.context.fileSystem, remote, created.location());
    co_await seeding;
  }
  if (!self) co_return;
  // Uses the location the store reports and not the typed name. If the user has moved to another
  // folder in the meantime, updateAsset ignores the call.
  updateAsset(created.location(), FileEntry(created));
}

// Follows the same pattern as a new note: the target folder is fixed first, the dialog may cancel,
// and the result enters the listing without a new read.
QCoro::Task<> FilesView::createFolder() {
  QPointer<FilesView> self(this);
  std::shared_ptr<QuilletFileSystem::DocumentSystem> store = documents();
  if (!store) co_return;
  const QString folder = location();
  auto* dialog = new NameDialog(window(), fileNameDialogOptions(AppLocalizations::of(this).newFolder()));
  dialog->setObjectName(QStringLiteral("newFolderDialog"));
  auto asking = runDialogReading(dialog, [](NameDialog& d) { return d.text(); });
  const std::optional<QString> name = co_await asking;
  if (!self || !name) co_return;
  // At the root the folder is empty and "x" gives "/x"; inside "a" it gives "a/x".
  auto creating = store->createDirectory(folder + QLatin1Char('/') + *name);
  const FileSystemDirectory<NoteFile> created = co_await creating;
  if (!self) co_return;
  updateAsset(created.location(), FileEntry(created));
}

// Picks files, reads the default template as the base document and passes both to the importer.
// Cancelling the picker gives an empty list and ends it.
QCoro::Task<> FilesView::importFiles() {
  QPointer<FilesView> self(this);
  std::shared_ptr<QuilletFileSystem::DocumentSystem> store = documents();
  if (!store || !environment_.context.fileSystem) co_return;
  UserMessages* messages = environment_.context.messages;
  // Captures the message service by pointer and not the view, so it does not depend on the view
  // still being there. Without a service the text is dropped.
  const auto tell = [messages](const QString& text) {
    if (messages) messages->show(UserMessage{.text = text, .duration = kReadingDuration});
  };
  const QStringList extensions = importExtensions(allImportTypes());
  auto picking = pickImportFilesAsync(this,
                                      FilePickRequest{.title = AppLocalizations::of(this).import(),
                                                      .nameFilters = {importNameFilter(extensions)},
                                                      .multiple = true},
                                      tell);
  std::vector<PickedFile> files = co_await picking;
  if (!self || files.empty()) co_return;
  std::optional<NoteData> base;
  try {
    std::shared_ptr<QuilletFileSystem::NoteDataSystem> templates =
        environment_.context.fileSystem->buildTemplateSystem();
    auto initializing = templates->initialize();
    co_await initializing;
    auto reading = templates->getDefaultFile(settings().defaultTemplate());
    base = co_await reading;
  } catch (...) {
    // The built-in document serves.
  }
  if (!self) co_return;
  // Counted now, because files is moved into the import below.
  const std::size_t picked = files.size();
  ImportContext context{.settings = environment_.context.settings,
                        .fileSystem = environment_.context.fileSystem,
                        .dialogs = std::make_shared<WidgetImportDialogs>(this, tell),
                        .windowSize = {}};
  auto importing = importPickedFiles(store, std::move(files), context, remote_, location(), std::move(base));
  const PickedImportOutcome outcome = co_await importing;
  if (!self) co_return;
  // An import may store several files, so the folder is read again instead of adding them one by
  // one.
  reloadFileSystem();
  // One file is opened; several are only listed.
  if (picked == 1 && outcome.stored.size() == 1) openEntry(outcome.stored.front());
}

// Asks for the session's address and pushes the connect route. Cancelling, or a view without a
// navigator, ends it there.
QCoro::Task<> FilesView::connectCollaboration() {
  QPointer<FilesView> self(this);
  auto asking = showConnectCollaborationDialog(window(), environment_.context.settings);
  const std::optional<ConnectRequest> request = co_await asking;
  if (!self || !request || !environment_.navigator) co_return;
  CollaborationJoin join{.url = request->address};
  // The join keeps its default settings unless the dialog returned some.
  if (request->settings) join.settings = *request->settings;
  environment_.navigator->push(QStringLiteral("/connect"), std::move(join));
}

// Leaves the deleting to deleteEntities and removes from the listing just the paths reported as
// deleted.
QCoro::Task<> FilesView::deleteSelection() {
  QPointer<FilesView> self(this);
  QStringList paths(selection_.begin(), selection_.end());
  // A QSet has no fixed order; sorting makes the order of the paths the same each time.
  paths.sort();
  const QString remote = listingConnectionId(remote_);
  // The callback captures the connection's identifier from the start. If the view shows another
  // connection by then, updateAsset sees the difference and leaves that listing alone.
  auto deleting = deleteEntities(selectionBar_, {documents(), environment_.context.fileSystem, remote}, paths,
                                 environment_.context.messages, [self, remote](const QStringList& deleted) {
                                   if (!self) return;
                                   for (const QString& path : deleted) {
                                     self->updateAsset(AssetLocation({.remote = remote, .path = path}), std::nullopt);
                                   }
                                 });
  co_await deleting;
}

// Opens the move dialog for the selected entries. The dialog does the moving and returns the new
// locations, or none when cancelled.
QCoro::Task<> FilesView::moveSelection() {
  QPointer<FilesView> self(this);
  if (!environment_.context.fileSystem || selection_.isEmpty()) co_return;
  QStringList paths(selection_.begin(), selection_.end());
  paths.sort();
  std::vector<AssetLocation> items;
  for (const QString& path : paths) items.push_back(AssetLocation({.remote = listingConnectionId(remote_), .path = path}));
  auto asking = FileSystemAssetMoveDialog::ask(window(), items, documents(), *environment_.context.fileSystem,
                                               environment_.context.messages);
  const auto moved = co_await asking;
  // The reload keeps the selection at first; readListing then drops the paths that are no longer
  // in the folder.
  if (self && moved) reloadFileSystem();
}

// Packs the selected entries into one archive in memory and then hands it to the export.
QCoro::Task<> FilesView::exportSelection() {
  QPointer<FilesView> self(this);
  const QStringList paths(selection_.begin(), selection_.end());
  auto zipping = exportEntriesZip(documents(), paths);
  const std::optional<QByteArray> zip = co_await zipping;
  // Nothing could be read: nothing to hand over.
  if (!self || !zip) co_return;
  auto exporting = exportZip(window(), *zip);
  co_await exporting;
}

// Moves one dropped entry into a folder of the same connection and then updates what refers to it.
// The strings are taken by value because they have to last across the waits.
QCoro::Task<> FilesView::moveInto(QString path, QString folder) {
  QPointer<FilesView> self(this);
  std::shared_ptr<QuilletFileSystem::DocumentSystem> store = documents();
  QuilletFileSystem* fileSystem = environment_.context.fileSystem;
  if (!store || !fileSystem) co_return;
  // Level 0 without data is enough: it shows whether the entry still exists and whether it is a
  // folder.
  auto reading = store->getAsset(path, FetchOptions{.listLevel = 0, .readData = false});
  const std::optional<FileEntry> entry = co_await reading;
  if (!entry) co_return;
  // "/a/x.qlet" dropped on "b" becomes "b/x.qlet"; dropped on the root, whose folder is empty, it
  // becomes "x.qlet".
  const QString target = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + baseNameOfPath(path);
  // Dropping an entry into the folder it already lies in changes nothing, so the store is not
  // asked to move it onto itself.
  if (GeneralFileSystem::normalizePath(target) == GeneralFileSystem::normalizePath(path)) co_return;
  // Folder "a" dropped on "a/b" would become "a/b/a", inside itself. The user gets a message and
  // nothing is moved.
  if (entry->isDirectory() && isSameOrInside(path, target)) {
    if (self && environment_.context.messages) {
      environment_.context.messages->show(UserMessage{.text = AppLocalizations::of(this).cannotMoveIntoItself()});
    }
    co_return;
  }
  auto moving = store->moveAsset(path, target);
  co_await moving;
  const QString remote = listingConnectionId(remote_);
  // Comes after the move, so a move that throws leaves the references pointing at the old
  // location, where the entry still is.
  auto updating = moveDocumentReferences(
      *fileSystem, AssetLocation({.remote = remote, .path = path}),
      AssetLocation({.remote = remote, .path = GeneralFileSystem::normalizePath(target)}), entry->isDirectory());
  co_await updating;
  if (self) reloadFileSystem();
}

// Watches the up button for dragged entries. At the root the button is disabled and its events
// pass through untouched.
bool FilesView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == up_ && up_->isEnabled()) {
    if (event->type() == QEvent::DragEnter) {
      auto* drag = static_cast<QDragEnterEvent*>(event);
      // Only drags carrying the entries' own format are accepted; others, such as files from the
      // desktop, are swallowed here without being accepted.
      if (drag->mimeData()->hasFormat(QString::fromLatin1(kFileEntryMimeType))) drag->acceptProposedAction();
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      const QString path = QString::fromUtf8(drop->mimeData()->data(QString::fromLatin1(kFileEntryMimeType)));
      drop->acceptProposedAction();
      // Worked out now and captured, because the location may have changed by the time the move
      // runs.
      const QString parent = parentFolderPath(location());
      if (!path.isEmpty()) {
        // The move starts from the event loop, after the drop has been handled. With this as the
        // context the call is dropped if the view is destroyed first.
        QTimer::singleShot(0, this, [this, path, parent] {
          runFileAction(QStringLiteral("move"), moveInto(path, parent), environment_.context.messages, this);
        });
      }
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The first showing needs no reload, since the constructor has already started a read.
void FilesView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Back from a document: its changes and the history show.
  if (shownOnce_) reloadFileSystem();
  shownOnce_ = true;
}

void FilesView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The same threshold as in updateBars, repeated here because a resize alone does not lead there.
  if (refresh_) refresh_->setVisible(width() > kFilesWideWidth);
  // Rows arrange themselves by their width class; the listing places cards itself.
  if (!gridMode() && entries_ && fileRowWidthFor(listing_->width()) != rowWidth_) showListing();
}

}  // namespace quillet
