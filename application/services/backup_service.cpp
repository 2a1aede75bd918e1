/*
 * Packs documents, packs and templates into a zip archive and stores such archives on the chosen
 * backup connection, by hand or on a schedule. Settings drive the schedule: a change to the backup
 * settings reaches configureSchedule, which starts a backup that is due or sets a timer for the
 * next one. A finished backup stores its time in the settings, and that change sets the next
 * timer. A failed one leaves the time alone and is retried after a delay. The shared alive_ flag
 * tells coroutines and timers whether the service may still be used after a wait.
 */
#include <application/services/backup_service.h>

#include <application/cubits/settings/settings_cubit.h>
#include <application/services/quillet_file_system.h>
#include <application/services/zip_writer.h>
#include <async_state/async/detach.h>
#include <async_state/core/failure.h>
#include <async_state/core/log_sink.h>
#include <quillet_api/models/document/note_file.h>
#include <application/services/typed_file_systems.h>
#include <tov_file_system_api/location/universal_path.h>


#include <ctime>
#include <deque>
#include <stdexcept>

namespace quillet {

namespace {

// Adds the folder's content below prefix, depth first in listed order.
QCoro::Task<> addDocumentFolder(std::shared_ptr<DirectoryFileSystem> store, QString path, QString prefix,
                                std::optional<QString> excluded, ZipWriter* zip) {
  // Lists without reading file contents; those are fetched one by one further down. A path that is
  // missing or is not a folder ends the call without an entry.
  auto listing = store->getAsset(path, FetchOptions{.listLevel = 0, .readData = false});
  const auto folder = co_await listing;
  if (!folder || !folder->asDirectory()) co_return;
  for (const auto& child : folder->asDirectory()->assets()) {
    const QString childPath = child.location().path();
    const QString relative = GeneralFileSystem::normalizeRelativePath(childPath);
    if (child.isDirectory()) {
      // The slash keeps the match to whole folder names: with "Backups" excluded, "Backups" and
      // "Backups/Old" are left out, but "Backups2" stays.
      if (excluded && (relative == *excluded || relative.startsWith(*excluded + u'/'))) continue;
      // Written before the content, so an empty folder still has its entry in the archive.
      zip->addFolder(prefix + relative + u'/');
      // The strings are passed by value and live in the coroutine's frame across its waits. The
      // writer is only borrowed, so the caller must keep it until the task is done, as awaiting
      // here does.
      auto adding = addDocumentFolder(store, childPath, prefix, excluded, zip);
      co_await adding;
      continue;
    }
    std::optional<QByteArray> data = child.asFile()->data();
    // The listing may come without data, so the file is then read by itself. If that gives nothing
    // either, the file is left out and the backup goes on.
    if (!data) {
      auto reading = store->getAsset(childPath, FetchOptions{.listLevel = 0, .readData = true});
      const auto file = co_await reading;
      if (file && file->asFile()) data = file->asFile()->data();
    }
    if (data) zip->addFile(prefix + relative, std::move(*data));
  }
}

// Initializes the store before listing. addKeyFiles does no initializing of its own and relies on
// this having run.
QCoro::Task<QStringList> keysOf(std::shared_ptr<QuilletFileSystem::NoteDataSystem> store) {
  auto initializing = store->initialize();
  co_await initializing;
  auto listing = store->fileSystem()->getKeys();
  QStringList keys = co_await listing;
  co_return keys;
}

// Adds the stored bytes of every key, undecoded, and counts each key done.
QCoro::Task<> addKeyFiles(std::shared_ptr<QuilletFileSystem::NoteDataSystem> store, QStringList keys, QString prefix,
                          ZipWriter* zip, std::function<void()> step) {
  for (const QString& key : keys) {
    auto reading = store->fileSystem()->getFile(key);
    std::optional<QByteArray> bytes = co_await reading;
    if (bytes) zip->addFile(prefix + withoutLeadingSlash(key), std::move(*bytes));
    // Counted even when the key gave no bytes, because the total was taken from the number of
    // keys; otherwise progress would fall short.
    step();
  }
}

}  // namespace

// Local time with hyphens in place of colons, which some file systems reject in names. The name
// resolves to one second, so two backups started within the same second share it.
QString backupFileName(const QDateTime& at) {
  return QStringLiteral("Quillet-") + at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
         QStringLiteral(".zip");
}

// Due without an earlier backup, and from the exact moment the interval has passed: last at 10:00
// with 60 minutes is due at 11:00, not at 10:59.
bool isBackupDue(const std::optional<QDateTime>& lastBackup, const QDateTime& now, std::chrono::minutes interval) {
  if (!lastBackup) return true;
  return lastBackup->addSecs(std::chrono::duration_cast<std::chrono::seconds>(interval).count()) <= now;
}

QCoro::Task<QByteArray> createQuilletDataArchive(QuilletFileSystem& fileSystem, DataArchiveOptions options) {
  const int selected = int(options.documents) + int(options.packs) + int(options.templates);
  if (selected == 0) throw std::invalid_argument("At least one data category must be selected");
  // A single category lies at the root of the archive. With two or more, each goes below its own
  // folder, so equal names cannot collide.
  const bool folders = selected > 1;
  const auto report = [&](double fraction) {
    if (options.onProgress) options.onProgress(fraction);
  };
  ZipWriter zip;
  auto packs = fileSystem.buildPackSystem();
  auto templates = fileSystem.buildTemplateSystem();
  QStringList packKeys;
  QStringList templateKeys;
  // Keys are listed before any progress is reported, since the total depends on their number.
  if (options.packs) {
    auto listing = keysOf(packs);
    packKeys = co_await listing;
  }
  if (options.templates) {
    auto listing = keysOf(templates);
    templateKeys = co_await listing;
  }
  // One step per key, one for the documents as a whole and one for finishing the zip. Three packs,
  // the documents and two templates make 7, so the last key reports 6/7 and the end 7/7. The final
  // step also keeps the total above zero when nothing is stored.
  const double total = double(packKeys.size() + (options.documents ? 1 : 0) + templateKeys.size() + 1);
  report(0);
  int done = 0;
  if (options.documents) {
    auto documents = fileSystem.buildDocumentSystem();
    auto initializing = documents->initialize();
    co_await initializing;
    const QString prefix = folders ? QStringLiteral("Documents/") : QString();
    if (folders) zip.addFolder(prefix);
    auto adding =
        addDocumentFolder(documents->fileSystem(), QStringLiteral("/"), prefix, options.excludedDocumentsFolder, &zip);
    co_await adding;
    done = 1;
    report(done / total);
  }
  // Refers to locals of this coroutine, which stay alive because addKeyFiles is awaited before the
  // function goes on.
  const std::function<void()> step = [&] {
    ++done;
    report(done / total);
  };
  if (options.packs) {
    auto adding = addKeyFiles(packs, packKeys, folders ? QStringLiteral("Packs/") : QString(), &zip, step);
    co_await adding;
  }
  if (options.templates) {
    auto adding = addKeyFiles(templates, templateKeys, folders ? QStringLiteral("Templates/") : QString(), &zip, step);
    co_await adding;
  }
  QByteArray bytes = zip.finish();
  report((done + 1) / total);
  co_return bytes;
}

// --- BackupService -----------------------------------------------------------

BackupService::BackupService(QuilletFileSystem& fileSystem, Scheduler& scheduler, Clock clock)
    : fileSystem_(fileSystem),
      scheduler_(scheduler),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })),
      flight_([this] { return createBackup(this, alive_); }) {
  subscription_ = fileSystem_.settings().subscribe([this](const QuilletSettings& s) { onSettings(s); });
  // Applies the settings in force at construction without waiting for a change. Should the same
  // state have arrived already, onSettings drops the repeat.
  onSettings(fileSystem_.settings().state());
}

