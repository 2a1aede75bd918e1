/*
 * Looks up each preset's name and size in one static table and formats, matches and checks sizes
 * for the picker. Paper rows hold millimetres and become pixels on each reading; screen rows are
 * pixels already. Matching runs the same conversion, so the size a preset gives finds that preset
 * again.
 */
#include <application/widgets/size/area_size_preset.h>

#include <QLocale>

#include <cmath>

namespace quillet {

namespace {

// Computed once in double precision, so every preset gives the same digits.
const double kPixelsPerMillimetre = 96 / 25.4;

struct PresetDefinition {
  const char* name;
  double width, height;
  bool millimetres;
};

// The enum's number is the row index, so rows must stand in the enum's order.
const PresetDefinition& presetDefinition(AreaSizePreset preset) {
  static const PresetDefinition definitions[] = {
      {"A3", 297, 420, true},
      {"A4", 210, 297, true},
      {"A5", 148, 210, true},
      {"Letter", 215.9, 279.4, true},
      {"Legal", 215.9, 355.6, true},
      {"Ledger", 431.8, 279.4, true},
      {"Photo 4\u00d76", 101.6, 152.4, true},
      {"Photo 5\u00d77", 127, 177.8, true},
      {"Photo 8\u00d710", 203.2, 254, true},
      {"HD (1280\u00d7720)", 1280, 720, false},
      {"Full HD (1920\u00d71080)", 1920, 1080, false},
      {"QHD (2560\u00d71440)", 2560, 1440, false},
      {"4K (3840\u00d72160)", 3840, 2160, false},
  };
  return definitions[int(preset)];
}

}  // namespace

const std::vector<AreaSizePreset>& allAreaSizePresets() {
  static const std::vector<AreaSizePreset> presets = [] {
    std::vector<AreaSizePreset> all;
    // The bound is the last preset listed: one numbered after screen4k stays out of the picker
    // until it moves.
    for (int i = 0; i <= int(AreaSizePreset::screen4k); ++i) all.push_back(AreaSizePreset(i));
    return all;
  }();
  return presets;
}

QString areaSizePresetName(AreaSizePreset preset) { return QString::fromUtf8(presetDefinition(preset).name); }

QSizeF areaSizePresetSize(AreaSizePreset preset) {
  const PresetDefinition& d = presetDefinition(preset);
  if (!d.millimetres) return {d.width, d.height};
  return {d.width * kPixelsPerMillimetre, d.height * kPixelsPerMillimetre};
}

QString areaSizePresetEntry(AreaSizePreset preset) {
  // The screen presets' names carry their size already: said once.
  if (!presetDefinition(preset).millimetres) return areaSizePresetName(preset);
  const QSizeF size = areaSizePresetSize(preset);
  return QStringLiteral("%1 (%2\u00d7%3)")
      .arg(areaSizePresetName(preset))
      .arg(std::llround(size.width()))
      .arg(std::llround(size.height()));
}

std::optional<AreaSizePreset> areaSizePresetFor(double width, double height) {
  for (AreaSizePreset preset : allAreaSizePresets()) {
    const QSizeF size = areaSizePresetSize(preset);
    // The tolerance absorbs floating-point noise, not rounding: 816 matches Letter's
    // 816.0000000000001, but 793.7 misses A4's width by about 0.0008.
    if (std::abs(size.width() - width) < 1e-10 && std::abs(size.height() - height) < 1e-10) return preset;
  }
  return std::nullopt;
}

QString areaSizeNumberText(double value) {
  // Beyond the range where hundredths exist, the number as it is.
  if (std::isfinite(value) && std::abs(value) < 1e15) value = std::round(value * 100) / 100;
  QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
  // Text with an exponent, such as "1e+20", takes no ".0", nor do infinity and NaN.
  if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
  return text;
}

// Comparisons with NaN are false, so a NaN side is refused in both modes. 0×500 passes only with
// allowZero, 0×0 never.
bool isAcceptedAreaSize(double width, double height, bool allowZero) {
  if (allowZero) return width >= 0 && height >= 0 && (width > 0 || height > 0);
  return width > 0 && height > 0;
}

}  // namespace quillet
