/*
 * Checks the way from raw points to the outline, step by step: the point arithmetic, the options,
 * the smoothed points and finally whole polygons. Most strokes are straight lines along the x
 * axis, so that lengths, widths and point counts can be worked out by hand. Streamline is often
 * set to 0, which leaves the points where they were put, and a tiny size switches off the wait at
 * the start.
 */
#include <inkline/src/get_stroke.h>
#include <inkline/src/get_stroke_outline_points.h>
#include <inkline/src/get_stroke_points.h>
#include <inkline/src/get_stroke_radius.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace inkline {
namespace {

// The points lie at x = 0, step, 2 * step and so on, so the half width of an outline is simply its
// largest y.
std::vector<PointVector> line(int count, double step = 1, std::optional<double> pressure = std::nullopt) {
  std::vector<PointVector> points;
  for (int i = 0; i < count; ++i) points.emplace_back(i * step, 0, pressure);
  return points;
}

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

TEST(InklinePointVector, ArithmeticKeepsPressureAsDocumented) {
  const PointVector a(1, 2, 0.3), bare(4, 6);
  EXPECT_EQ((a + bare).pressure(), 0.3);
  EXPECT_EQ((bare + a).pressure(), 0.3);
  EXPECT_EQ((bare - a).pressure(), 0.3);
  // When both sides have a pressure, subtraction takes the one on the right.
  EXPECT_EQ((a - PointVector(0, 0, 0.9)).pressure(), 0.9);
  EXPECT_FALSE(a.unit().pressure());
  EXPECT_EQ(PointVector(0, 0).unit(), PointVector(0, 0));
  EXPECT_EQ(PointVector(3, 4).perpendicular(), PointVector(4, -3));
  EXPECT_TRUE(a == QPointF(1, 2));
  // The same place, but 0.3 against no pressure; only the comparison with a QPointF ignores it.
  EXPECT_FALSE(a == PointVector(1, 2));
  EXPECT_EQ(PointVector(1, 2).toString(), "PointVector(1, 2, null)");
  // Seen from the center the point is (1, 0); a quarter turn makes it (0, 1), which is (1, 2)
  // again in place. The cosine is not exactly 0, hence the tolerance.
  const PointVector turned = PointVector(2, 1).rotAround(PointVector(1, 1), M_PI / 2);
  EXPECT_NEAR(turned.x(), 1, 1e-12);
  EXPECT_NEAR(turned.y(), 2, 1e-12);
}

TEST(InklinePointVector, LerpOfPressuresAndNonFinitePoints) {
  // The pressures blend as well: 0.2 * 0.5 + 0.6 * 0.5 = 0.4.
  EXPECT_EQ(PointVector(0, 0, 0.2).lerp(PointVector(10, 0, 0.6), 0.5), PointVector(5, 0, 0.4));
  EXPECT_EQ(PointVector(0, 0).lerp(PointVector(10, 0, 0.6), 0.5).pressure(), 0.6);
  EXPECT_FALSE(PointVector(0, 0).lerp(PointVector(10, 0), 0.5).pressure());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // One bad coordinate is enough to discard the whole point, including its good y.
  EXPECT_EQ(PointVector(nan, 0).lerp(PointVector(3, 4), 0.5), PointVector(3, 4));
  EXPECT_EQ(PointVector(3, 4).lerp(PointVector(nan, 0), 0.5), PointVector(3, 4));
}

TEST(InklineStrokeOptions, JsonHoldsOnlyChangedValues) {
  EXPECT_EQ(StrokeOptions{}.toJson(), (QVariantMap{{"f", false}}));
  StrokeOptions options;
  options.size = 4;
  options.simulatePressure = false;
  // The key "f" stays although it has its default value.
  EXPECT_EQ(options.toJson(), (QVariantMap{{"s", 4.0}, {"sp", false}, {"f", false}}));
  EXPECT_NE(hashValue(options), hashValue(StrokeOptions{}));
}

TEST(InklineStrokePoints, TwoPointsBecomeFiveEvenlySpaced) {
  StrokeOptions options;
  options.streamline = 0;  // no pull: the stroke points are the working points
  // Far below the first step of 2.5, so no point is held back at the start.
  options.size = 0.001;
  const auto points = getStrokePoints({PointVector(0, 0), PointVector(10, 0)}, options);
  ASSERT_EQ(points.size(), 5u);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(points[k].point.toOffset(), QPointF(2.5 * k, 0)) << k;
  EXPECT_EQ(points[0].vector, points[1].vector);
  // Directions point back towards the start, so a line to the right has -1 here.
  EXPECT_EQ(points[1].vector, PointVector(-1, 0));
  EXPECT_EQ(points[4].runningLength, 10);
}

TEST(InklineStrokePoints, StartWaitsForTheMinimumLength) {
  StrokeOptions options;
  options.streamline = 0;
  options.size = 5;
  const auto points = getStrokePoints(line(8), options);
  // Dropped points still count their distance from the last kept point:
  // 1 + 2 + 3 reaches 5 at (3, 0).
  ASSERT_EQ(points.size(), 6u);
  EXPECT_EQ(points[1].point.toOffset(), QPointF(3, 0));
  EXPECT_EQ(points[1].distance, 3);
  EXPECT_EQ(points[1].runningLength, 6);
  // Four more steps of 1 bring 6 to 10, although the line itself is only 7 long.
  EXPECT_EQ(points[5].runningLength, 10);
}

TEST(InklineStrokePoints, NonFinitePointIsDroppedAsARepeat) {
  StrokeOptions options;
  options.streamline = 0;
  options.size = 0.001;
  auto points = line(4);
  // The infinite point sits between x = 1 and x = 2; the result must be as if it were not there,
  // distances included.
  points.insert(points.begin() + 2, PointVector(std::numeric_limits<double>::infinity(), 0));
  EXPECT_EQ(getStrokePoints(points, options), getStrokePoints(line(4), options));
}

TEST(InklineStroke, EmptyInputOrNoSizeGivesNoOutline) {
  EXPECT_TRUE(getStroke({}).empty());
  // NaN is among them because it fails any comparison, so a plain test for size <= 0 would let it
  // through.
  for (double size : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
    StrokeOptions options;
    options.size = size;
    EXPECT_TRUE(getStroke(line(5), options).empty()) << size;
  }
}

TEST(InklineStroke, OnePointIsASmallDisc) {
  StrokeOptions options;
  options.size = 8;
  const auto outline = getStroke({PointVector(10, 10)}, options);
  const auto strokePoints = getStrokePoints({PointVector(10, 10)}, options);
  // The lone point got a neighbour one unit off on both axes, so it is drawn as a very short line
  // and not as a dot.
  ASSERT_EQ(strokePoints.size(), 2u);
  EXPECT_GT(outline.size(), 42u);
  // With t = 0.575 the second center lies about 0.81 away and its radius is about 4.04, which
  // stays within 5.5.
  for (QPointF p : outline) EXPECT_LT(distance(p, QPointF(10, 10)), 4 + 1.5);
  // Two equal points are the same stroke as one.
  EXPECT_EQ(getStroke({PointVector(10, 10), PointVector(10, 10)}, options), outline);
}

// Three equal points escape the special cases for one and two points. The walk then drops them as
// repeats, a single stroke point remains, and that takes the dot branch with radius 8 / 2 = 4.
TEST(InklineStroke, RepeatedPointIsThirteenPointDot) {
  StrokeOptions options;
  options.size = 8;
  options.thinning = 0;
  const auto outline = getStroke({PointVector(3, 4), PointVector(3, 4), PointVector(3, 4)}, options);
  ASSERT_EQ(outline.size(), 13u);
  for (QPointF p : outline) EXPECT_NEAR(distance(p, QPointF(3, 4)), 4, 1e-9);
}

// Counts: left and right sides plus the end cap (29) and the start cap (13).
TEST(InklineStroke, CapsAddFortyTwoPoints) {
  StrokeOptions options;
  options.size = 4;
  options.smoothing = 0;  // keep every side point, so the sides are countable
  options.streamline = 0;
  const auto strokePoints = getStrokePoints(line(20), options);
  const auto outline = getStrokeOutlinePoints(strokePoints, options);
  // A straight line has no corner: one point per side per stroke point.
  EXPECT_EQ(outline.size(), 2 * strokePoints.size() + 42);
}

TEST(InklineStroke, WideStrokeIsAChainOfCornerCaps) {
  StrokeOptions options;
  // 200 / 128 is about 1.56, more than a dot product of unit vectors can reach.
  options.size = 200;  // corner threshold above 1: every point is a corner
  options.streamline = 0;
  const auto strokePoints = getStrokePoints(line(400), options);
  // The wait ends at x = 20, where 1 + 2 + ... + 20 = 210 passes the size of 200, so plenty of the
  // 400 points remain.
  ASSERT_GT(strokePoints.size(), 2u);
  // A corner adds 15 points to each side: 14 of the half turn and one for the new direction.
  EXPECT_EQ(getStrokeOutlinePoints(strokePoints, options).size(), 30 * strokePoints.size() + 42);
}

// Measures only between x = 15 and x = 45. The line ends at 59 and the largest radius is 7.5, so
// neither cap reaches into that stretch.
TEST(InklineStroke, WidthFollowsThinningAndPressure) {
  auto halfWidth = [](double thinning, double pressure) {
    StrokeOptions options;
    options.size = 10;
    options.thinning = thinning;
    // Otherwise the pressures given to the points would be ignored.
    options.simulatePressure = false;
    options.streamline = 0;
    double widest = 0;
    for (QPointF p : getStroke(line(60, 1, pressure), options))
      if (p.x() > 15 && p.x() < 45) widest = std::max(widest, std::abs(p.y()));
    return widest;
  };
  EXPECT_NEAR(halfWidth(0, 1), 5, 1e-9);
  EXPECT_NEAR(halfWidth(0, 0.1), 5, 1e-9);
  // By the formula 10 * (0.5 + 0.5 * 0.5) = 7.5 at full pressure, and 10 * (0.5 - 0.5 * 0.4) = 3
  // at 0.1.
  EXPECT_NEAR(halfWidth(0.5, 1), getStrokeRadius(10, 0.5, 1), 1e-9);
  EXPECT_NEAR(halfWidth(0.5, 0.1), getStrokeRadius(10, 0.5, 0.1), 1e-9);
  EXPECT_NEAR(halfWidth(1, 0), 0.01, 1e-9);  // never below 0.01
}

// At a step of 10 the speed is at its limit and the target pressure 0, so each point multiplies
// the pressure by 0.725. The opening average already brings it to about 0.13, a radius near 3.2,
// while the slow line stays at 5 or a little more.
TEST(InklineStroke, SimulatedPressureThinsAFastStroke) {
  StrokeOptions options;
  options.size = 10;
  options.streamline = 0;
  auto widest = [&](double step) {
    double result = 0;
    for (QPointF p : getStroke(line(40, step), options)) result = std::max(result, std::abs(p.y()));
    return result;
  };
  // Steps of a whole size lower the pressure; small steps barely move it.
  EXPECT_LT(widest(10), widest(0.5));
}

// Buffers kept from one outline to the next, long after short and a dot
// after a line, give each the outline it has alone.
TEST(StrokeTest, ReusedBuffersGiveEachStrokeItsOwnOutline) {
  // Own pressures make the widths differ between strokes, so a value left over from the one before
  // would show.
  StrokeOptions pressed;
  pressed.simulatePressure = false;
  // The empty stroke follows a long one on purpose: it must clear the outline even though it adds
  // nothing.
  const std::vector<std::pair<std::vector<PointVector>, StrokeOptions>> strokes = {
      {line(200, 1, 0.7), pressed}, {line(3), {}}, {{PointVector(10, 10)}, {}},
      {line(60, 2, 0.3), pressed},  {{}, {}},      {line(2), {}}};
  StrokeBuffers buffers;
  std::vector<QPointF> outline;
  for (const auto& [points, options] : strokes) {
    getStroke(points, options, buffers, outline);
    // The form that allocates its own vectors serves as the reference; the comparison is exact, as
    // both run the same steps.
    EXPECT_EQ(outline, getStroke(points, options)) << points.size();
  }
}

}  // namespace
}  // namespace inkline