BackupService::~BackupService() { dispose(); }

// Can be called more than once; the destructor calls it too. Clearing the flag first makes a run
// that resumes later leave the members alone.
void BackupService::dispose() {
  if (!*alive_) return;
  *alive_ = false;
  timer_.cancel();
  subscription_.cancel();
}

// Picks out what the schedule depends on. The connection counts as present or absent, so switching
// from one existing connection to another does not move the timer; the next backup looks it up
// afresh.
BackupService::Schedule BackupService::scheduleOf(const QuilletSettings& settings) {
  return Schedule{.automatic = settings.automaticBackup(),
                  .hasConnection = settings.getRemote(settings.backupRemote()).has_value(),
                  .intervalMinutes = settings.backupIntervalMinutes(),
                  .lastBackup = settings.lastBackup()};
}

void BackupService::onSettings(const QuilletSettings& settings) {
  // Saves happen all the time; only a change of the backup settings may
  // move the schedule, or a pending retry would be replaced on every save.
  const Schedule next = scheduleOf(settings);
  if (lastSchedule_ && *lastSchedule_ == next) return;
  // Stored before scheduling, because configureSchedule may start a backup at once, and settings
  // saved by that run must be compared with this schedule.
  lastSchedule_ = next;
  configureSchedule(settings);
}

