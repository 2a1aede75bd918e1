/*
 * Translates the application's density into the kit's, has the theme built for the design,
 * brightness and contrast, and applies it to the whole application; a density other than compact
 * or comfortable becomes standard.
 */
#include <application/shell/app_theme.h>

#include <application/theme/theme.h>

namespace quillet {

void applyAppTheme(const QString& design, bool dark, AppDensity density, bool highContrast) {
  const KitDensity kitDensity = density == AppDensity::compact       ? KitDensity::compact
                                   : density == AppDensity::comfortable ? KitDensity::comfortable
                                                                        : KitDensity::standard;
  VireoTheme::applyToApplication(getThemeData(design, dark, kitDensity, std::nullopt, highContrast));
}

}  // namespace quillet
