#pragma once

// The display texts of the settings enumerations that the screens list by
// name, in the language of the widget they are shown in.

#include <application/cubits/settings/settings_enums.h>

#include <QString>

class QObject;

namespace quillet {

// context: the widget the text is shown in; its catalogue decides the
// language (English without one).
QString getLocalizedName(SimpleToolbarVisibility value, const QObject* context);
QString getLocalizedName(OptionsPanelPosition value, const QObject* context);
QString getLocalizedName(ToolbarSize value, const QObject* context);
QString getLocalizedName(ToolbarPosition value, const QObject* context);
QString getLocalizedName(ZoomPosition value, const QObject* context);
QString getLocalizedName(RotationDisplay value, const QObject* context);
QString getLocalizedName(CameraControlsVisibility value, const QObject* context);

}  // namespace quillet
