/*
 * Holds the shared building blocks of the settings pages: texts, the title bar and the path of a
 * change. Texts and bars are resolved from the widget context they are given. A change goes from a
 * page through changeSettings to the settings cubit of the environment above that context, and a
 * page reset takes the same path.
 */
#include <application/views/settings/settings_frame.h>

#include <application/cubits/settings/settings_cubit.h>
#include <application/i18n/app_localizations.h>
#include <application/views/settings/settings_environment.h>
#include <async_state/async/detach.h>
#include <async_state/core/failure.h>
#include <material_vireo/settings/settings_vireo_dialog.h>
#include <material_vireo/settings/settings_vireo_generated_page_base.h>

namespace quillet {

const AppLocalizations& settingsMessages(SettingsVireoContext context) { return AppLocalizations::of(context); }

SettingsVireoText settingsMessage(QString (AppLocalizations::*message)() const) {
  return [message](SettingsVireoContext context) { return (settingsMessages(context).*message)(); };
}

QWidget* quilletSettingsAppBar(SettingsVireoContext context, const QuilletSettings&, bool inDialog, const QString& title,
                               const QList<QWidget*>& actions) {
  const SettingsEnvironment* environment = settingsEnvironmentOf(context);
  // Without an environment or a window bar the standard bar stands in, so a page still gets a
  // title.
  if (inDialog || !environment || !environment->windowTitleBar) {
    return SettingsVireoGeneratedPageBase::standardTitleBar(title, actions, true, context);
  }
  return environment->windowTitleBar(title, actions, context);
}

void changeSettings(SettingsVireoContext context, const QString& what,
                    const std::function<QCoro::Task<>(SettingsCubit&)>& change) {
  // settingsCubitOf throws without a settings holder; looking it up in here raises that inside the
  // guard.
  guard(what, [&] {
    // Eager: the record is emitted before this returns; the save runs on.
    guardAsync(what, change(settingsCubitOf(context)), FailurePolicy::Report);
  });
}

void resetSettingsPage(SettingsVireoContext context, SettingsResetFunction reset) {
  changeSettings(context, QStringLiteral("Reset settings page"),
                 [&reset](SettingsCubit& cubit) { return cubit.resetSettings(reset); });
}

}  // namespace quillet
