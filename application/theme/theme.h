#pragma once

#include <material_vireo/look/vireo_theme.h>

#include <QString>
#include <QStringList>

#include <vector>

#include <optional>

namespace quillet {

// A named colour scheme the personalization settings offer, with key colours
// for each brightness.
struct PredefinedScheme {
  QString name;
  QString description;
  KeyColors light;
  KeyColors dark;
};

const std::vector<PredefinedScheme>& predefinedSchemes();

// The key colours of a design: the predefined scheme of that name, else Classic.
KeyColors designKeyColors(const QString& design, bool dark);

// The theme of a design ("" follows the system's accent colours when given).
VireoTheme getThemeData(const QString& design, bool dark, KitDensity density = KitDensity::standard,
                        const std::optional<ColorScheme>& systemScheme = std::nullopt, bool highContrast = false);

// "Classic" first, then every predefined scheme in order.
QStringList getThemes();

}  // namespace quillet
