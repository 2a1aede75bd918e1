// Hit tests of elements against a query polygon in each hit mode.

#include <application/renderers/hit_calculator.h>
#include <application/renderers/renderer.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/models/element/shape_element.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillet {
namespace {

// The corners run from the top left round to the bottom left, and the first is not repeated, so
// the calculators have to close the outline themselves. The third argument is the side length, not
// the far coordinate: square(2, 2, 3) spans 2 to 5 on both axes.
Polygon square(double left, double top, double size) {
  return {{left, top}, {left + size, top}, {left + size, top + size}, {left, top + size}};
}

// Short names for the modes, to keep the calls below readable. The case tables have fields of the
// same names: c.full is an expected result, while a bare full is the mode passed in.
constexpr auto none = HitElementMode::none_;
constexpr auto full = HitElementMode::full;
constexpr auto edges = HitElementMode::touchEdges;
constexpr auto anywhere = HitElementMode::touchAnywhere;

TEST(HitCalculatorTest, PointsAndPolygons) {
  const Polygon box = square(0, 0, 10);
  EXPECT_TRUE(HitCalculator::isPointInPolygon(box, {5, 5}));
  EXPECT_TRUE(HitCalculator::isPointInPolygon(box, {10, 4}));  // on an edge
  EXPECT_TRUE(HitCalculator::isPointInPolygon(box, {0, 0}));   // a vertex
  // Edges and vertices count as inside, but a point 0.001 past an edge does not, so any tolerance
  // has to stay below that.
  EXPECT_FALSE(HitCalculator::isPointInPolygon(box, {10.001, 4}));
  EXPECT_FALSE(HitCalculator::isPointInPolygon({}, {0, 0}));
  // With a finite third corner such as (0, 10) the point (1, 0.5) would lie inside. The NaN
  // coordinate makes the whole polygon miss.
  EXPECT_FALSE(HitCalculator::isPointInPolygon({{0, 0}, {10, 0}, {0, std::nan("")}}, {1, 0.5}));
  EXPECT_FALSE(HitCalculator::isPointInPolygon(box, {std::numeric_limits<double>::infinity(), 5}));

  const Polygon inner = square(2, 2, 3);
  EXPECT_TRUE(HitCalculator::isPolygonInPolygon(box, inner));
  // Swapping the arguments still gives true, although the box does not fit into the inner square.
  // Containment counts in either direction, so callers need not know which polygon is larger.
  EXPECT_TRUE(HitCalculator::isPolygonInPolygon(inner, box));
  // Both ends lie outside the box and no box corner lies on the segment. The hit can come only
  // from the crossing edges, not from testing vertices.
  EXPECT_TRUE(HitCalculator::isPolygonInPolygon(box, Polygon{{-5, 5}, {15, 5}}));  // a crossing segment
  EXPECT_FALSE(HitCalculator::isPolygonInPolygon(box, square(20, 20, 3)));
}

// A 10 by 10 rectangle element at the origin against queries in every mode.
TEST(HitCalculatorTest, RectangleElementInEachMode) {
  // Full wants the whole element inside the query, edges also accepts a crossed or touched
  // outline, and anywhere adds a query lying wholly inside the element. A lasso around the element
  // hits in edges mode too, though the outlines never meet. Contact at exactly (10, 10) counts, a
  // gap of 1e-9 does not.
  const DefaultHitCalculator rect(QRectF(0, 0, 10, 10));
  struct Case {
    const char* what;
    Polygon query;
    bool full, edges, anywhere;
  } cases[] = {
      {"a lasso around it", square(-5, -5, 20), true, true, true},
      {"a lasso inside it", square(2, 2, 3), false, false, true},
      {"touching one corner", square(10, 10, 5), false, true, true},
      {"1e-9 beyond its corner", square(10 + 1e-9, 10 + 1e-9, 5), false, false, false},
      {"across one edge", square(8, 2, 4), false, true, true},
      {"far away", square(50, 50, 5), false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rect.hitPolygon(c.query, full), c.full) << c.what;
    EXPECT_EQ(rect.hitPolygon(c.query, edges), c.edges) << c.what;
    EXPECT_EQ(rect.hitPolygon(c.query, anywhere), c.anywhere) << c.what;
    EXPECT_FALSE(rect.hitPolygon(c.query, none)) << c.what;
  }
  // Without a rectangle there is nothing to hit, even for the query that encloses the element
  // above.
  EXPECT_FALSE(DefaultHitCalculator(std::nullopt).hitPolygon(square(-5, -5, 20), anywhere));
}

TEST(HitCalculatorTest, StrokesAreHitByTheirCentreLine) {
  const PathHitCalculator dot(List<PathPoint>{PathPoint(5, 5, 1)});
  EXPECT_TRUE(dot.hitPolygon(square(0, 0, 10), anywhere));
  EXPECT_TRUE(dot.hitPolygon(square(0, 0, 10), full));
  // The point (5, 5) lies outside the square from 6 to 16.
  EXPECT_FALSE(dot.hitPolygon(square(6, 6, 10), anywhere));

  // A line from (0, 0) to (100, 0) passing 1 unit below a small query.
  const PathHitCalculator line(List<PathPoint>{PathPoint(0, 0, 1), PathPoint(50, 0, 1), PathPoint(100, 0, 1)});
  EXPECT_FALSE(line.hitPolygon(square(40, 1, 2), anywhere));
  // The query spans x from 40 to 42 and the stored points sit at 0, 50 and 100. None is inside, so
  // the hit has to come from the segment between two points.
  EXPECT_TRUE(line.hitPolygon(square(40, -1, 2), anywhere));
  EXPECT_TRUE(line.hitPolygon(square(40, -1, 2), edges));
  EXPECT_FALSE(line.hitPolygon(square(40, -1, 2), full));
  // The square runs from -1 to 101 and so encloses all three points, which is what full asks of a
  // stroke.
  EXPECT_TRUE(line.hitPolygon(square(-1, -1, 102), full));
  EXPECT_FALSE(PathHitCalculator(List<PathPoint>()).hitPolygon(square(0, 0, 10), anywhere));
}

TEST(HitCalculatorTest, ARotatedElementIsHitWhereItIsPainted) {
  // A 10 by 10 square turned 45° about its centre (5, 5): a corner now
  // reaches up to y = 5 − 7.07.
  const auto plain = std::make_shared<DefaultHitCalculator>(QRectF(0, 0, 10, 10));
  // The angle is in radians. Half the diagonal is 5 · √2 ≈ 7.07, and the query between y = -1.5
  // and -0.5 lies wholly within the raised tip.
  const TransformedHitCalculator turned(plain, QPointF(5, 5), M_PI / 4, 0);
  const Polygon aboveTheSquare = square(4.5, -1.5, 1);
  EXPECT_FALSE(plain->hitPolygon(aboveTheSquare, anywhere));
  EXPECT_TRUE(turned.hitPolygon(aboveTheSquare, anywhere));
  // Inside the turned square |x - 5| + |y - 5| is at most 7.07. The query's nearest corner (0.5,
  // 0.5) gives 9, so it lies in the space the turn has emptied.
  const Polygon oldCorner = square(0, 0, 0.5);  // where the unturned corner was
  EXPECT_TRUE(plain->hitPolygon(oldCorner, anywhere));
  EXPECT_FALSE(turned.hitPolygon(oldCorner, anywhere));

  // A renderer's calculator follows its element: a stroke is hit along its
  // points, not anywhere in its bounds.
  const auto pen = RendererBase::fromInstance(
      PenElement({.points = {PathPoint(0, 0, 1), PathPoint(10, 0, 1), PathPoint(10, 10, 1)}}));
  const auto calculator = hitCalculatorOf(*pen);
  // The query covers x from 9 to 11 and y from 4 to 6, across the vertical segment at x = 10.
  EXPECT_TRUE(calculator->hitPolygon(square(9, 4, 2), anywhere));
  EXPECT_FALSE(calculator->hitPolygon(square(1, 6, 2), anywhere));  // inside the bounds, off the line
}

TEST(HitCalculatorTest, ShapesAreHitByTheirOwnOutline) {
  const auto shapeOf = [](PathShape shape, QPointF a, QPointF b) {
    return RendererBase::fromInstance(ShapeElement(
        {.firstPosition = a, .secondPosition = b, .property = ShapeProperty({.shape = std::move(shape)})}));
  };
  struct Case {
    const char* name;
    std::shared_ptr<RendererBase> shape;
    Polygon query;
    bool full, edges, anywhere;
  };
  const auto circle = shapeOf(CircleShape(), {0, 0}, {100, 100});
  const auto triangle = shapeOf(TriangleShape(), {0, 0}, {100, 100});
  // The circle has its centre at (50, 50) and radius 50. The corner query's nearest point (5, 5)
  // is about 63.6 away, so it misses. The triangle's left side is at x = 44.5 where y = 11, well
  // right of the query that ends at x = 11. Its base at y = 100 runs through the query from 90 to
  // 110.
  const Case cases[] = {
      {"a query inside the circle", circle, square(40, 40, 20), false, false, true},
      {"a query around the circle", circle, square(-10, -10, 120), true, true, true},
      // Inside the circle's bounds, outside the circle.
      {"the circle's bounding corner", circle, square(0, 0, 5), false, false, false},
      // The apex sits at the top centre: the top-left corner is empty.
      {"the triangle's empty corner", triangle, square(1, 1, 10), false, false, false},
      {"across the triangle's base", triangle, square(40, 90, 20), false, true, true},
      {"a line crossed", shapeOf(LineShape(), {0, 0}, {100, 100}), square(45, 45, 10), false, true, true},
      {"beside a line", shapeOf(LineShape(), {0, 0}, {100, 100}), square(70, 10, 10), false, false, false},
      // A shape of no size is hit where its centre is.
      {"a point shape", shapeOf(RectangleShape(), {5, 5}, {5, 5}), square(0, 0, 10), true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto calculator = hitCalculatorOf(*c.shape);
    EXPECT_EQ(calculator->hitPolygon(c.query, full), c.full);
    EXPECT_EQ(calculator->hitPolygon(c.query, edges), c.edges);
    EXPECT_EQ(calculator->hitPolygon(c.query, anywhere), c.anywhere);
    EXPECT_FALSE(calculator->hitPolygon(c.query, none));
  }
}

}  // namespace
}  // namespace quillet
