#pragma once

#include <application/cubits/settings/settings_window.h>

#include <QList>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>

class QObject;
class QWidget;

namespace quillet {

class BackupService;
class Chordkit;
class Logger;
class FontService;
class PackageVersion;
class PageNavigator;
class QuilletFileSystem;
class SettingsCubit;
class SyncService;

// What the settings screens need of the window that shows them. The shell
// installs one on its window, so every settings row, page and dialog of that
// window (the settings dialog too) finds it from its context.
struct SettingsEnvironment {
  SettingsCubit* settings = nullptr;
  // The window's router, for the settings routes.
  PageNavigator* router = nullptr;
  // A settings route's top bar, which doubles as the window's title bar:
  // the title, the actions, and a back button while the route can pop.
  std::function<QWidget*(const QString& title, const QList<QWidget*>& actions, QWidget* parent)> windowTitleBar;
  // The system's light or dark appearance, for the theme mode "system".
  std::function<WindowBrightness()> systemBrightness;
  // The application's logger, for the logs page.
  Logger* logger = nullptr;
  // The running version, for the general page.
  PackageVersion* version = nullptr;
  // Where the update check reads the release information; empty: the
  // build names none, and the check says it cannot check.
  QUrl updateAddress;
  // The application's stores, for the manual clean-up of stored view states.
  QuilletFileSystem* fileSystem = nullptr;
  // The shortcut registry the keyboard page edits; none: the process-wide one.
  Chordkit* shortcuts = nullptr;
  // The backups of the data page.
  BackupService* backup = nullptr;
  // The sync of the WebDAV connections, which a deleted connection's stop first.
  SyncService* sync = nullptr;
  // Registers the fonts the pack manager imports into packs.
  FontService* fonts = nullptr;
  // Restores every keyboard shortcut, for "Reset all settings"; none: the
  // window keeps no shortcuts.
  std::function<QCoro::Task<>()> resetShortcuts;
};

// Installs `environment` (which must outlive `scope`) for `scope` and everything under it.
void provideSettingsEnvironment(QObject& scope, const SettingsEnvironment* environment);
// The environment above `context`; none outside a window that has one.
const SettingsEnvironment* settingsEnvironmentOf(const QObject* context);
// Its settings holder; a std::logic_error where there is none.
SettingsCubit& settingsCubitOf(const QObject* context);

}  // namespace quillet
