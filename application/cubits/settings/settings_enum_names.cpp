/*
 * Turns settings enumerations into display texts. The type of the value selects the overload,
 * which gets the AppLocalizations for the context and picks one message per enumerator in a
 * switch. The messages are looked up at each call, and nothing is cached here. Several are shared:
 * top and bottom serve both the options panel and the tool bar, hidden and always serve both the
 * rotation display and the camera controls, so rewording one of them changes more than one list.
 */
#include <application/cubits/settings/settings_enum_names.h>

#include <application/i18n/app_localizations.h>

namespace quillet {

QString getLocalizedName(SimpleToolbarVisibility value, const QObject* context) {
  const AppLocalizations& l = AppLocalizations::of(context);
  // There is no default label, so compilers that check switches over enumerations can warn when a
  // new value has no text.
  switch (value) {
    case SimpleToolbarVisibility::show: return l.show();
    case SimpleToolbarVisibility::temporary: return l.temporary();
    case SimpleToolbarVisibility::hide: return l.hide();
  }
  // Reached only by a value outside the enumeration, such as one from a cast; the caller then gets
  // an empty text.
  return {};
}

QString getLocalizedName(OptionsPanelPosition value, const QObject* context) {
  const AppLocalizations& l = AppLocalizations::of(context);
  switch (value) {
    case OptionsPanelPosition::top: return l.top();
    case OptionsPanelPosition::bottom: return l.bottom();
  }
  return {};
}

QString getLocalizedName(ToolbarSize value, const QObject* context) {
  const AppLocalizations& l = AppLocalizations::of(context);
  switch (value) {
    case ToolbarSize::tiny: return l.tiny();
    case ToolbarSize::small: return l.small();
    case ToolbarSize::compact: return l.compact();
    case ToolbarSize::normal: return l.normal();
    case ToolbarSize::medium: return l.medium();
    case ToolbarSize::large: return l.large();
  }
  return {};
}

QString getLocalizedName(ToolbarPosition value, const QObject* context) {
  const AppLocalizations& l = AppLocalizations::of(context);
  switch (value) {
    case ToolbarPosition::inline_: return l.inline_();
    case ToolbarPosition::top: return l.top();
    case ToolbarPosition::bottom: return l.bottom();
    case ToolbarPosition::left: return l.left();
    case ToolbarPosition::right: return l.right();
  }
  return {};
}

// Names the corners for the property position as well, which is set with the same type.
QString getLocalizedName(ZoomPosition value, const QObject* context) {
  const AppLocalizations& l = AppLocalizations::of(context);
  switch (value) {
    case ZoomPosition::topRight: return l.topRight();
    case ZoomPosition::topLeft: return l.topLeft();
    case ZoomPosition::bottomRight: return l.bottomRight();
    case ZoomPosition::bottomLeft: return l.bottomLeft();
  }
  return {};
}

QString getLocalizedName(RotationDisplay value, const QObject* context) {
  const AppLocalizations& l = AppLocalizations::of(context);
  switch (value) {
    case RotationDisplay::always: return l.always();
    case RotationDisplay::whenRotated: return l.whenRotated();
    case RotationDisplay::hidden: return l.hidden();
  }
  return {};
}

QString getLocalizedName(CameraControlsVisibility value, const QObject* context) {
  const AppLocalizations& l = AppLocalizations::of(context);
  switch (value) {
    // Touch-only controls: the message says where they appear.
    case CameraControlsVisibility::mobile: return l.temporaryOnMobile();
    case CameraControlsVisibility::hidden: return l.hidden();
    case CameraControlsVisibility::temporary: return l.temporary();
    case CameraControlsVisibility::always: return l.always();
  }
  return {};
}

}  // namespace quillet
