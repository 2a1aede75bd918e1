#pragma once

#include <application/views/navigation/close_guard.h>
#include <application/views/navigation/page_navigator.h>
#include <async_state/core/subscription.h>

#include <QWidget>

#include <memory>
#include <optional>

namespace quillet {

class AppRouter;
class Chordkit;
class CloseGuard;
class BackupService;
class FontService;
class Logger;
class PackageVersion;
class QuilletFileSystem;
class Scheduler;
class SnackBarHost;
class SyncService;
class UserMessages;
class Workers;
class QuilletSettings;
class SettingsCubit;
class WindowCubit;
class WindowManager;
class WindowPlatform;
class WindowResizeFrame;
struct ProjectPageOptions;
struct RouteMatch;
struct SettingsEnvironment;

// What the pages need beyond the settings; without a file system the
// document routes show a placeholder.
struct AppServices {
  QuilletFileSystem* fileSystem = nullptr;
  Scheduler* scheduler = nullptr;
  Workers* workers = nullptr;
  Chordkit* shortcuts = nullptr;
  // The running version, for the settings' general page.
  PackageVersion* version = nullptr;
  // Registers the fonts packs carry, once per run.
  FontService* fonts = nullptr;
  // The backups of the data settings.
  BackupService* backup = nullptr;
  // The WebDAV connections' syncs, which the files view shows.
  SyncService* sync = nullptr;
};

// The root of the user interface inside the host's window: it holds the
// window state, applies the theme and language of the settings, owns the
// router with the route table's pages, and shows the window once built.
class QuilletApp : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* windowTitle = "Tovari Quillet";

  // `window` is the top-level window this root fills; it stays hidden until
  // the root has been built and the theme applied.
  QuilletApp(QString initialLocation, SettingsCubit& settings, bool fullScreen, QWidget& window,
             WindowPlatform& platform, Logger* logger, AppServices services = {}, QWidget* parent = nullptr);
  ~QuilletApp() override;

  AppRouter& router() const { return *router_; }
  WindowManager& windowManager() const { return *manager_; }
  WindowCubit& windowCubit() const { return *windowCubit_; }
  // Asks the editor before the window closes.
  CloseGuard& closeGuard() const { return *closeGuard_; }
  // Around every page while the system's title bar is off.
  WindowResizeFrame& resizeFrame() const { return *frame_; }
  // How many times the theme and language were applied.
  int appearanceBuilds() const { return appearanceBuilds_; }
  // Messages for the user, as snack bars at the bottom of the window.
  UserMessages& messages() const { return *messages_; }
  SnackBarHost& snackBars() const { return *snackBars_; }
  // A page's app bar: the window's title bar when the system's own is off.
  QWidget* appBar(const QString& title, QWidget* parent);
  // What the settings screens of this window find above them.
  const SettingsEnvironment& settingsEnvironment() const { return *settingsEnvironment_; }
  // The settings dialog over the window (the main menu's and the shortcut's
  // settings action).
  void openSettings();

 private:
  QWidget* buildPage(const RouteMatch& match, AppRouter& router);
  QWidget* settingsTitleBar(const QString& title, const QList<QWidget*>& actions, QWidget* parent);
  // None without the services an editor needs.
  QWidget* buildEditor(const ProjectPageOptions& options, AppRouter& router);
  void applyAppearance(const QuilletSettings& settings);

  SettingsCubit& settings_;
  QWidget& window_;
  WindowPlatform& platform_;
  std::unique_ptr<WindowManager> manager_;
  std::unique_ptr<WindowCubit> windowCubit_;
  AppServices services_;
  CloseGuard* closeGuard_ = nullptr;
  CloseSubscription rootGuard_;
  AppRouter* router_ = nullptr;
  WindowResizeFrame* frame_ = nullptr;
  SnackBarHost* snackBars_ = nullptr;
  std::unique_ptr<UserMessages> messages_;
  std::unique_ptr<SettingsEnvironment> settingsEnvironment_;
  Subscription settingsSubscription_;
  std::unique_ptr<QuilletSettings> lastAppearance_;
  bool nativeTitleBar_ = false;
  int appearanceBuilds_ = 0;
};

}  // namespace quillet
