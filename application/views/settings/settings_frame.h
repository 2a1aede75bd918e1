#pragma once

#include <application/cubits/settings/quillet_settings.h>
#include <material_vireo/settings/settings_vireo_settings.h>
#include <material_vireo/settings/settings_vireo_tree.h>

#include <qcoro/qcorotask.h>

namespace quillet {

class AppLocalizations;

// What every settings page is built from: the kit's tree over the settings
// record, the shared title bar, the page reset and the way a change is made.
using SettingsPageNode = SettingsVireoPage<QuilletSettings>;
using SettingsTree = SettingsVireoTree<QuilletSettings>;

// The catalogue of a row's or page's window.
const AppLocalizations& settingsMessages(SettingsVireoContext context);
// A text of the catalogue, read at every build.
SettingsVireoText settingsMessage(QString (AppLocalizations::*message)() const);

// The title bar of every page: inside the settings dialog a plain bar with
// the title and actions on a transparent background (and a back button on
// pushed pages); elsewhere the window's title bar.
QWidget* quilletSettingsAppBar(SettingsVireoContext context, const QuilletSettings& settings, bool inDialog,
                               const QString& title, const QList<QWidget*>& actions);

class SettingsCubit;
// Makes one change through the settings holder of the context's window; a
// failure (of the change or its save) is logged and shown under `what`.
void changeSettings(SettingsVireoContext context, const QString& what,
                    const std::function<QCoro::Task<>(SettingsCubit&)>& change);

using SettingsResetFunction = std::function<QuilletSettings(const QuilletSettings& current, const QuilletSettings& defaults)>;
// A page's reset: its own fields from the default record, at once, saved.
void resetSettingsPage(SettingsVireoContext context, SettingsResetFunction reset);

}  // namespace quillet
