#pragma once

#include <material_vireo/look/color_scheme.h>

#include <QFont>
#include <QPalette>
#include <QStringList>

class QWidget;
class QApplication;

namespace quillet {

enum class KitDensity { standard, comfortable, compact };

// The Material 3 type scale, in logical pixels.
enum class TextStyle {
  headlineSmall,
  titleLarge,
  titleMedium,
  titleSmall,
  bodyLarge,
  bodyMedium,
  bodySmall,
  labelLarge,
  labelSmall
};

// A complete look: colour roles, fonts and density. A widget finds the theme
// of the nearest ancestor that has one, so one window can show several.
struct VireoTheme {
  ColorScheme scheme;
  QStringList fontFallbacks;  // tried after the platform's own family
  KitDensity density = KitDensity::standard;
  bool centerTabs = true;

  QPalette palette() const;
  QFont font(TextStyle style) const;
  // Extra height of controls: 0, -4 or -8 logical pixels.
  int densityDelta() const;

  static const VireoTheme& of(const QWidget* widget);
  // The theme for `root` and everything under it (palette and font included).
  static void apply(QWidget* root, const VireoTheme& theme);
  // The application-wide theme, with the kit's style installed.
  static void applyToApplication(const VireoTheme& theme);
  // The theme used where no ancestor has one.
  static const VireoTheme& fallback();
};

}  // namespace quillet
