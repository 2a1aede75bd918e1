/*
 * Pins down the numeric edge cases of the geometry helpers: areas with negative sizes, hit tests
 * at edges, rectangle unions, offset text, typed numbers and the zoom for actual size. The area
 * cases build their input with the two small functions below. Results that go through trigonometry
 * or scaling are compared with a tolerance, the others exactly.
 */
#include <application/helpers/actual_size_zoom.h>
#include <application/helpers/area_helper.h>
#include <application/helpers/number_input.h>
#include <application/helpers/offset_helper.h>
#include <application/helpers/rect_helper.h>

#include <quillet_api/models/page/document_page.h>
#include <tov_sysapi/display_metrics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace quillet {
namespace {

Area area(QString name, double x, double y, double w, double h) {
  return Area({.name = std::move(name), .width = w, .height = h, .position = QPointF(x, y)});
}

// The areas keep the order given here, which the lookup tests rely on.
DocumentPage pageWith(std::vector<Area> areas) { return DocumentPage({.areas = List<Area>(std::move(areas))}); }

TEST(GeometryAreaHelper, NegativeSizeExtendsLeftAndUp) {
  // A width of -50 from x = 100 covers 50 to 100; the height of 20 still runs down from 100 to
  // 120.
  EXPECT_EQ(AreaHelper::rect(area("", 100, 100, -50, 20)), QRectF(QPointF(50, 100), QPointF(100, 120)));
  EXPECT_EQ(AreaHelper::rect(area("", 0, 0, 10, -10)), QRectF(0, -10, 10, 10));
}

TEST(GeometryAreaHelper, HitHonoursToleranceAndExclusiveFarEdges) {
  const Area a = area("", 0, 0, 10, 10);
  // The point lies 3 left of the area: inside with a tolerance of 5, outside without one.
  EXPECT_TRUE(AreaHelper::hit(a, QPointF(-3, 5), 5));
  EXPECT_FALSE(AreaHelper::hit(a, QPointF(-3, 5)));
  // The far edge at x = 10 is outside while the corner at 0, 0 is inside, so of two areas side by
  // side only one claims a point on the shared edge.
  EXPECT_FALSE(AreaHelper::hit(a, QPointF(10, 5)));
  EXPECT_TRUE(AreaHelper::hit(a, QPointF(0, 0)));
}

TEST(GeometryAreaHelper, PageLookupsKeepPageOrder) {
  const DocumentPage page = pageWith({area("a", 0, 0, 10, 10), area("b", 5, 5, 10, 10), area("c", 50, 50, 1, 1)});
  // The point 6, 6 lies in both a (0 to 10) and b (5 to 15); the single lookup gives the earlier
  // one on the page.
  EXPECT_EQ(DocumentAreaHelper::getArea(page, QPointF(6, 6))->name(), "a");
  EXPECT_FALSE(DocumentAreaHelper::getArea(page, QPointF(30, 30)));
  const auto hits = DocumentAreaHelper::getAreas(page, QPointF(12, 12), 0);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].name(), "b");
  EXPECT_EQ(DocumentAreaHelper::getAreas(page, QPointF(6, 6), 0).size(), 2u);
}

TEST(GeometryAreaHelper, AreaNameSkipsTakenNames) {
  const auto english = [](int n) { return QStringLiteral("Area %1").arg(n); };
  EXPECT_EQ(DocumentPageHelper::createAreaName(DocumentPage(), english), "Area 1");
  const DocumentPage page =
      pageWith({area("Area 1", 0, 0, 1, 1), area("Area 4", 0, 0, 1, 1), area("Plan", 0, 0, 1, 1)});
  // The free numbers 2 and 3 are not filled in: with Area 1 and Area 4 among three areas, the next
  // name is Area 5.
  EXPECT_EQ(DocumentPageHelper::createAreaName(page, english), "Area 5");
}

