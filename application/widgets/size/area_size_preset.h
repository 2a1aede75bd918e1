#pragma once

#include <quillet_api/models/page/area.h>

#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace quillet {

// The presets are the area model's; here are what the size picker shows of
// them: paper sizes at 96 logical pixels per inch (portrait, ledger aside)
// and screen sizes in pixels, in the order the picker lists them.
const std::vector<AreaSizePreset>& allAreaSizePresets();
// The same text in every language.
QString areaSizePresetName(AreaSizePreset preset);
QSizeF areaSizePresetSize(AreaSizePreset preset);
// "A4 (794×1123)".
QString areaSizePresetEntry(AreaSizePreset preset);
// The first preset of exactly that size and orientation (within 1e-10).
std::optional<AreaSizePreset> areaSizePresetFor(double width, double height);

// The number as a person reads it, rounded to two decimals, whole numbers
// with ".0": 1280 is "1280.0", A4's 793.7007874015749 is "793.7".
QString areaSizeNumberText(double value);
// Whether the pair may reach an area: both above 0, or with zero permitted
// both at least 0 and one above it.
bool isAcceptedAreaSize(double width, double height, bool allowZero);

}  // namespace quillet
