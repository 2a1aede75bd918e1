/*
 * Checks how PolygonRenderer turns points with optional curve handles into an SVG path, bounds, a
 * transformed copy and hit answers. Small builders make the elements, exported() writes one below
 * a fresh svg root, and pathOf() finds what was written, so a test can compare plain attributes.
 * The last test draws the same element with QPainter and with rsvg-convert and compares the
 * pixels; it is skipped where that tool is absent.
 */
#include <application/renderers/elements/polygon_renderer.h>

#include <application/helpers/xml_helper.h>
#include <application/renderers/hit_calculator.h>
#include <application/renderers/svg_writer.h>
#include <application/renderers/tests/render_test_support.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QPainter>

#include <gtest/gtest.h>


namespace quillet {
namespace {

PolygonPoint corner(double x, double y) { return PolygonPoint(x, y, std::nullopt, std::nullopt); }
PolygonPoint curved(double x, double y, std::optional<QPointF> in, std::optional<QPointF> out) {
  auto simple = [](std::optional<QPointF> p) -> std::optional<SimplePoint> {
    if (!p) return std::nullopt;
    return SimplePoint(p->x(), p->y());
  };
  return PolygonPoint(x, y, simple(in), simple(out));
}

// Colours are ARGB: the defaults are an opaque red stroke and a blue fill with alpha 0x80.
PolygonElement polygon(std::vector<PolygonPoint> points, SRGBColor stroke = SRGBColor(0xFFFF0000),
                       SRGBColor fill = SRGBColor(0x800000FF), double width = 4) {
  return PolygonElement({.points = List<PolygonPoint>(std::move(points)),
                         .property = PolygonProperty({.strokeWidth = width,
                                                      .paint = SolidElementPaint({.color = stroke}),
                                                      .fillPaint = SolidElementPaint({.color = fill})})});
}

// The svg root is made first because pathOf() looks for the result below it. The default viewport
// runs from -100 to 300 on both axes, so the small shapes here count as visible.
std::unique_ptr<XmlDocument> exported(const PolygonElement& element, QRectF viewport = QRectF(-100, -100, 400, 400)) {
  auto xml = std::make_unique<XmlDocument>();
  XmlHelper::createElement(*xml, "svg", {{"xmlns", "http://www.w3.org/2000/svg"}, {"width", "100"}, {"height", "80"}});
  PolygonRenderer(element).buildSvg(*xml, NoteData(), viewport);
  return xml;
}
// Gives nullptr when nothing was written. The pointer belongs to the document, which has to
// outlive it.
const XmlElement* pathOf(const XmlDocument& xml) {
  const XmlElement* svg = xml.firstChild("svg");
  return svg && !svg->children().empty() ? svg->children().back().get() : nullptr;
}

TEST(PolygonRenderer, PathClosesOnlyWhenMoreThanTwoEndsMeet) {
  struct Case {
    const char* what;
    std::vector<PolygonPoint> points;
    QString d;
  };
  // The path closes when there are more than two points and the ends lie less than 1 apart: 0.99
  // gets a Z, exactly 1.0 does not. A segment with a lone handleIn becomes a cubic whose first
  // control point is its own start, hence "C 0.0 0.0 5.0 5.0 10.0 0.0".
  const std::vector<Case> cases = {
      {"two equal points stay open", {corner(0, 0), corner(0, 0)}, "M 0.0 0.0 L 0.0 0.0"},
      {"ends 0.99 apart close", {corner(0, 0), corner(10, 0), corner(10, 10), corner(0.99, 0)},
       "M 0.0 0.0 L 10.0 0.0 L 10.0 10.0 L 0.99 0.0 Z"},
      {"ends 1.0 apart stay open", {corner(0, 0), corner(10, 0), corner(10, 10), corner(1, 0)},
       "M 0.0 0.0 L 10.0 0.0 L 10.0 10.0 L 1.0 0.0"},
      {"a lone handleIn still curves", {corner(0, 0), curved(10, 0, QPointF(5, 5), std::nullopt)},
       "M 0.0 0.0 C 0.0 0.0 5.0 5.0 10.0 0.0"},
      {"handleOut then handleIn", {curved(0, 0, std::nullopt, QPointF(2, 3)), curved(10, 0, QPointF(8, 3), std::nullopt)},
       "M 0.0 0.0 C 2.0 3.0 8.0 3.0 10.0 0.0"},
  };
  for (const Case& c : cases) {
    const auto xml = exported(polygon(c.points));
    const XmlElement* path = pathOf(*xml);
    ASSERT_TRUE(path) << c.what;
    EXPECT_EQ(path->attribute("d"), c.d) << c.what;
    EXPECT_EQ(polygonPath(List<PolygonPoint>(c.points)).elementAt(0).isMoveTo(), true);
  }
  EXPECT_FALSE(pathOf(*exported(polygon({})))) << "no points, nothing";
  // Even with half the stroke added, the bounds end at 12, short of the viewport that starts at
  // 50.
  EXPECT_FALSE(pathOf(*exported(polygon({corner(0, 0), corner(10, 10)}), QRectF(50, 50, 10, 10))))
      << "outside the viewport";
}

TEST(PolygonRenderer, SvgAttributesAndBounds) {
  const PolygonElement element = polygon({corner(0, 0), curved(20, 0, QPointF(30, -10), std::nullopt), corner(0, 20)});
  const auto xml = exported(element);
  const XmlAttributes expected = {{"d", "M 0.0 0.0 C 0.0 0.0 30.0 -10.0 20.0 0.0 L 0.0 20.0"},
                                  {"fill", "#0000ff"},
                                  {"fill-opacity", svgOpacity(SRGBColor(0x80000000))},
                                  {"stroke", "#ff0000"},
                                  {"stroke-opacity", "1.0"},
                                  {"stroke-width", "4.0"},
                                  {"stroke-linecap", "round"},
                                  {"stroke-linejoin", "round"}};
  EXPECT_EQ(pathOf(*xml)->attributes(), expected);
  const PolygonRenderer renderer(element);
  // The handle at (30, -10) stretches the bounds past the points: x runs from 0 to 30, y from -10
  // to 20. Half the stroke width of 4 then adds 2 on each side.
  EXPECT_EQ(renderer.rect(), QRectF(0, -10, 30, 30)) << "handles count";
  EXPECT_EQ(renderer.expandedRect(), QRectF(-2, -12, 34, 34));

  // Both colours have alpha 0, though the stroke keeps its width of 4. An invisible stroke adds no
  // margin to the bounds.
  const PolygonElement clear = polygon({corner(0, 0), corner(10, 10)}, SRGBColor(0x00FF0000), SRGBColor(0));
  EXPECT_EQ(PolygonRenderer(clear).expandedRect(), QRectF(0, 0, 10, 10));
  const auto clearSvg = exported(clear);
  const XmlElement* path = pathOf(*clearSvg);
  EXPECT_EQ(path->attribute("stroke"), "none");
  EXPECT_EQ(path->attribute("fill"), "none");
  EXPECT_EQ(path->attribute("fill-opacity"), "0.0");
}

TEST(PolygonRenderer, TransformMovesPointsAndHandles) {
  PolygonElement element = polygon({corner(10, 10), curved(30, 20, QPointF(20, 30), std::nullopt)});
  element = element.withId("p").withCollection("c");
  const PolygonRenderer renderer(element, "layer");
  RendererBase::TransformOptions options;
  // The top-left corner stays; the sides scale.
  options.scaleX = 2;
  // The bounds start at (10, 10), so the point (30, 20) goes to x = 10 + 20 * 2 = 50 and y = 10 +
  // 10 * 0.5 = 15. The handle (20, 30) goes to (30, 20) in the same way.
  options.scaleY = 0.5;
  const auto moved = std::dynamic_pointer_cast<PolygonRenderer>(renderer.transform(options));
  ASSERT_TRUE(moved);
  const List<PolygonPoint>& points = moved->element().points();
  EXPECT_EQ(points[0].toPoint(), QPointF(10, 10));
  EXPECT_EQ(points[1].toPoint(), QPointF(50, 15));
  ASSERT_TRUE(points[1].handleIn());
  EXPECT_EQ(points[1].handleIn()->toPoint(), QPointF(30, 20));
  EXPECT_FALSE(points[1].handleOut()) << "a missing handle stays missing";
  EXPECT_EQ(moved->element().id(), "p");
  EXPECT_EQ(moved->layer(), "layer");
  EXPECT_EQ(moved->rect(), QRectF(10, 10, 40, 10));
}

TEST(PolygonRenderer, HitsItsOutlineAsClosed) {
  // A "V" that stays open: its inside still counts.
  const PolygonRenderer renderer(polygon({corner(0, 0), corner(50, 100), corner(100, 0)}));
  const HitCalculatorPtr hit = hitCalculatorOf(renderer);
  auto square = [](double x, double y, double r) {
    return Polygon{{x - r, y - r}, {x + r, y - r}, {x + r, y + r}, {x - r, y + r}};
  };
  EXPECT_TRUE(hit->hitPolygon(square(50, 20, 1), HitElementMode::touchAnywhere));
  EXPECT_FALSE(hit->hitPolygon(square(50, 20, 1), HitElementMode::touchEdges));
  EXPECT_TRUE(hit->hitPolygon(square(50, 50, 100), HitElementMode::full));
  // Inside the bounding box but outside the outline: at y = 80 the left side of the V is at x =
  // 40. Testing the bounds alone would report a hit.
  EXPECT_FALSE(hit->hitPolygon(square(10, 80, 2), HitElementMode::touchAnywhere));
  // Within the stroke margin of the bounds but off the outline.
  EXPECT_FALSE(hit->hitPolygon(square(0, -1.5, 0.1), HitElementMode::touchAnywhere));
  EXPECT_FALSE(hit->hitPolygon(square(50, 20, 1), HitElementMode::none_));

  // A curve is followed, not its chord.
  const PolygonRenderer arc(polygon({curved(0, 0, std::nullopt, QPointF(0, 100)), curved(100, 0, QPointF(100, 100), std::nullopt)}));
  // One curved segment is flattened to 11 points; its two ends alone would give the chord along y
  // = 0. The curve's height is 300 * t * (1 - t), which peaks at 75 for t = 0.5: the square from
  // 73 to 75 meets it, the one from 89 to 91 lies beyond.
  EXPECT_EQ(PolygonHitCalculator::collectPoints(arc.element().points()).size(), 11u);
  EXPECT_TRUE(hitCalculatorOf(arc)->hitPolygon(square(50, 74, 1), HitElementMode::touchEdges));
  EXPECT_FALSE(hitCalculatorOf(arc)->hitPolygon(square(50, 90, 1), HitElementMode::touchAnywhere));
}

// rsvg-convert is the oracle: the exported path covers the painted pixels.
TEST(PolygonRenderer, SvgRendersLikeTheCanvasInRsvg) {
  test_support::ensureGuiApplication();
  if (!test_support::hasRsvgConvert()) GTEST_SKIP() << "rsvg-convert is not installed";
  // The last corner lies 0.5 from the first, so this path closes. Opaque red and blue let the loop
  // below tell stroke from fill by the red channel.
  const PolygonElement element =
      polygon({corner(10, 10), curved(90, 10, QPointF(100, 40), std::nullopt), corner(50, 70), corner(10.5, 10)},
              SRGBColor(0xFFFF0000), SRGBColor(0xFF0000FF), 6);
  const auto xml = exported(element, QRectF(0, 0, 100, 80));
  const QImage theirs = test_support::renderWithRsvg(*xml);
  ASSERT_FALSE(theirs.isNull());

  PolygonRenderer renderer(element);
  const QImage ours = test_support::paintOnCanvas(renderer, QSize(100, 80));
  ASSERT_EQ(theirs.size(), ours.size());
  int painted = 0, differing = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x) {
      const QRgb a = ours.pixel(x, y), b = theirs.pixel(x, y);
      painted += qAlpha(a) > 128;
      const bool redA = qRed(a) > 128, redB = qRed(b) > 128;
      // A pixel counts once, whether its coverage or its colour disagrees. Cutting at 128 forgives
      // small antialiasing differences along the edges.
      differing += (qAlpha(a) > 128) != (qAlpha(b) > 128) || redA != redB;
    }
  // Keeps two nearly blank images from passing. With 3000 pixels painted, fewer than 150 may
  // differ.
  EXPECT_GT(painted, 1000);
  EXPECT_LT(differing, painted / 20) << differing << " of " << painted;
}

}  // namespace
}  // namespace quillet
