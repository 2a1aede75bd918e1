#include <application/shell/startup.h>

#include <application/api/messages/user_messages.h>
#include <application/api/preferences/json_file_preferences_store.h>
#include <application/cubits/settings/package_version.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/cubits/settings/settings_preferences.h>
#include <application/api/credentials/connection_encryption.h>
#include <application/services/connectivity_monitor.h>
#include <application/logging/logger.h>
#include <application/services/font_service.h>
#include <application/services/quillet_file_system.h>
#include <application/services/backup_service.h>
#include <application/services/sync_service.h>
#include <application/shell/command_line.h>
#include <application/shell/data_directory.h>
#include <application/shell/data_folder_lock.h>
#include <application/shell/font_licenses.h>
#include <application/shell/quillet_app.h>
#include <application/shell/shell_settings_window.h>
#include <application/shell/sync_conflict_messages.h>
#include <application/views/navigation/close_guard.h>
#include <application/views/settings/connection/connection_password.h>
#include <application/shortcuts/application_chordkit.h>
#include <async_state/time/timer_scheduler.h>
#include <async_state/workers/pool_workers.h>
#include <tov_file_system/api/private_files.h>

#include <QCoreApplication>

#include <algorithm>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace quillet {

namespace {

class ApplicationPackageVersion final : public PackageVersion {
 public:
  QCoro::Task<QString> version() override { co_return QCoreApplication::applicationVersion(); }
};

// Encryption passwords of the remote connections, read side by side into
// the cache before any document opens; a failure is logged, never fatal.
void preloadEncryptionPasswords(const QuilletSettings& settings, Logger& logger) {
  const bool anyEncrypted = std::any_of(settings.connections().begin(), settings.connections().end(),
                                        [](const ExternalStorage& c) { return isConnectionEncryptionEnabled(c); });
  if (!anyEncrypted) return;
  for (const ConnectionPasswordFailure& failure :
       QCoro::waitFor(connectionEncryptionPasswordStorage().preload(settings.connections()))) {
    logger.warning(QStringLiteral("Could not read the encryption password of the connection %1: %2")
                       .arg(failure.identifier, failure.message));
  }
}

// Said once, when the window shows: the store kept the damaged file aside, or
// says that it could not; a write of the settings that fails (a full disk) is
// said once, not only logged.
void tellPreferencesProblems(JsonFilePreferencesStore& prefs, QPointer<QuilletApp> app) {
  const auto tell = [app](const QString& text) {
    Logger::instance().info(QStringLiteral("Told the user: ") + text);
    if (app) app->messages().show({.text = text, .duration = kReadingDuration});
  };
  if (const std::optional<QString>& problem = prefs.readProblem()) tell(*problem);
  prefs.onWriteFailure(tell);
}

// A second start of the same data folder: this window comes forward and
// opens the file that start was given.
void listenForSecondStart(DataFolderLock& lock, QWidget& window, QPointer<QuilletApp> app,
                          SettingsCubit* settingsCubit) {
  lock.listen([&window, app, settingsCubit](const QStringList& forwarded) {
    if (window.isMinimized()) window.showNormal();
    window.raise();
    window.activateWindow();
    if (!app) return;
    try {
      const CommandLine line = parseCommandLine(forwarded);
      if (line.positional.isEmpty()) return;
      const QuilletSettings& current = settingsCubit->state();
      app->router().push(
          initialLocation(line, current, [&current] { return getQuilletDocumentsDirectory(current.documentPath()); }));
    } catch (const std::exception& e) {
      Logger::instance().warning(QStringLiteral("A second start's command line was refused: ") +
                                 QString::fromUtf8(e.what()));
    }
  });
}

}  // namespace

struct QuilletRun::Parts {
  TimerScheduler scheduler;
  PoolWorkers workers;
  ApplicationPackageVersion version;
  std::unique_ptr<JsonFilePreferencesStore> prefs;
  std::unique_ptr<ShellSettingsWindow> settingsWindow;
  std::unique_ptr<SettingsCubit> settings;
  std::unique_ptr<QuilletFileSystem> fileSystem;
  std::unique_ptr<SyncService> sync;
  // Scheduled and requested backups, for the run.
  std::unique_ptr<BackupService> backup;
  std::unique_ptr<FontService> fonts;
  // The data folder is this run's alone until the run ends.
  std::unique_ptr<DataFolderLock> folderLock;
  // Speaks through the app's messages, so it goes before the app.
  std::unique_ptr<SyncConflictMessages> conflictMessages;
  QString initialLocation;
  QPointer<QuilletApp> app;
};

QuilletRun::QuilletRun() : parts_(std::make_unique<Parts>()) {}

QuilletRun::~QuilletRun() {
  if (!parts_) return;
  parts_->conflictMessages.reset();
  // Open documents close first, and a save still running ends, while the
  // settings and stores it writes through still exist. The guard belongs to
  // the window, so it outlives the root and waits for the documents of the
  // pages that go with it too.
  if (QuilletApp* app = parts_->app.data()) {
    CloseGuard& guard = app->closeGuard();
    QCoro::waitFor(guard.flush());
    delete app;
    QCoro::waitFor(guard.flush());
  }
  if (parts_->backup) parts_->backup->dispose();
  if (parts_->sync) parts_->sync->dispose();
  if (parts_->fileSystem) parts_->fileSystem->dispose();
  if (parts_->settings) parts_->settings->close();
}

