#pragma once

#include <QString>

class QWidget;

namespace quillet {

// The control density of the kit, apart from the settings' density type of the same name.
enum class AppDensity { standard, comfortable, compact };

// Builds the design's light or dark theme and makes it the application's.
void applyAppTheme(const QString& design, bool dark, AppDensity density, bool highContrast);

}  // namespace quillet