TEST(GeometryRectHelper, NormalizePolygonAndUnion) {
  // These corners give a width of -10 and a height of -5; normalizing moves the origin to 0, 5 and
  // makes both sizes positive.
  EXPECT_EQ(RectHelper::normalized(QRectF(QPointF(10, 10), QPointF(0, 5))), QRectF(0, 5, 10, 5));
  // A quarter turn about the centre 1, 1 takes the first corner from 0, 0 to 2, 0. The tolerance
  // is needed because the cosine of M_PI / 2 is not exactly zero in floating point.
  const auto turned = RectHelper::toPolygon(QRectF(0, 0, 2, 2), M_PI / 2);
  EXPECT_NEAR(turned[0].x(), 2, 1e-12);
  EXPECT_NEAR(turned[0].y(), 0, 1e-12);
  EXPECT_EQ(RectHelper::toPolygon(QRectF(0, 0, 2, 2))[2], QPointF(2, 2));

  EXPECT_FALSE(RectsHelper::expandRects({}));
  EXPECT_EQ(RectsHelper::expandRects({QRectF(1, 2, 3, 4)}), QRectF(1, 2, 3, 4));
  EXPECT_EQ(RectsHelper::expandRects({QRectF(0, 0, 1, 1), QRectF(5, -5, 1, 1)}), QRectF(QPointF(0, -5), QPointF(6, 1)));
  // A NaN edge must show in the union; plain min and max comparisons could silently drop it,
  // depending on the order of the rectangles.
  EXPECT_TRUE(std::isnan(RectsHelper::expandRects({QRectF(0, 0, 1, 1), QRectF(NAN, 0, 1, 1)})->left()));

  // Rectangles that only touch at x = 10 do not overlap; starting at 9.9 they share a strip 0.1
  // wide.
  EXPECT_FALSE(RectHelper::overlaps(QRectF(0, 0, 10, 10), QRectF(10, 0, 5, 5)));
  EXPECT_TRUE(RectHelper::overlaps(QRectF(0, 0, 10, 10), QRectF(9.9, 0, 5, 5)));
}

TEST(GeometryOffsetHelper, ThreeDecimalText) {
  EXPECT_EQ(OffsetHelper::roundedX(QPointF(1.5, -2)), "1.500");
  EXPECT_EQ(OffsetHelper::roundedY(QPointF(1.5, -2.00049)), "-2.000");
}

TEST(GeometryNumberInput, ParsesTypedNumbers) {
  // A lone comma is a decimal separator, but a comma together with a point is refused rather than
  // guessed at. Outer spaces are ignored. Words for infinity or NaN, hexadecimal and values too
  // large for a double, such as 1e999, give no number.
  const std::vector<std::pair<QString, std::optional<double>>> cases = {{"1,5", 1.5},
                                                                        {"  2e3 ", 2000.0},
                                                                        {"-0,25", -0.25},
                                                                        {"1,000.5", std::nullopt},
                                                                        {"", std::nullopt},
                                                                        {"abc", std::nullopt},
                                                                        {"Infinity", std::nullopt},
                                                                        {"NaN", std::nullopt},
                                                                        {"1e999", std::nullopt},
                                                                        {"0x10", std::nullopt},
                                                                        {".5", 0.5}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseDoubleInput(text), expected) << text.toStdString();
}

TEST(GeometryActualSizeZoom, RealSizeOnCalibratedDisplays) {
  EXPECT_NEAR(actualSizeZoom(DisplayMetrics{96, 96}, 1), 1, 1e-12);
  // 96 is the baseline, so 192 doubles the zoom, and a second argument of 2 halves it again: 192 /
  // 96 / 2 = 1.
  EXPECT_NEAR(actualSizeZoom(DisplayMetrics{192, 192}, 1), 2, 1e-12);
  EXPECT_NEAR(actualSizeZoom(DisplayMetrics{192, 192}, 2), 1, 1e-12);
  // Zero and NaN are refused with an exception, so no infinite or NaN zoom reaches the caller.
  EXPECT_THROW(actualSizeZoom(DisplayMetrics{}, 0), std::invalid_argument);
  EXPECT_THROW(actualSizeZoom(DisplayMetrics{}, NAN), std::invalid_argument);
}

}  // namespace
}  // namespace quillet