SettingsCubit& QuilletRun::settings() const { return *parts_->settings; }
QuilletFileSystem& QuilletRun::fileSystem() const { return *parts_->fileSystem; }
QuilletApp& QuilletRun::app() const { return *parts_->app; }
const QString& QuilletRun::initialLocation() const { return parts_->initialLocation; }

std::unique_ptr<QuilletRun> startQuillet(const QStringList& arguments, QWidget& window, WindowPlatform& platform,
                                         const QString& supportDirectory) {
  Logger& logger = Logger::instance();
  // The hooks first, the file only after the previous run's file is archived.
  initLogger(logger, QString());
  try {
    // Folders an older version made for everyone to read become private.
    tightenToOwner(supportDirectory);
    rotatePersistedLogs(supportDirectory);
    logger.setDirectory(supportDirectory);
    logger.info(QStringLiteral("App started"));

    auto run = std::make_unique<QuilletRun>();
    QuilletRun::Parts& parts = *run->parts_;
    parts.prefs = std::make_unique<JsonFilePreferencesStore>(supportDirectory + QStringLiteral("/preferences.json"),
                                                             parts.scheduler, parts.workers);
    parts.settingsWindow = std::make_unique<ShellSettingsWindow>(window, platform);
    parts.settings = std::make_unique<SettingsCubit>(readSettingsFromPrefs(*parts.prefs), *parts.prefs,
                                                     *parts.settingsWindow, parts.version);
    const QuilletSettings& settings = parts.settings->state();
    useChordkitPreferences(*parts.prefs);

    preloadEncryptionPasswords(settings, logger);

    // The window's options, applied while it is still hidden.
    window.setMinimumSize(410, 300);
    window.setWindowTitle(QString::fromLatin1(QuilletApp::windowTitle));
    applyNativeTitleBar(window, settings.nativeTitleBar());
    setupLicenses();

    const CommandLine commandLine = parseCommandLine(arguments);
    setDataDirectoryOverride(commandLine.path);
    // The data folder in its usual place is the program's own; a folder the
    // user named keeps the access they gave it (what is made in it is private).
    if (!commandLine.path && settings.documentPath().isEmpty()) tightenToOwner(getQuilletDirectory(QString()));
    // Before anything is written there: a second program on the same notes
    // would overwrite the first one's strokes with its own.
    parts.folderLock = DataFolderLock::acquire(getQuilletDirectory(settings.documentPath()));
    parts.initialLocation = initialLocation(
        commandLine, settings, [&settings] { return getQuilletDocumentsDirectory(settings.documentPath()); });

    // Without a keyring the login passwords are asked for at each start,
    // before any store or the first page reaches a server without them.
    QCoro::waitFor(askForRunPasswords(&window, parts.settings.get(), nullptr));

    // The file system and the sync service live for the run; the sync starts its own timers.
    QuilletFileSystem::Options fileSystemOptions;
    fileSystemOptions.overrideDirectory = dataDirectoryOverride();
    parts.fileSystem = std::make_unique<QuilletFileSystem>(*parts.settings, std::move(fileSystemOptions));
    parts.sync = std::make_unique<SyncService>(*parts.fileSystem, parts.scheduler, ConnectivityMonitor::platform());
    parts.backup = std::make_unique<BackupService>(*parts.fileSystem, parts.scheduler);
    // Lives for the run; it borrows the file system, which outlives it.
    parts.fonts = std::make_unique<FontService>(
        std::shared_ptr<QuilletFileSystem>(std::shared_ptr<QuilletFileSystem>(), parts.fileSystem.get()));

    const bool fullScreen = window.isFullScreen();
    AppServices services{.fileSystem = parts.fileSystem.get(),
                         .scheduler = &parts.scheduler,
                         .workers = &parts.workers,
                         .shortcuts = &chordkit(),
                         .version = &parts.version,
                         .fonts = parts.fonts.get(),
                         .backup = parts.backup.get(),
                         .sync = parts.sync.get()};
    parts.app = new QuilletApp(parts.initialLocation, *parts.settings, fullScreen, window, platform, &logger, services,
                               &window);
    // The root fills the window, as the only content of the host's window.
    auto* layout = window.layout() ? window.layout() : new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(parts.app);
    tellPreferencesProblems(*parts.prefs, parts.app);
    parts.conflictMessages = std::make_unique<SyncConflictMessages>(*parts.sync, parts.app->messages(), parts.app);
    if (parts.folderLock) listenForSecondStart(*parts.folderLock, window, parts.app, parts.settings.get());
    return run;
  } catch (const std::exception& e) {
    logger.handle(QString::fromUtf8(e.what()), QString());
    throw;
  }
}

}  // namespace quillet
