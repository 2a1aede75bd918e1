/*
 * Hangs a settings environment on a QObject as a dynamic property and finds it again by walking up
 * the parents, so widgets reach it without a constructor argument.
 */
#include <application/views/settings/settings_environment.h>

#include <QObject>
#include <QVariant>
#include <QWidget>

#include <stdexcept>

namespace quillet {

namespace {
constexpr const char* kEnvironmentProperty = "quilletSettingsEnvironment";
}  // namespace

void provideSettingsEnvironment(QObject& scope, const SettingsEnvironment* environment) {
  // Only the address is stored; nothing here owns or copies the environment.
  scope.setProperty(kEnvironmentProperty, QVariant::fromValue(reinterpret_cast<quintptr>(environment)));
}

const SettingsEnvironment* settingsEnvironmentOf(const QObject* context) {
  for (const QObject* o = context; o; o = o->parent()) {
    const QVariant held = o->property(kEnvironmentProperty);
    // The nearest property ends the walk, even one holding null.
    if (held.isValid()) return reinterpret_cast<const SettingsEnvironment*>(held.value<quintptr>());
  }
  return nullptr;
}

SettingsCubit& settingsCubitOf(const QObject* context) {
  const SettingsEnvironment* environment = settingsEnvironmentOf(context);
  if (!environment || !environment->settings) {
    throw std::logic_error("No settings holder above this widget");
  }
  return *environment->settings;
}

}  // namespace quillet
