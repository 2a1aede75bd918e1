#include <application/shell/app_theme.h>

#include <application/theme/theme.h>

namespace quillet {

void applyAppTheme(const QString& design, bool dark, AppDensity density, bool highContrast) {
  const VisualDensity kitDensity = density == AppDensity::compact       ? VisualDensity::compact
                                   : density == AppDensity::comfortable ? VisualDensity::comfortable
                                                                        : VisualDensity::standard;
  VireoTheme::applyToApplication(getThemeData(design, dark, kitDensity, std::nullopt, highContrast));
}

}  // namespace quillet
