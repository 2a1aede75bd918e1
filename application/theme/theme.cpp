/*
 * Turns a design name into a complete theme. The name is looked up in a fixed table of key
 * colours, with Classic as the fallback, and the result is expanded into a colour scheme; an empty
 * name takes the system's scheme instead when one is given.
 */
#include <application/theme/theme.h>

namespace quillet {

namespace {

KeyColors classicColors() { return {.primary = QColor(0xC4, 0x84, 0x0D), .secondary = QColor(0x7B, 0x8F, 0x96)}; }

// QColor's constructor from a QRgb ignores the alpha byte, so 0xFF1565C0 gives an opaque colour
// with red 0x15, green 0x65 and blue 0xC0.
KeyColors keys(QRgb primary, QRgb secondary, QRgb tertiary, QRgb appBar) {
  return {.primary = QColor(primary),
          .secondary = QColor(secondary),
          .tertiary = QColor(tertiary),
          .appBar = QColor(appBar)};
}

}  // namespace

const std::vector<PredefinedScheme>& predefinedSchemes() {
  // Built once, on the first call, so references to entries stay valid. In each entry the first
  // set of keys is for light and the second for dark. The names are also lookup keys, compared
  // exactly.
  static const std::vector<PredefinedScheme> schemes{
      {QStringLiteral("Ocean"), QStringLiteral("Deep blue with teal accents"),
       keys(0xFF1565C0, 0xFF00838F, 0xFF6A4C93, 0xFF1565C0), keys(0xFF90CAF9, 0xFF80DEEA, 0xFFCFB8F0, 0xFF0D2A4A)},
      {QStringLiteral("Forest"), QStringLiteral("Calm greens and bark browns"),
       keys(0xFF2E7D32, 0xFF6D4C41, 0xFF00796B, 0xFF2E7D32), keys(0xFFA5D6A7, 0xFFBCAAA4, 0xFF80CBC4, 0xFF15301A)},
      {QStringLiteral("Rose"), QStringLiteral("Warm pinks with a plum note"),
       keys(0xFFAD1457, 0xFF8E6C75, 0xFF7B5EA7, 0xFFAD1457), keys(0xFFF48FB1, 0xFFD7B8C0, 0xFFD1BCF5, 0xFF3B1426)},
      {QStringLiteral("Lavender"), QStringLiteral("Soft violet and grey"),
       keys(0xFF5E35B1, 0xFF6F6A7A, 0xFF8D4E6B, 0xFF5E35B1), keys(0xFFCFB8FF, 0xFFCAC4D0, 0xFFEFB8C8, 0xFF22183A)},
      {QStringLiteral("Graphite"), QStringLiteral("Neutral greys with a steel accent"),
       keys(0xFF455A64, 0xFF5F6368, 0xFF37474F, 0xFF455A64), keys(0xFFB0BEC5, 0xFFC4C7C5, 0xFF90A4AE, 0xFF1E2427)},
  };
  return schemes;
}

KeyColors designKeyColors(const QString& design, bool dark) {
  for (const PredefinedScheme& scheme : predefinedSchemes()) {
    if (scheme.name == design) return dark ? scheme.dark : scheme.light;
  }
  return classicColors();
}

VireoTheme getThemeData(const QString& design, bool dark, KitDensity density,
                        const std::optional<ColorScheme>& systemScheme, bool highContrast) {
  VireoTheme theme;
  if (systemScheme && design.isEmpty()) {
    theme.scheme = *systemScheme;
    // Only the flag follows the request; the colours stay as the system gave them, apart from the
    // two replaced below for high contrast.
    theme.scheme.dark = dark;
    if (highContrast) {
      theme.scheme.surface = dark ? Qt::black : Qt::white;
      theme.scheme.onSurface = dark ? Qt::white : Qt::black;
    }
  } else {
    theme.scheme = buildColorScheme(designKeyColors(design, dark), dark, highContrast);
  }
  theme.fontFallbacks = {QStringLiteral("Noto Sans Arabic"), QStringLiteral("Roboto")};
  theme.density = density;
  theme.centerTabs = true;
  return theme;
}

QStringList getThemes() {
  QStringList names{QStringLiteral("Classic")};
  for (const PredefinedScheme& scheme : predefinedSchemes()) names << scheme.name;
  return names;
}

}  // namespace quillet
