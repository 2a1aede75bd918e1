/*
 * Derives an area's group and short name from its slash-separated name, and gives the sizes and
 * aspect ratios of the presets. The name methods all build on parts(), and both size functions
 * read from sizeOf, which answers in document units.
 */
#include <quillet_api/models/page/area.h>

#include <cmath>

namespace quillet {

// Empty parts are kept, so even an empty name yields one part and groups() and shortName() have a
// last element to work with. "a/b/c" has the group "a/b" and the short name "c"; a name without a
// slash has an empty group.
QStringList Area::parts() const { return name().split(u'/'); }

QStringList Area::groups() const {
  QStringList all = parts();
  all.removeLast();
  return all;
}

QString Area::group() const { return groups().join(u'/'); }

QString Area::shortName() const { return parts().last(); }

namespace {

// Document units are pixels at 96 per inch.
constexpr double kUnitsPerMillimetre = 96 / 25.4;

struct Size {
  double width;
  double height;
};

Size sizeOf(AreaSizePreset preset) {
  // Paper sizes are converted from millimetres, so a4 is about 793.7 wide (210 * 96 / 25.4); the
  // screen sizes below are already in units.
  const auto mm = [](double width, double height) {
    return Size{width * kUnitsPerMillimetre, height * kUnitsPerMillimetre};
  };
  switch (preset) {
    case AreaSizePreset::a3: return mm(297, 420);
    case AreaSizePreset::a4: return mm(210, 297);
    case AreaSizePreset::a5: return mm(148, 210);
    case AreaSizePreset::letter: return mm(215.9, 279.4);
    case AreaSizePreset::legal: return mm(215.9, 355.6);
    case AreaSizePreset::ledger: return mm(431.8, 279.4);
    case AreaSizePreset::photo4x6: return mm(101.6, 152.4);
    case AreaSizePreset::photo5x7: return mm(127, 177.8);
    case AreaSizePreset::photo8x10: return mm(203.2, 254);
    case AreaSizePreset::screenHd: return {1280, 720};
    case AreaSizePreset::screenFullHd: return {1920, 1080};
    case AreaSizePreset::screenQhd: return {2560, 1440};
    case AreaSizePreset::screen4k: return {3840, 2160};
  }
  // Reached only by a value outside the listed presets, as each case returns.
  return {0, 0};
}

}  // namespace

double width(AreaSizePreset preset) { return sizeOf(preset).width; }
double height(AreaSizePreset preset) { return sizeOf(preset).height; }

double ratio(AspectRatioPreset preset) {
  switch (preset) {
    case AspectRatioPreset::square: return 1;
    // About 0.707, the width over height of a4 held upright (210 / 297).
    case AspectRatioPreset::portrait: return 1 / std::sqrt(2.0);
    case AspectRatioPreset::landscape: return std::sqrt(2.0);
  }
  return 1;
}

}  // namespace quillet
