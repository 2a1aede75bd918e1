#pragma once

// Whether a file or folder of a WebDAV connection is kept offline and in
// which sync state it is, as an icon button on the file's row or card or as
// an entry of its menu; a press pins or unpins the path.

#include <async_state/core/subscription.h>
#include <tov_file_system/models/sync_records.h>
#include <tov_file_system_api/location/asset_location.h>
#include <tov_file_system_api/storage/external_storage.h>

#include <QColor>
#include <QToolButton>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QMenu;

namespace quillet {

class SettingsCubit;
class SyncService;
class RemoteSync;
class UserMessages;
struct RemoteSyncState;

// What the button shows, worked out from the connection record, the sync
// state (none before its first value) and the location.
struct FileSyncStatusView {
  bool pinned = false;
  bool loading = false;
  std::optional<FileSyncStatus> status;
  // The pinned path needs a sync: the tile carries a dot.
  bool badge = false;
};
FileSyncStatusView fileSyncStatusView(const DavRemoteStorage& connection, const RemoteSyncState* state,
                                      const QString& path, bool folder);
// Whether a synced file's path belongs to the location: the same path, or
// inside the folder.
bool fileSyncPathMatches(const QString& filePath, const QString& location, bool folder);

class FileSyncStatusButton : public QToolButton {
  Q_OBJECT

 public:
  // Failures of a pin or unpin are told through messages.
  FileSyncStatusButton(AssetLocation location, bool folder, SyncService* sync, SettingsCubit* settings,
                       UserMessages* messages, QWidget* parent = nullptr);
  ~FileSyncStatusButton() override;

  const FileSyncStatusView& view() const { return view_; }
  // Pins or unpins the path.
  QCoro::Task<> toggle();

  // The same as a menu entry; none when the connection shows nothing.
  static QAction* addMenuEntry(QMenu* menu, AssetLocation location, bool folder, SyncService* sync,
                               SettingsCubit* settings, UserMessages* messages);

 private:
  void follow();
  void refresh();

  AssetLocation location_;
  bool folder_;
  SyncService* sync_;
  SettingsCubit* settings_;
  UserMessages* messages_;
  std::shared_ptr<RemoteSync> remote_;
  std::optional<ExternalStorage> record_;
  FileSyncStatusView view_;
  Subscription settingsSubscription_;
  Subscription stateSubscription_;
};

}  // namespace quillet
