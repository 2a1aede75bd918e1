/*
 * Checks which tool colours are swapped to stay visible on a given page background, and how
 * collaborator colours are derived from a number. The default colour is picked from the
 * background's brightness, and the tool update applies it to the colour field of each tool kind. A
 * tool that needs no change must come back with equal fields. Colours are written as ARGB, so the
 * leading byte is the alpha.
 */
#include <application/models/default_tool_colors.h>

#include <quillet_api/models/tool/canvas_tools.h>
#include <quillet_api/models/tool/drawing_tools.h>
#include <quillet_api/models/tool/label_tool.h>
#include <quillet_api/models/tool/shape_tools.h>
#include <quillet_api/models/tool/table_tool.h>
#include <quillet_api/models/tool/tool.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

constexpr SRGBColor black(0xFF000000);
constexpr SRGBColor white(0xFFFFFFFF);
constexpr SRGBColor darkGrey(0xFF303030);

PenTool penWith(ElementPaint paint) { return PenTool().withProperty(PenTool().property().withPaint(paint)); }

TEST(DefaultToolColorTest, OnlyExactOpaqueBlackTurnsWhiteOnADarkPage) {
  EXPECT_EQ(getDefaultColor(darkGrey), white);
  EXPECT_EQ(getDefaultColor(white), black);
  // Relative luminance, not the channel average: mid grey (0.22) is dark, light grey (0.53) is not.
  EXPECT_EQ(getDefaultColor(SRGBColor(0xFF808080)), white);
  EXPECT_EQ(getDefaultColor(SRGBColor(0xFFC0C0C0)), black);

  // Only the colour inside the paint is replaced; the blur of 3 has to survive the rebuild.
  const Tool pen = updateToolDefaultColor(penWith(SolidElementPaint({.color = black, .blur = 3})), darkGrey);
  const auto* solid = pen.as<PenTool>()->property().paint().as<SolidElementPaint>();
  ASSERT_TRUE(solid);
  EXPECT_EQ(solid->color(), white);
  EXPECT_EQ(solid->blur(), 3);

  struct Case {
    const char* what;
    Tool tool;
    SRGBColor background;
  };
  // Returned as they came: nothing to adapt.
  const std::vector<Case> unchanged{
      {"a translucent black pen", penWith(SolidElementPaint({.color = SRGBColor(0x80000000)})), darkGrey},
      {"a red pen", penWith(SolidElementPaint({.color = SRGBColor(0xFFFF0000)})), darkGrey},
      {"a gradient pen", penWith(GradientElementPaint()), darkGrey},
      {"a laser", LaserTool(), darkGrey},
      {"a black pen on white", penWith(SolidElementPaint({.color = black})), white},
      {"a label with translucent text", LabelTool({.foreground = SRGBColor(0x80000000)}), darkGrey},
  };
  // Black with alpha 0x80 has the same zero channels as opaque black but does not match, because
  // the alpha is compared as well. The label case applies that rule to a text colour.
  for (const Case& c : unchanged) {
    const Tool result = updateToolDefaultColor(c.tool, c.background);
    EXPECT_TRUE(result.sameFields(c.tool)) << c.what;
  }
}

TEST(DefaultToolColorTest, EachKindAdaptsItsOwnField) {
  EXPECT_EQ(updateToolDefaultColor(LabelTool(), darkGrey).as<LabelTool>()->foreground(), white);
  EXPECT_EQ(updateToolDefaultColor(BarcodeTool(), darkGrey).as<BarcodeTool>()->color(), white);
  EXPECT_EQ(updateToolDefaultColor(TableTool(), darkGrey).as<TableTool>()->border().color(), white);
  // Shape and polygon keep their colour inside a paint, so the result is read through the paint's
  // preview colour instead of a field of the tool.
  const ShapeTool shape(
      {.property = ShapeProperty({.shape = CircleShape(), .paint = SolidElementPaint({.color = black})})});
  EXPECT_EQ(updateToolDefaultColor(shape, darkGrey).as<ShapeTool>()->property().paint().previewColor(), white);
  const PolygonTool polygon = PolygonTool().withProperty(
      PolygonTool().property().withPaint(SolidElementPaint({.color = black})));
  EXPECT_EQ(updateToolDefaultColor(polygon, darkGrey).as<PolygonTool>()->property().paint().previewColor(), white);
}

TEST(DefaultToolColorTest, CollaboratorColoursAreStableOpaqueAndNeverWhite) {
  // Pinned, so every participant of a session, on any machine and in any
  // version, agrees on the colour.
  EXPECT_EQ(getRandomColor(0).value(), 4291225930u);
  // The seeds include zero, a negative number and one that needs more than 32 bits, so a narrowing
  // or sign mistake has a chance to show.
  for (std::int64_t seed : {0ll, 1ll, 42ll, -7ll, 1ll << 40}) {
    const SRGBColor c = getRandomColor(seed);
    EXPECT_EQ(c.a(), 0xFFu) << seed;
    EXPECT_NE(c, white) << seed;
  }
  EXPECT_NE(getRandomColor(1), getRandomColor(2));
}

}  // namespace
}  // namespace quillet
