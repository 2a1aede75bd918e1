/*
 * Shows the overall sync state on a button and opens a dialog with the details, the sync actions
 * and the choices for conflicts. Both follow the sync service's overview stream: the button
 * redraws itself, while the dialog's content runs rebuild(), which refills the connection box,
 * moves a second subscription to the selected connection's state and calls showFiles(). A new
 * state of that connection or a change of filter runs showFiles() alone. The list is built anew on
 * each pass, so selected_ and onlyUnsynced_ carry what must outlast it.
 */
#include <application/views/sync/sync_button.h>

#include <application/api/messages/user_messages.h>
#include <application/api/open/help_links.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/enum_visualizers.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/services/sync_service.h>
#include <application/views/files/file_action.h>
#include <application/views/navigation/page_navigator.h>
#include <material_vireo/dialogs/responsive_dialog.h>
#include <material_vireo/widgets/header.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>

namespace quillet {

namespace {

constexpr int kSyncButtonIcon = 20;
// The order here is the order of the groups in the dialog's list. A kind left out would be neither
// listed nor counted in the totals.
constexpr SyncFileSystemType kSyncKinds[] = {SyncFileSystemType::documents, SyncFileSystemType::documentStates,
                                             SyncFileSystemType::templates, SyncFileSystemType::packs};

// An empty status means that the service has not sent an overview yet and reads as loading.
QString syncStatusName(const std::optional<SyncStatus>& status, const QObject* context) {
  const AppLocalizations& l = AppLocalizations::of(context);
  if (!status) return l.loading();
  switch (*status) {
    case SyncStatus::syncing: return l.syncing();
    case SyncStatus::synced: return l.synced();
    case SyncStatus::error: return l.error();
    case SyncStatus::conflict: return l.conflict();
  }
  return QString();
}

// Error and conflict share one icon. Syncing and a missing status both fall through to the plain
// sync icon, which ignores coloured; a caller that must tell those two apart has to test for
// syncing itself, as SyncButton::refresh() does.
QIcon syncStatusIcon(const std::optional<SyncStatus>& status, const QWidget* context, bool coloured = true) {
  const ColorScheme& scheme = VireoTheme::of(context).scheme;
  if (status == SyncStatus::synced) {
    return iconOf(fileSyncStatusIcon(FileSyncStatus::synced), coloured ? scheme.primary : scheme.onSurface,
                  kSyncButtonIcon, QStringLiteral("S"));
  }
  if (status == SyncStatus::error || status == SyncStatus::conflict) {
    return iconOf(fileSyncStatusIcon(FileSyncStatus::conflict), coloured ? scheme.error : scheme.onSurface,
                  kSyncButtonIcon, QStringLiteral("!"));
  }
  return iconOf(iconGlyph("storage.sync"), scheme.onSurface, kSyncButtonIcon, QStringLiteral("S"));
}

QString kindLabel(SyncFileSystemType kind, const QObject* context) {
  const AppLocalizations& l = AppLocalizations::of(context);
  switch (kind) {
    case SyncFileSystemType::documents: return l.document();
    case SyncFileSystemType::documentStates: return l.documentStates();
    case SyncFileSystemType::templates: return l.templates();
    case SyncFileSystemType::packs: return l.packs();
  }
  return QString();
}

// A time as the file list shows it.
QString shownTime(const std::optional<QDateTime>& time) {
  // A missing time and an invalid one both read "?", so a conflict's line can name two sides even
  // when one has no time.
  return time && time->isValid() ? QLocale().toString(time->toLocalTime(), QLocale::ShortFormat) : QStringLiteral("?");
}

// A path as the user knows it: documents and folders by their place below
// the connection's documents folder, templates and packs by their name.
QString shownPath(const SyncFile& file) {
  // "/notes" becomes "notes", or "notes/" for a directory. The root ends up as "/" whether it came
  // as "/" or as an empty path, and the last test keeps it from getting a second slash.
  QString path = file.path().startsWith(u'/') ? file.path().mid(1) : file.path();
  if (path.isEmpty()) path = QStringLiteral("/");
  if (file.isDirectory() && !path.endsWith(u'/')) path += u'/';
  return path;
}

// Empty segments are skipped, so "/a/b/" gives "b" and not an empty name.
QString lastSegment(const QString& path) { return path.section(u'/', -1, -1, QString::SectionSkipEmpty); }

}  // namespace

// A null overview stands for the time before the first value and gives the loading name with a
// count of 0.
QString syncButtonTooltip(const SyncOverview* overview, const QObject* context) {
  const std::optional<SyncStatus> status = overview ? std::optional<SyncStatus>(overview->status) : std::nullopt;
  return syncStatusName(status, context) + QStringLiteral(" · ") +
         QString::number(overview ? overview->cachedFiles : 0) + QLatin1Char(' ') +
         AppLocalizations::of(context).caches();
}

SyncButton::SyncButton(SyncService& sync, QString connection, PageNavigator* navigator, UserMessages* messages,
                       QWidget* parent)
    : QToolButton(parent), sync_(sync), connection_(std::move(connection)), navigator_(navigator), messages_(messages) {
  setObjectName(QStringLiteral("syncButton"));
  setAutoRaise(true);
  setIconSize(QSize(kSyncButtonIcon, kSyncButtonIcon));
  // The stream replays its latest value at once.
  subscription_ = sync_.overviewStream().listen([this](const SyncOverview&) { refresh(); });
  connect(this, &QToolButton::clicked, this, [this] { openDialog(); });
  // Needed for the time before the service has an overview to replay: the button then shows its
  // loading state.
  refresh();
}

// The listener captures this, so it must not outlive the button.
SyncButton::~SyncButton() { subscription_.cancel(); }

void SyncButton::refresh() {
  const std::optional<SyncOverview>& overview = sync_.overviewStream().latest();
  const std::optional<SyncStatus> status = overview ? std::optional<SyncStatus>(overview->status) : std::nullopt;
  if (status == SyncStatus::syncing) {
    setIcon(iconOf(fileSyncStatusIcon(std::nullopt), VireoTheme::of(this).scheme.onSurface, kSyncButtonIcon,
                   QStringLiteral("…")));
  } else {
    setIcon(syncStatusIcon(status, this));
  }
  setToolTip(syncButtonTooltip(overview ? &*overview : nullptr, this));
  // The number beside the icon counts the unsynced files. At 0 the text is empty and the style
  // changes to icon only, so no room is kept for it.
  badge_ = overview ? overview->unsyncedFiles : 0;
  setText(badge_ > 0 ? QString::number(badge_) : QString());
  setToolButtonStyle(badge_ > 0 ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
}

// The header and action buttons are made before the dialog because its options take them. They are
// connected afterwards, with the dialog as context, so that the handlers go when it does.
void SyncButton::openDialog() {
  const AppLocalizations& l = AppLocalizations::of(this);
  // The builder may run again when the dialog changes its form.
  auto content = std::make_shared<QPointer<SyncDialogContent>>();
  auto* close = new QPushButton(VireoLocalizations::of(this).close());
  close->setObjectName(QStringLiteral("syncDialogClose"));
  auto* help = new QToolButton;
  help->setText(QStringLiteral("?"));
  help->setToolTip(l.help());
  help->setAutoRaise(true);
  auto* settings = new QToolButton;
  settings->setObjectName(QStringLiteral("syncDialogSettings"));
  settings->setIcon(iconOf(iconGlyph("storage.dav"), VireoTheme::of(this).scheme.onSurface, 20, QStringLiteral("S")));
  settings->setToolTip(l.settings());
  settings->setAutoRaise(true);
  auto* dialog = new ResponsiveAlertDialog(
      window(), 600,
      AlertOptions{.title = syncStatusName(sync_.overviewStream().latest()
                                               ? std::optional<SyncStatus>(sync_.overviewStream().latest()->status)
                                               : std::nullopt,
                                           this),
                   .headerActions = {help, settings},
                   .actions = {close},
                   .constraints = QSize(840, 1600)},
      [this, content](bool) {
        *content = new SyncDialogContent(sync_, connection_, messages_);
        return content->data();
      });
  dialog->setObjectName(QStringLiteral("syncDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
  connect(help, &QToolButton::clicked, dialog,
          [dialog] { openHelp(dialog, {QStringLiteral("storage")}, QStringLiteral("offline")); });
  // Checked once, at opening: without content or a selected connection there are no settings to go
  // to. The handler checks the identifier again at the press.
  settings->setEnabled(*content && !(*content)->selected().isEmpty());
  // Copied into a local so that the handler captures the pointer itself and does not reach through
  // this button.
  PageNavigator* navigator = navigator_;
  connect(settings, &QToolButton::clicked, dialog, [dialog, content, navigator] {
    // The selection is read before reject(), since the closing dialog takes its content with it.
    const QString id = *content ? (*content)->selected() : QString();
    dialog->reject();
    if (navigator && !id.isEmpty()) {
      // The identifier is percent-encoded to stay one segment of the route: "a/b" becomes "a%2Fb"
      // and adds no further level.
      navigator->push(QStringLiteral("/settings/connections/") + QString::fromUtf8(QUrl::toPercentEncoding(id)), {});
    }
  });
  // open() returns at once and does not wait for an answer, which is why the dialog lives on the
  // heap and deletes itself on closing.
  dialog->open();
}

SyncDialogContent::SyncDialogContent(SyncService& sync, QString connection, UserMessages* messages, QWidget* parent)
    : QWidget(parent), sync_(sync), selected_(std::move(connection)), messages_(messages) {
  setObjectName(QStringLiteral("syncDialogContent"));
  const AppLocalizations& l = AppLocalizations::of(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* top = new QHBoxLayout;
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("syncDialogStatus"));
  top->addWidget(status_, 1);
  syncThis_ = new QPushButton(this);
  syncThis_->setObjectName(QStringLiteral("syncThisConnection"));
  syncThis_->setIcon(iconOf(iconGlyph("storage.sync"), VireoTheme::of(this).scheme.onSurface, 20, QStringLiteral("S")));
  connect(syncThis_, &QPushButton::clicked, this, [this] {
    // Looked up at the press and not captured when the button was made, so it is the connection
    // selected at that moment.
    if (std::shared_ptr<RemoteSync> remote = current()) {
      runFileAction(
          QStringLiteral("sync"),
          [](std::shared_ptr<RemoteSync> remote) -> QCoro::Task<> {
            auto syncing = remote->sync();
            co_await syncing;
          }(remote),
          messages_, this);
    }
  });
  top->addWidget(syncThis_);
  syncAll_ = new QPushButton(this);
  syncAll_->setObjectName(QStringLiteral("syncAllConnections"));
  syncAll_->setToolTip(l.connections());
  connect(syncAll_, &QPushButton::clicked, this,
          [this] { runFileAction(QStringLiteral("sync all"), sync_.sync(), messages_, this); });
  top->addWidget(syncAll_);
  column->addLayout(top);
  connections_ = new QComboBox(this);
  connections_->setObjectName(QStringLiteral("syncDialogConnections"));
  connections_->setToolTip(l.connections());
  // activated is sent for a user's choice only. rebuild() clears and refills the box, and with a
  // signal for every index change it would call select() and so itself again.
  connect(connections_, &QComboBox::activated, this,
          [this](int index) { select(connections_->itemData(index).toString()); });
  column->addWidget(connections_);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("syncDialogSummary"));
  summary_->setWordWrap(true);
  // Connection labels and error texts are shown letter for letter; by default a label would read
  // something like "<b>" as markup.
  summary_->setTextFormat(Qt::PlainText);
  column->addWidget(summary_);
  auto* filter = new QHBoxLayout;
  filter->addWidget(new QLabel(l.files(), this), 1);
  all_ = new QToolButton(this);
  all_->setObjectName(QStringLiteral("syncFilterAll"));
  all_->setCheckable(true);
  all_->setToolTip(l.files());
  connect(all_, &QToolButton::clicked, this, [this] { setOnlyUnsynced(false); });
  filter->addWidget(all_);
  unsynced_ = new QToolButton(this);
  unsynced_->setObjectName(QStringLiteral("syncFilterUnsynced"));
  unsynced_->setCheckable(true);
  unsynced_->setToolTip(l.notSynced());
  connect(unsynced_, &QToolButton::clicked, this, [this] { setOnlyUnsynced(true); });
  filter->addWidget(unsynced_);
  column->addLayout(filter);
  files_ = new QListWidget(this);
  files_->setObjectName(QStringLiteral("syncDialogFiles"));
  files_->setMinimumHeight(240);
  // Wide enough for a conflict's three choices side by side, and long lines
  // wrapped: a row wider than the list would push the choices out of sight.
  files_->setMinimumWidth(520);
  files_->setWordWrap(true);
  files_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  files_->setResizeMode(QListView::Adjust);
  column->addWidget(files_, 1);
  // This has to follow the creation of the widgets: the stream replays its latest value at once,
  // and rebuild() writes to nearly all of them. The call after it fills the dialog when there is
  // no value yet.
  overview_ = sync_.overviewStream().listen([this](const SyncOverview&) { rebuild(); });
  rebuild();
}

// Both listeners capture this and write to the child widgets, so they are cancelled before
// anything is destroyed.
SyncDialogContent::~SyncDialogContent() {
  overview_.cancel();
  state_.cancel();
}

// Null when no sync has the selected identifier, for instance after its connection was removed or
// when there are no syncs at all.
std::shared_ptr<RemoteSync> SyncDialogContent::current() const {
  for (const std::shared_ptr<RemoteSync>& remote : sync_.syncs()) {
    if (remote->identifier() == selected_) return remote;
  }
  return nullptr;
}

// A full rebuild() and not just showFiles(), because the state subscription and the button for
// this connection have to move to the new selection too.
void SyncDialogContent::select(const QString& identifier) {
  selected_ = identifier;
  rebuild();
}

// The filter changes neither the connection nor the subscriptions, so redrawing the list is
// enough; showFiles() also sets the checks of both filter buttons.
void SyncDialogContent::setOnlyUnsynced(bool only) {
  onlyUnsynced_ = only;
  showFiles();
}

void SyncDialogContent::rebuild() {
  const AppLocalizations& l = AppLocalizations::of(this);
  const std::vector<std::shared_ptr<RemoteSync>>& syncs = sync_.syncs();
  // A connection that went: the first one left.
  if (!syncs.empty() && !current()) selected_ = syncs.front()->identifier();
  connections_->clear();
  for (const std::shared_ptr<RemoteSync>& remote : syncs) {
    connections_->addItem(remote->connection().label(), remote->identifier());
  }
  // Refilling the box lost its current entry, so it is set again from selected_. findData() gives
  // -1 for an identifier that is not there, which max() turns into 0, the first entry.
  connections_->setCurrentIndex(std::max(0, connections_->findData(selected_)));
  connections_->setVisible(!syncs.empty());
  const std::optional<SyncOverview>& overview = sync_.overviewStream().latest();
  const std::optional<SyncStatus> status = overview ? std::optional<SyncStatus>(overview->status) : std::nullopt;
  // The dialog's title is the overall status, as it is now.
  if (auto* dialog = qobject_cast<QDialog*>(window()); dialog && static_cast<QWidget*>(dialog) != this) {
    dialog->setWindowTitle(syncStatusName(status, this));
    // The header has a label of its own beside the window title, so both are set or they would
    // show different states.
    if (auto* header = dialog->findChild<Header*>()) header->titleLabel()->setText(syncStatusName(status, this));
  }
  status_->setText(syncStatusName(status, this) + QStringLiteral(" · ") +
                   QString::number(overview ? overview->cachedFiles : 0) + QLatin1Char(' ') + l.caches() +
                   QStringLiteral(" · ") + QString::number(overview ? overview->unsyncedFiles : 0) + QLatin1Char(' ') +
                   l.notSynced());
  // Before the first overview the status is empty and so differs from syncing: the button is
  // enabled as soon as there is a connection.
  syncAll_->setEnabled(status != SyncStatus::syncing && !syncs.empty());
  syncAll_->setIcon(syncStatusIcon(status, this, false));
  // The listener of the connection shown before goes first, so that its changes no longer redraw a
  // list that belongs to another. Without a current connection none takes its place.
  state_.cancel();
  if (std::shared_ptr<RemoteSync> remote = current()) {
    syncThis_->setEnabled(remote->status() != SyncStatus::syncing);
    syncThis_->setToolTip(syncStatusName(remote->status(), this));
    state_ = remote->stateStream().listen([this](const RemoteSyncState&) { showFiles(); });
  } else {
    syncThis_->setEnabled(false);
  }
  // Called in either case: without a connection it empties the list and resets the counts.
  showFiles();
}

// Appends a row of buttons at the end of the list, so it must be called right after the item it
// belongs to was added. One press applies the same choice to all the paths: a single one for a
// file, every conflicted one for the stored views.
void SyncDialogContent::addResolutions(const std::shared_ptr<RemoteSync>& remote, SyncFileSystemType kind,
                                       QStringList paths, bool offerBoth) {
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* row = new QWidget;
  auto* buttons = new QHBoxLayout(row);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addStretch(1);
  struct Choice {
    ConflictResolution resolution;
    QString label;
    QString description;
    const char* name;
  };
  // Which is which, said on the button: this device's, the server's, and
  // both, with the name the copy of this device's will have.
  const QString copy = lastSegment(RemoteFileSystem::conflictPath(
      paths.value(0), QDateTime::currentDateTime(), RemoteFileSystem::deviceName()));
  std::vector<Choice> choices = {
      {ConflictResolution::keepLocal, l.keepThisDevice(), l.keepThisDeviceDescription(), "keepThisDevice"},
      {ConflictResolution::keepRemote, l.keepServer(), l.keepServerDescription(), "keepServer"}};
  if (offerBoth) {
    choices.push_back({ConflictResolution::keepBoth, l.keepBoth(), l.keepBothDescription(copy), "keepBoth"});
  }
  for (const Choice& choice : choices) {
    auto* button = new QPushButton(choice.label, row);
    button->setObjectName(QLatin1String(choice.name));
    button->setProperty("vireoVariant", QStringLiteral("text"));
    button->setToolTip(choice.description);
    const ConflictResolution resolution = choice.resolution;
    // Everything is captured by value because a new state can rebuild the list, and with it this
    // button, while the conflict is still being resolved. The content may be closed by then as
    // well, hence the QPointer handed to the coroutine.
    connect(button, &QPushButton::clicked, this, [this, remote, kind, paths, resolution] {
      runFileAction(
          QStringLiteral("resolve conflict"),
          [](QPointer<SyncDialogContent> self, std::shared_ptr<RemoteSync> remote, SyncFileSystemType kind,
             QStringList paths, ConflictResolution resolution, UserMessages* messages) -> QCoro::Task<> {
            // The paths are resolved one after the other, and a failure with an error text ends
            // the loop by throwing. If the second of three fails that way, the first stays
            // resolved and the third is not tried.
            for (const QString& path : paths) {
              auto resolving = remote->resolveConflict(kind, path, resolution);
              const SyncResult result = co_await resolving;
              if (!result.success() && result.error()) throw std::runtime_error(result.error()->toStdString());
              // A name in keptAs() means that a second version was stored. The message needs the
              // content for its translation, so it is left out once the dialog has gone.
              if (result.keptAs() && messages && self) {
                messages->show({.text = AppLocalizations::of(self).bothVersionsKept(lastSegment(path),
                                                                                  lastSegment(*result.keptAs())),
                                .duration = kReadingDuration});
              }
            }
          }(this, remote, kind, paths, resolution, messages_),
          messages_, this);
    });
    buttons->addWidget(button);
  }
  auto* holder = new QListWidgetItem(files_);
  // A list item does not take its size from the widget placed on it; without this hint the row
  // would get the height of an empty line and cut off the buttons. The list owns the row once it
  // is set.
  holder->setSizeHint(row->sizeHint());
  files_->setItemWidget(holder, row);
}

void SyncDialogContent::showFiles() {
  const AppLocalizations& l = AppLocalizations::of(this);
  // This also deletes the button rows set on the items, so nothing may keep pointers to them
  // between two passes.
  files_->clear();
  std::shared_ptr<RemoteSync> remote = current();
  if (!remote) {
    summary_->setText(l.noConnections());
    all_->setText(QStringLiteral("0"));
    unsynced_->setText(QStringLiteral("0"));
    return;
  }
  const RemoteSyncState& state = remote->state();
  const auto visible = state.visibleFiles();
  const QColor onSurface = VireoTheme::of(this).scheme.onSurface;
  // Both totals are counted before the filter is applied, so the numbers on the filter buttons
  // stay the same whichever one is pressed.
  int total = 0;
  int unsynced = 0;
  for (SyncFileSystemType kind : kSyncKinds) {
    const auto found = visible.find(kind);
    if (found == visible.end()) continue;
    if (kind == SyncFileSystemType::documentStates) {
      // The stored views of notes are named by digests and codes, not by
      // anything the user made: one line for all of them.
      int count = 0;
      int waiting = 0;
      QStringList conflicted;
      // Folders are left out of the count. Conflicted paths are collected so that one row of
      // choices can settle all of them together.
      for (const SyncFile& file : found->second) {
        if (file.isDirectory()) continue;
        ++count;
        if (state.needsSync(kind, file)) ++waiting;
        if (state.statusOf(kind, file) == FileSyncStatus::conflict) conflicted << file.path();
      }
      total += count;
      unsynced += waiting;
      // With the filter on, the line goes when nothing waits, but its count has already been added
      // to the total above.
      if (count == 0 || (onlyUnsynced_ && waiting == 0)) continue;
      // One icon stands for the whole group, and a conflict outranks files that merely wait: with
      // 5 views, 2 waiting and 1 of those in conflict, the line shows the conflict icon and the
      // number 2.
      const FileSyncStatus shown = !conflicted.isEmpty() ? FileSyncStatus::conflict
                                   : waiting > 0        ? FileSyncStatus::localLatest
                                                        : FileSyncStatus::synced;
      const QString counts = waiting > 0 ? QString::number(waiting) + QLatin1Char(' ') + l.notSynced() : l.synced();
      auto* item = new QListWidgetItem(
          l.documentStatesSummary(count) + QLatin1Char('\n') + kindLabel(kind, this) + QStringLiteral(" • ") + counts,
          files_);
      // A fixed word in place of a path, since this line stands for many files; the other file
      // lines carry their own path in the same role.
      item->setData(Qt::UserRole, QStringLiteral("documentStates"));
      item->setIcon(iconOf(fileSyncStatusIcon(shown), onSurface, 20, QStringLiteral("S")));
      // Keeping both is not offered, as one choice here covers a whole set of stored views.
      if (!conflicted.isEmpty()) addResolutions(remote, kind, conflicted, false);
      continue;
    }
    for (const SyncFile& file : found->second) {
      ++total;
      const bool needs = state.needsSync(kind, file);
      if (needs) ++unsynced;
      if (onlyUnsynced_ && !needs) continue;
      const FileSyncStatus fileStatus = state.statusOf(kind, file);
      QStringList parts{kindLabel(kind, this), fileSyncStatusLocalizedName(fileStatus, this)};
      if (fileStatus == FileSyncStatus::conflict) {
        parts << l.conflictChanged(shownTime(file.localModified()), shownTime(file.remoteModified()));
      } else {
        // The first time present is taken, in the order local change, change on the server, last
        // sync. A file that exists only on the server thus shows the server's time.
        std::optional<QDateTime> time = file.localModified();
        if (!time) time = file.remoteModified();
        if (!time) time = file.lastSynced();
        if (time && time->isValid()) parts << QLocale().toString(time->toLocalTime(), QLocale::ShortFormat);
      }
      auto* item = new QListWidgetItem(shownPath(file) + QLatin1Char('\n') + parts.join(QStringLiteral(" • ")), files_);
      item->setData(Qt::UserRole, file.path());
      item->setIcon(iconOf(fileSyncStatusIcon(fileStatus), onSurface, 20, QStringLiteral("S")));
      // A directory gets two choices, this device or the server; keeping both is offered for files
      // alone.
      if (fileStatus == FileSyncStatus::conflict) addResolutions(remote, kind, {file.path()}, !file.isDirectory());
    }
  }
  const QString error = state.lastError ? QStringLiteral("\n") + *state.lastError : QString();
  summary_->setText(remote->connection().label() + QStringLiteral(" · ") + QString::number(total) + QLatin1Char(' ') +
                    l.files() + QStringLiteral(" · ") + QString::number(unsynced) + QLatin1Char(' ') + l.notSynced() +
                    error);
  all_->setText(QString::number(total));
  unsynced_->setText(QString::number(unsynced));
  // A press on a checkable button flips its check, so pressing the active filter would leave it
  // unchecked. Setting both here restores the pair, and since setChecked() does not send clicked,
  // it starts no further pass.
  all_->setChecked(!onlyUnsynced_);
  unsynced_->setChecked(onlyUnsynced_);
  // With files in total, the list can be empty only because the filter is on and nothing waits, so
  // the line says synced. A total of 0 means that nothing is kept offline yet.
  if (files_->count() == 0) new QListWidgetItem(total == 0 ? l.notSynced() : l.synced(), files_);
}

}  // namespace quillet