void BackupService::configureSchedule(const QuilletSettings& settings) {
  // The old timer goes first in every case, so turning automatic backups off or losing the
  // connection also ends a pending run or retry.
  timer_.cancel();
  if (!*alive_ || !settings.automaticBackup()) return;
  if (!settings.getRemote(settings.backupRemote())) return;
  const QDateTime now = clock_();
  const std::chrono::minutes interval(settings.backupIntervalMinutes());
  if (!isBackupDue(settings.lastBackup(), now, interval)) {
    const QDateTime due =
        settings.lastBackup()->addSecs(std::chrono::duration_cast<std::chrono::seconds>(interval).count());
    // The backup is not yet due here, so the delay is above zero. With an interval of 60 minutes
    // and a backup 45 minutes ago, the timer runs for 15.
    timer_ = scheduler_.start(Duration(now.msecsTo(due)), [this] {
      if (*alive_) runScheduledBackup();
    });
    return;
  }
  // A backup in progress reschedules through the lastBackup it stores.
  if (!flight_.isRunning()) runScheduledBackup();
}

void BackupService::runScheduledBackup() { scheduledBackup(this, alive_); }

// Takes the service as a pointer together with the shared flag, because the service may be gone
// when the wait ends. The flag is owned by the coroutine and can still be read then.
QCoro::Task<> BackupService::scheduledBackup(BackupService* self, std::shared_ptr<bool> alive) {
  std::exception_ptr failure;
  try {
    auto backing = self->backupNow();
    co_await backing;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  logLine(LogLevel::Error, QStringLiteral("Failed to create scheduled backup"), describeException(failure));
  // Logging needs nothing from the service, but the timer is a member, so the flag is checked in
  // between.
  if (!*alive) co_return;
  // A failure changes no settings, so no new schedule would follow from onSettings; this timer is
  // what brings the next attempt.
  self->timer_ = self->scheduler_.start(kRetryDelay, [self, alive] {
    if (*alive) self->runScheduledBackup();
  });
}

// Manual and scheduled backups both go through flight_, the same object that configureSchedule
// asks whether a backup is running.
QCoro::Task<QString> BackupService::backupNow() { return flight_.run(); }

QCoro::Task<QString> BackupService::createBackup(BackupService* self, std::shared_ptr<bool> alive) {
  // References are taken before the first wait. After it, the code does not go through self again,
  // and the settings are touched only while the flag holds.
  QuilletFileSystem& fileSystem = self->fileSystem_;
  SettingsCubit& settings = fileSystem.settings();
  const auto connection = settings.state().getRemote(settings.state().backupRemote());
  if (!connection) throw StorageStateError(QStringLiteral("No backup connection selected"));
  // Read before the work starts, so the file name and the stored lastBackup both carry the start
  // time, however long the archive takes.
  const QDateTime at = self->clock_();
  auto store = fileSystem.buildBackupSystem(*connection);
  auto initializing = store->initialize();
  co_await initializing;
  // A backup folder inside the documents tree stays out of the archive, or
  // every backup would hold all earlier ones.
  DataArchiveOptions options;
  // Only a local connection can lie inside the documents tree, so others need no check.
  if (connection->is<LocalStorage>()) {
    auto asking = store->getDirectory();
    const QString directory = co_await asking;
    const QString backups = upath::normalize(directory);
    const QString documents = upath::normalize(fileSystem.getQuilletDocumentsDirectory());
    // Turns the absolute path into one relative to the documents, the form addDocumentFolder
    // compares with. For "/home/Quillet" and "/home/Quillet/Backups", the extra 1 skips the slash
    // and leaves "Backups".
    if (upath::isWithin(documents, backups)) options.excludedDocumentsFolder = backups.mid(documents.size() + 1);
  }
  auto building = createQuilletDataArchive(fileSystem, options);
  QByteArray archive = co_await building;
  const QString name = backupFileName(at);
  auto writing = store->updateFile(QStringLiteral("/") + name, std::move(archive), WriteOptions{.forceSync = true});
  co_await writing;
  // Reached after the write has succeeded; an exception before this leaves the old time in place,
  // so the backup stays due. Storing the new time triggers onSettings and with it the next timer.
  if (*alive) {
    auto storing = settings.updateLastBackup(at.toUTC());
    co_await storing;
  }
  logLine(LogLevel::Info, QStringLiteral("Created backup %1 on %2").arg(name, connection->identifier()));
  co_return name;
}

}  // namespace quillet
