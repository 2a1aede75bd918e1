/*
 * Swaps the default black ink for one that shows on the page's background, and turns a seed into a
 * repeatable colour. The light-or-dark choice in getDefaultColor feeds both the grid line and the
 * tool update, which rebuilds a tool around its changed colour. No state is kept between calls.
 */
#include <application/models/default_tool_colors.h>

#include <quillet_api/models/tool/canvas_tools.h>
#include <quillet_api/models/tool/drawing_tools.h>
#include <quillet_api/models/tool/label_tool.h>
#include <quillet_api/models/tool/shape_tools.h>
#include <quillet_api/models/tool/table_tool.h>
#include <quillet_api/models/tool/tool.h>
#include <vireo_core/color/color_helper.h>

namespace quillet {

namespace {

// Doubles as the marker for "not chosen": an exact opaque black picked on purpose is replaced just
// the same.
constexpr SRGBColor black(0xFF000000);

SRGBColor replaceBlack(SRGBColor current, SRGBColor color) { return current == black ? color : current; }

}  // namespace

SRGBColor getDefaultColor(SRGBColor background) {
  return ColorHelper::isDark(ColorHelper::toColor(background)) ? SRGBColor(0xFFFFFFFF) : black;
}

SRGBColor gridLineColor(SRGBColor chosen, SRGBColor background) {
  if (chosen != black) return chosen;
  // Swaps only the alpha byte: a dark page gives 0x40FFFFFF, a light one 0x40000000.
  return SRGBColor((getDefaultColor(background).value() & 0x00FFFFFFu) | 0x40000000u);
}

ElementPaint updatePaintDefaultColor(const ElementPaint& paint, SRGBColor color) {
  const auto* solid = paint.as<SolidElementPaint>();
  if (!solid || solid->color() != black) return paint;
  return solid->withColor(color);
}

Tool updateToolDefaultColor(const Tool& tool, SRGBColor background) {
  const SRGBColor d = getDefaultColor(background);
  // On a light page the swap would put black in place of black, so the tool returns as it is.
  if (d == black) return tool;
  if (const auto* t = tool.as<PenTool>())
    return t->withProperty(t->property().withPaint(updatePaintDefaultColor(t->property().paint(), d)));
  if (const auto* t = tool.as<ShapeTool>())
    return t->withProperty(t->property().withPaint(updatePaintDefaultColor(t->property().paint(), d)));
  if (const auto* t = tool.as<PolygonTool>())
    return t->withProperty(t->property().withPaint(updatePaintDefaultColor(t->property().paint(), d)));
  if (const auto* t = tool.as<LabelTool>()) return t->withForeground(replaceBlack(t->foreground(), d));
  if (const auto* t = tool.as<TableTool>())
    return t->withBorder(t->border().withColor(replaceBlack(t->border().color(), d)));
  if (const auto* t = tool.as<BarcodeTool>()) return t->withColor(replaceBlack(t->color(), d));
  return tool;
}

SRGBColor getRandomColor(std::int64_t seed) {
  // splitmix64: fixed arithmetic, so every participant agrees on a colour.
  std::uint64_t z = std::uint64_t(seed) + 0x9E3779B97F4A7C15ull;
  // Unsigned overflow wraps by definition; changing a shift or factor would recolour every
  // participant.
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The remainder ends at 0xFFFFFE, so the sum never carries into the alpha byte or reaches white.
  return SRGBColor(0xFF000000u + std::uint32_t(z % 0xFFFFFFull));
}

}  // namespace quillet
