#pragma once

// ZIP backups of the local data (documents, packs and templates of the
// default local storage) written into a chosen storage connection, on a
// schedule while the application runs and on request. Backups are only
// added, never removed. UI thread only.

#include <async_state/async/shared_task.h>
#include <async_state/core/subscription.h>
#include <async_state/time/scheduler.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quillet {

class QuilletFileSystem;
class QuilletSettings;

struct DataArchiveOptions {
  bool documents = true;
  bool packs = true;
  bool templates = true;
  // Called with the done fraction, 0 first and 1 last.
  std::function<void(double)> onProgress;
  // A folder of the documents tree ("/"-separated, from its root) left out
  // of the archive: a backup folder that lies inside it.
  std::optional<QString> excludedDocumentsFolder;
};

// The ZIP bytes of the selected data; category folders ("Documents/",
// "Packs/", "Templates/") when more than one is selected. Throws
// std::invalid_argument "At least one data category must be selected".
QCoro::Task<QByteArray> createQuilletDataArchive(QuilletFileSystem& fileSystem, DataArchiveOptions options = {});

// "Quillet-2026-03-05_14-07-09.zip" in local time.
QString backupFileName(const QDateTime& at);
// No last backup, or its time plus the interval is not after now.
bool isBackupDue(const std::optional<QDateTime>& lastBackup, const QDateTime& now, std::chrono::minutes interval);

class BackupService {
 public:
  static constexpr Duration kRetryDelay = std::chrono::seconds(3600);
  using Clock = std::function<QDateTime()>;

  // Wall time from clock (the current time when none); timers from scheduler.
  BackupService(QuilletFileSystem& fileSystem, Scheduler& scheduler, Clock clock = {});
  ~BackupService();
  BackupService(const BackupService&) = delete;
  BackupService& operator=(const BackupService&) = delete;

  // The file name of the written backup; joins the one in progress. Fails
  // with StorageStateError "No backup connection selected" without a backup connection.
  QCoro::Task<QString> backupNow();
  bool isScheduled() const { return timer_.isActive(); }
  void dispose();

 private:
  // What the schedule depends on: other settings changes leave it (and a
  // pending retry) alone.
  struct Schedule {
    bool automatic = false;
    bool hasConnection = false;
    std::int64_t intervalMinutes = 0;
    std::optional<QDateTime> lastBackup;
    bool operator==(const Schedule&) const = default;
  };
  static Schedule scheduleOf(const QuilletSettings& settings);

  void onSettings(const QuilletSettings& settings);
  void configureSchedule(const QuilletSettings& settings);
  void runScheduledBackup();
  static QCoro::Task<> scheduledBackup(BackupService* self, std::shared_ptr<bool> alive);
  static QCoro::Task<QString> createBackup(BackupService* self, std::shared_ptr<bool> alive);

  QuilletFileSystem& fileSystem_;
  Scheduler& scheduler_;
  Clock clock_;
  Timer timer_;
  Subscription subscription_;
  std::optional<Schedule> lastSchedule_;
  SharedTask<QString> flight_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillet
