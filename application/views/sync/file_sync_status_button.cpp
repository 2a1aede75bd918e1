/*
 * Draws whether a WebDAV path is kept offline and pins or unpins it on a press, from a button or a
 * menu entry. The connection's record in the settings and the latest sync state are reduced to a
 * FileSyncStatusView, from which icon, label and badge follow. The button subscribes to both
 * sources: a changed record makes follow() look up the sync again, a new state only redraws. Both
 * ways in share the coroutine toggleFileSync(), which gets the pinned flag as it was drawn and
 * changes the pinned paths in the settings.
 */
#include <application/views/sync/file_sync_status_button.h>

#include <application/api/messages/user_messages.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/enum_visualizers.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/services/sync_service.h>
#include <application/views/files/file_action.h>
#include <material_vireo/look/vireo_theme.h>

#include <QMenu>
#include <QPointer>

namespace quillet {

namespace {

constexpr int kSyncIconSize = 20;

// Null for an empty record and for a connection of another kind. Callers keep the record in a
// variable for as long as they use the pointer taken from it.
const DavRemoteStorage* davOf(const std::optional<ExternalStorage>& record) {
  return record ? record->as<DavRemoteStorage>() : nullptr;
}

QString fileSyncLabel(const FileSyncStatusView& view, const QObject* context) {
  const AppLocalizations& l = AppLocalizations::of(context);
  if (!view.pinned) return l.notSynced();
  return l.caches() + QStringLiteral(" · ") +
         (view.loading ? l.loading() : fileSyncStatusLocalizedName(view.status, context));
}

QIcon fileSyncIcon(const FileSyncStatusView& view, const QWidget* context) {
  const ColorScheme& scheme = VireoTheme::of(context).scheme;
  if (view.loading)
    return iconOf(fileSyncStatusIcon(std::nullopt), scheme.onSurface, kSyncIconSize, QStringLiteral("S"));
  // The loading test has to come first: a pinned path without a status would otherwise get the
  // muted icon meant for unpinned ones.
  if (!view.pinned || !view.status) {
    QColor muted = scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
    muted.setAlpha(184);
    return iconOf(iconGlyph("files.notCached"), muted, kSyncIconSize, QStringLiteral("S"));
  }
  const QColor colour = fileSyncStatusColor(
      view.status, SchemeColors{scheme.primary, scheme.secondary, scheme.tertiary, scheme.error, scheme.onSurface});
  return iconOf(fileSyncStatusIcon(view.status), colour, kSyncIconSize, QStringLiteral("S"));
}

std::optional<ExternalStorage> recordOf(SettingsCubit* settings, const QString& identifier) {
  if (!settings) return std::nullopt;
  std::optional<ExternalStorage> record = settings->state().getRemote(identifier);
  if (!davOf(record)) return std::nullopt;
  return record;
}

QString fileNameOf(const QString& path) { return path.section(u'/', -1, -1, QString::SectionSkipEmpty); }

// Takes off one leading slash, so that "/notes/a" and "notes/a" compare equal and the root "/"
// becomes empty.
QString withoutSlash(const QString& path) { return path.startsWith(u'/') ? path.mid(1) : path; }

// The pinned path that keeps the location offline when that is a folder
// above it; none when the location is pinned itself or not at all.
std::optional<QString> pinnedAbove(const DavRemoteStorage& connection, const QString& path) {
  const QString self = withoutSlash(path);
  std::optional<QString> above;
  // For path "/notes/a" the pin "/notes" matches as "notes/", while "/note" does not, and "/notes"
  // is returned as stored. The loop goes on after a match because a later entry may be the path
  // itself, which makes the answer none. An empty pinned path is the root and covers everything.
  for (const QString& entry : connection.getPinnedPaths(QStringLiteral("documents"))) {
    const QString pinned = withoutSlash(entry);
    if (pinned == self) return std::nullopt;
    if (pinned.isEmpty() || self.startsWith(pinned + u'/')) above = entry;
  }
  return above;
}

// The parameters are taken by value because the coroutine's frame keeps them across each co_await,
// when the caller's own strings may be gone. The context is a QPointer, since its object can be
// deleted meanwhile.
QCoro::Task<> toggleFileSync(std::shared_ptr<RemoteSync> remote, SyncService* sync, SettingsCubit* settings,
                             UserMessages* messages, QString identifier, QString path, bool folder, bool pinned,
                             QPointer<QObject> context) {
  if (!settings || !sync) co_return;
  const auto tell = [&](const QString& text) {
    if (messages) messages->show({.text = text, .duration = kReadingDuration});
  };
  if (pinned) {
    const std::optional<ExternalStorage> record = settings->state().getRemote(identifier);
    const DavRemoteStorage* dav = davOf(record);
    if (dav && !folder) {
      // Kept with its folder: unpinning the file alone would only drop its
      // copy, which the next sync brings back.
      if (const std::optional<QString> above = pinnedAbove(*dav, path)) {
        tell(AppLocalizations::of(context).keptWithFolder(fileNameOf(path), *above));
        co_return;
      }
    }
    if (remote) {
      if (std::shared_ptr<RemoteFileSystem> documents = remote->remoteSystem(SyncFileSystemType::documents)) {
        if (!folder) {
          // The cached copy may be the only one of an edit: it stays until
          // the server holds it, or the user chose between the versions.
          std::optional<bool> refused;
          try {
            auto deleting = documents->deleteCachedContent(path);
            co_await deleting;
          } catch (const PendingChangesError& e) {
            refused = e.isConflict();
          }
          // Empty means that nothing was refused, false that changes are still pending, true that
          // there is a conflict. Either refusal returns before removeCache(), so the path stays
          // pinned.
          if (refused) {
            const AppLocalizations& l = AppLocalizations::of(context);
            tell(*refused ? l.unpinRefusedConflict(fileNameOf(path)) : l.unpinRefusedPending(fileNameOf(path)));
            co_return;
          }
        }
      }
      auto refreshing = remote->refreshFiles();
      co_await refreshing;
    }
    auto removing = settings->removeCache(identifier, path);
    co_await removing;
  } else {
    // The pin is stored before the sync starts, so that this sync can already find the path among
    // the pinned ones.
    auto adding = settings->addCache(identifier, path);
    co_await adding;
    auto syncing = sync->syncRemote(identifier);
    co_await syncing;
  }
}

}  // namespace

bool fileSyncPathMatches(const QString& filePath, const QString& location, bool folder) {
  if (filePath == location) return true;
  if (!folder) return false;
  // The closing slash keeps neighbours out: for location "/notes", "/notes/a" matches and
  // "/notes2/a" does not. A location that already ends in one, such as the root "/", gets no
  // second.
  const QString prefix = location.endsWith(QLatin1Char('/')) ? location : location + QLatin1Char('/');
  return filePath.startsWith(prefix);
}

// A null state leaves the status empty, so a pinned path counts as loading. An unpinned path can
// get a status too when a file matches, so readers must look at pinned as well.
FileSyncStatusView fileSyncStatusView(const DavRemoteStorage& connection, const RemoteSyncState* state,
                                      const QString& path, bool folder) {
  FileSyncStatusView view;
  view.pinned = connection.isPathPinned(path, QStringLiteral("documents"));
  const SyncFile* match = nullptr;
  if (state) {
    // A listed document's copy is one of the documents store's files; the
    // other stores may hold the same paths for their own files.
    const auto visible = state->visibleFiles();
    if (const auto documents = visible.find(SyncFileSystemType::documents); documents != visible.end()) {
      for (const SyncFile& file : documents->second) {
        if (fileSyncPathMatches(file.path(), path, folder)) match = &file;
      }
    }
    if (match) view.status = state->statusOf(SyncFileSystemType::documents, *match);
  }
  // A pinned folder without a matching file, such as an empty one, has no status to take over. It
  // counts as synced once there is a state; otherwise it would go on showing as loading.
  if (!view.status && folder && view.pinned && state) view.status = FileSyncStatus::synced;
  view.loading = view.pinned && !view.status;
  view.badge = view.pinned && view.status &&
               (*view.status == FileSyncStatus::localLatest || *view.status == FileSyncStatus::remoteLatest ||
                *view.status == FileSyncStatus::conflict);
  return view;
}

FileSyncStatusButton::FileSyncStatusButton(AssetLocation location, bool folder, SyncService* sync,
                                           SettingsCubit* settings, UserMessages* messages, QWidget* parent)
    : QToolButton(parent),
      location_(std::move(location)),
      folder_(folder),
      sync_(sync),
      settings_(settings),
      messages_(messages) {
  setObjectName(QStringLiteral("fileSyncStatus"));
  setAutoRaise(true);
  setIconSize(QSize(kSyncIconSize, kSyncIconSize));
  if (settings_) {
    settingsSubscription_ = settings_->subscribe([this](const QuilletSettings& next) {
      // Only a change of this connection's record matters.
      const std::optional<ExternalStorage> record = next.getRemote(location_.remote());
      if (record == record_) return;
      follow();
    });
  }
  connect(this, &QToolButton::clicked, this,
          [this] { runFileAction(QStringLiteral("offline copy"), toggle(), messages_, this); });
  follow();
}

FileSyncStatusButton::~FileSyncStatusButton() {
  // Both listeners capture this, so they are cut off before the members they use are destroyed.
  settingsSubscription_.cancel();
  stateSubscription_.cancel();
}

// The old state subscription is cancelled before remote_ is replaced, so that the former sync no
// longer redraws the button. The closing refresh() also covers a connection without a sync, where
// no stream would call it.
void FileSyncStatusButton::follow() {
  record_ = recordOf(settings_, location_.remote());
  stateSubscription_.cancel();
  remote_ = record_ && sync_ ? sync_->getSync(location_.remote()) : nullptr;
  if (remote_) {
    stateSubscription_ = remote_->stateStream().listen([this](const RemoteSyncState&) { refresh(); });
  }
  refresh();
}

void FileSyncStatusButton::refresh() {
  const DavRemoteStorage* dav = davOf(record_);
  // A local connection, an unknown one or one without a sync shows nothing.
  setVisible(dav && remote_);
  if (!dav || !remote_) return;
  const std::optional<RemoteSyncState>& state = remote_->stateStream().latest();
  view_ = fileSyncStatusView(*dav, state ? &*state : nullptr, location_.path(), folder_);
  setIcon(fileSyncIcon(view_, this));
  setToolTip(fileSyncLabel(view_, this));
  setProperty("badge", view_.badge);
  setText(view_.badge ? QStringLiteral("•") : QString());
  setToolButtonStyle(view_.badge ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
  setEnabled(remote_->status() != SyncStatus::syncing);
}

QCoro::Task<> FileSyncStatusButton::toggle() {
  auto toggling = toggleFileSync(remote_, sync_, settings_, messages_, location_.remote(), location_.path(), folder_,
                                 view_.pinned, this);
  co_await toggling;
}

// The entry is a snapshot that does not follow later changes: pinned is captured along with the
// label, so a press does the opposite of what the entry showed. The captured shared pointer keeps
// the sync alive, and with the menu as context the handler goes when the menu does. Without a
// WebDAV record or a sync nothing is added.
QAction* FileSyncStatusButton::addMenuEntry(QMenu* menu, AssetLocation location, bool folder, SyncService* sync,
                                            SettingsCubit* settings, UserMessages* messages) {
  const std::optional<ExternalStorage> record = recordOf(settings, location.remote());
  const DavRemoteStorage* dav = davOf(record);
  std::shared_ptr<RemoteSync> remote = dav && sync ? sync->getSync(location.remote()) : nullptr;
  if (!dav || !remote) return nullptr;
  const std::optional<RemoteSyncState>& state = remote->stateStream().latest();
  const FileSyncStatusView view = fileSyncStatusView(*dav, state ? &*state : nullptr, location.path(), folder);
  QAction* action = menu->addAction(fileSyncIcon(view, menu), fileSyncLabel(view, menu));
  action->setObjectName(QStringLiteral("fileSyncStatusEntry"));
  action->setEnabled(remote->status() != SyncStatus::syncing);
  QObject::connect(
      action, &QAction::triggered, menu, [remote, sync, settings, messages, location, folder, pinned = view.pinned,
                                          menu] {
        runFileAction(QStringLiteral("offline copy"),
                      toggleFileSync(remote, sync, settings, messages, location.remote(), location.path(), folder,
                                     pinned, menu),
                      messages);
      });
  return action;
}

}  // namespace quillet
