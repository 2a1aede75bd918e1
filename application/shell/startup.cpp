#include <application/shell/startup.h>

#include <application/api/preferences/json_file_preferences_store.h>
#include <application/cubits/settings/package_version.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/cubits/settings/settings_preferences.h>
#include <application/services/logger.h>
#include <application/shell/command_line.h>
#include <application/shell/data_directory.h>
#include <application/shell/quillet_app.h>
#include <application/shell/shell_settings_window.h>
#include <async_state/time/timer_scheduler.h>
#include <async_state/workers/pool_workers.h>

#include <QCoreApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace quillet {

namespace {

class ApplicationPackageVersion final : public PackageVersion {
 public:
  QCoro::Task<QString> version() override { co_return QCoreApplication::applicationVersion(); }
};

}  // namespace

struct QuilletRun::Parts {
  TimerScheduler scheduler;
  PoolWorkers workers;
  ApplicationPackageVersion version;
  std::unique_ptr<JsonFilePreferencesStore> prefs;
  std::unique_ptr<ShellSettingsWindow> settingsWindow;
  std::unique_ptr<SettingsCubit> settings;
  QString initialLocation;
  QPointer<QuilletApp> app;
};

QuilletRun::QuilletRun() : parts_(std::make_unique<Parts>()) {}

QuilletRun::~QuilletRun() {
  if (!parts_) return;
  delete parts_->app.data();
  if (parts_->settings) parts_->settings->close();
}

SettingsCubit& QuilletRun::settings() const { return *parts_->settings; }
QuilletApp& QuilletRun::app() const { return *parts_->app; }
const QString& QuilletRun::initialLocation() const { return parts_->initialLocation; }

std::unique_ptr<QuilletRun> startQuillet(const QStringList& arguments, QWidget& window, WindowPlatform& platform,
                                         const QString& supportDirectory) {
  Logger& logger = Logger::instance();
  // The hooks first, the file only after the previous run's file is archived.
  initLogger(logger, QString());
  try {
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

    // The window's options, applied while it is still hidden.
    window.setMinimumSize(410, 300);
    window.setWindowTitle(QString::fromLatin1(QuilletApp::windowTitle));
    applyNativeTitleBar(window, settings.nativeTitleBar());

    const CommandLine commandLine = parseCommandLine(arguments);
    setDataDirectoryOverride(commandLine.path);
    parts.initialLocation = initialLocation(commandLine, settings, [&settings] {
      return getQuilletDocumentsDirectory(settings.documentPath());
    });

    const bool fullScreen = window.isFullScreen();
    parts.app = new QuilletApp(parts.initialLocation, *parts.settings, fullScreen, window, platform, &logger, &window);
    // The root fills the window, as the only content of the host's window.
    auto* layout = window.layout() ? window.layout() : new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(parts.app);
    return run;
  } catch (const std::exception& e) {
    logger.handle(QString::fromUtf8(e.what()), QString());
    throw;
  }
}

}  // namespace quillet
