/*
 * Shows whether a file or folder of a DAV connection is kept offline, and lets the user switch
 * that. fileSyncStatusView() boils the connection's record and the last sync state down to a small
 * view, from which both the button and the menu entry take icon, label and badge. A click runs
 * toggleFileSync(), which changes the pin through the settings cubit. The button hears of the new
 * record through its settings subscription and goes through follow() and refresh(); a menu entry
 * is a single snapshot.
 */
#include <application/views/sync/file_sync_status_button.h>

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

// Null for no record and for a connection of another kind. Callers keep the optional alive while
// they use the pointer, which may point into it.
const DavRemoteStorage* davOf(const std::optional<ExternalStorage>& record) {
  return record ? record->as<DavRemoteStorage>() : nullptr;
}

// Without a pin the status is left out, even if the view holds one.
QString fileSyncLabel(const FileSyncStatusView& view, const QObject* context) {
  const AppLocalizations& l = AppLocalizations::of(context);
  if (!view.pinned) return l.notSynced();
  return l.caches() + QStringLiteral(" · ") +
         (view.loading ? l.loading() : fileSyncStatusLocalizedName(view.status, context));
}

// The order of the cases matters: loading also means that there is no status, so it has to be
// tested before the muted "not cached" icon, which would otherwise cover it.
QIcon fileSyncIcon(const FileSyncStatusView& view, const QWidget* context) {
  const ColorScheme& scheme = VireoTheme::of(context).scheme;
  if (view.loading)
    return iconOf(fileSyncStatusIcon(std::nullopt), scheme.onSurface, kSyncIconSize, QStringLiteral("S"));
  if (!view.pinned || !view.status) {
    // Falls back to the plain surface colour if the scheme has no variant; either is drawn at 184
    // of 255 opacity.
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

// Turns the offline copy off if pinned, otherwise on. Identifier, path and remote are taken by
// value because the coroutine outlives the call that starts it; sync and settings are plain
// pointers and must last until it ends.
QCoro::Task<> toggleFileSync(std::shared_ptr<RemoteSync> remote, SyncService* sync, SettingsCubit* settings,
                             QString identifier, QString path, bool pinned) {
  if (!settings || !sync) co_return;
  if (pinned) {
    if (remote) {
      // The cached content goes first and the pin last. If deleting throws, the coroutine ends
      // there and the path is still pinned, so the button does not claim that the copy is gone.
      // Without a remote only the pin is removed.
      if (std::shared_ptr<RemoteFileSystem> documents = remote->remoteSystem(SyncFileSystemType::documents)) {
        auto deleting = documents->deleteCachedContent(path);
        co_await deleting;
      }
      auto refreshing = remote->refreshFiles();
      co_await refreshing;
    }
    auto removing = settings->removeCache(identifier, path);
    co_await removing;
  } else {
    // The pin has to be stored before the sync starts, so that the sync can take the new path into
    // account.
    auto adding = settings->addCache(identifier, path);
    co_await adding;
    auto syncing = sync->syncRemote(identifier);
    co_await syncing;
  }
}

}  // namespace

// With the folder "/notes", "/notes/a.md" matches but "/notes2/a.md" does not, because the prefix
// is compared with its closing slash. For a file only the equal path counts.
bool fileSyncPathMatches(const QString& filePath, const QString& location, bool folder) {
  if (filePath == location) return true;
  if (!folder) return false;
  const QString prefix = location.endsWith(QLatin1Char('/')) ? location : location + QLatin1Char('/');
  return filePath.startsWith(prefix);
}

// The state may be null when no sync state has arrived yet; a pinned path then counts as loading.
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
    // match points into visible, which ends with this block, so the status is copied out here.
    if (match) view.status = match->status();
  }
  // A pinned folder without any listed file, such as an empty one, has nothing to wait for and
  // counts as synced. Without this it would show as loading for good.
  if (!view.status && folder && view.pinned && state) view.status = FileSyncStatus::synced;
  view.loading = view.pinned && !view.status;
  // The badge marks the states in which the two sides differ: a newer local copy, a newer remote
  // one, or a conflict.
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
    // The callback holds this, so the subscription is kept and cancelled in the destructor. A
    // change elsewhere in the settings, such as the theme, leaves the record equal and costs only
    // the comparison.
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

// Both callbacks hold this and must not run once the button is gone.
FileSyncStatusButton::~FileSyncStatusButton() {
  settingsSubscription_.cancel();
  stateSubscription_.cancel();
}

// Binds the button to the record's current sync. The old stream is cancelled before remote_ is
// replaced, so no callback of the former sync is left over. The refresh at the end is needed even
// with the same sync, because pinning changes the record and not necessarily the state.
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
  // The dot is ordinary button text, so the style has to switch to text beside the icon; in the
  // icon-only style it would not be seen.
  setText(view_.badge ? QStringLiteral("•") : QString());
  setToolButtonStyle(view_.badge ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
  // No toggle can be started from the button while a sync is running; the next state from the
  // stream brings it back.
  setEnabled(remote_->status() != SyncStatus::syncing);
}

// Uses the pin as last drawn by refresh(), so a click does the opposite of what the user sees.
QCoro::Task<> FileSyncStatusButton::toggle() {
  auto toggling = toggleFileSync(remote_, sync_, settings_, location_.remote(), location_.path(), view_.pinned);
  co_await toggling;
}

// The same display and action for a context menu. Returns null and adds nothing for a connection
// that is not DAV or has no sync, so callers have to check the result. Nothing is subscribed: the
// entry keeps the state it had when the menu was built.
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
  // The lambda runs long after this function has returned, so it holds its own location, pin and a
  // share of the remote. With menu as the context, the connection ends when the menu is destroyed.
  QObject::connect(
      action, &QAction::triggered, menu, [remote, sync, settings, messages, location, pinned = view.pinned] {
        runFileAction(QStringLiteral("offline copy"),
                      toggleFileSync(remote, sync, settings, location.remote(), location.path(), pinned), messages);
      });
  return action;
}

}  // namespace quillet
