/*
 * Checks that UnistrokeRecognizer accepts roughly drawn circles, rectangles, triangles and lines
 * and rejects handwriting and scribbles. The helpers at the top build the strokes: outlines from
 * corners or curves, resampled by drawn() to an uneven pen speed and roughened by jittered(), and
 * words whose control points smooth() turns into a path. fixtures() gathers them with the expected
 * shape, or null for ink, and one test runs through the list. Everything is computed from fixed
 * formulas and seeds, so each run sees the same points. The remaining tests look at centring, the
 * smallest input and a recognizer with a single template.
 */
#include <application/handlers/unistroke_recognizer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quillet {
namespace {

// A hand-drawn looking trace of an outline: uneven spacing between samples
// and a small wobble across the path, as a mouse or pen delivers it.
std::vector<QPointF> drawn(const std::vector<QPointF>& corners, int samples, double wobble) {
  // Running length up to each corner, so that a distance along the path can be turned into a leg
  // and a place on it. Two corners and two samples are the least this function can take.
  std::vector<double> lengths{0};
  for (std::size_t i = 1; i < corners.size(); ++i)
    lengths.push_back(lengths.back() +
                      std::hypot(corners[i].x() - corners[i - 1].x(), corners[i].y() - corners[i - 1].y()));
  std::vector<QPointF> points;
  for (int i = 0; i < samples; ++i) {
    // Faster in the middle of the stroke than at its ends.
    const double u = static_cast<double>(i) / (samples - 1);
    // The sine term slows the ends and speeds up the middle: a quarter of the samples in, only an
    // eighth of the length is covered (0.25 - 1/8). Dividing by 8 keeps the speed above zero
    // throughout, so the pen never runs backwards.
    const double t = (u - std::sin(2 * std::numbers::pi * u) / 8) * lengths.back();
    std::size_t k = 1;
    while (k + 1 < lengths.size() && lengths[k] < t) ++k;
    // The lower bound keeps a repeated corner, a leg of no length, from dividing by zero, and the
    // clamp below catches rounding beyond either end of the leg.
    const double f = (t - lengths[k - 1]) / std::max(1e-9, lengths[k] - lengths[k - 1]);
    const QPointF p = corners[k - 1] + (corners[k] - corners[k - 1]) * std::clamp(f, 0.0, 1.0);
    points.push_back(p + QPointF(std::sin(i * 1.7) * wobble, std::cos(i * 2.3) * wobble));
  }
  return points;
}

// The 36 steps make 37 points, the last on top of the first, so the outline is closed. With y
// growing downwards, direction 1 runs clockwise and a start of -pi / 2 is the top.
std::vector<QPointF> ellipse(QPointF centre, double rx, double ry, double start, int direction) {
  std::vector<QPointF> points;
  for (int i = 0; i <= 36; ++i) {
    const double a = start + direction * 2 * std::numbers::pi * i / 36;
    points.push_back(centre + QPointF(std::cos(a) * rx, std::sin(a) * ry));
  }
  return points;
}

// The pen's small unsteadiness: a deterministic noise of that amplitude.
std::vector<QPointF> jittered(std::vector<QPointF> points, double amount, int seed) {
  // The seed shifts the phase of the waves, so strokes with different seeds do not share one
  // pattern. Neither coordinate moves by more than `amount`, since each is a product of two values
  // within 1.
  for (std::size_t k = 0; k < points.size(); ++k) {
    const double i = static_cast<double>(k);
    points[k] += QPointF(amount * std::sin(i * 1.7 + seed) * std::cos(i * 0.31 + seed * 2),
                         amount * std::cos(i * 2.3 + seed) * std::sin(i * 0.53 + seed));
  }
  return points;
}

// Through the control points as a hand moves through them (Catmull-Rom),
// `per` samples a segment.
std::vector<QPointF> smooth(const std::vector<QPointF>& control, int per) {
  // The first and last points are doubled because every segment needs a neighbour on both sides.
  // This lets the curve begin and end exactly on the given points.
  std::vector<QPointF> c{control.front()};
  c.insert(c.end(), control.begin(), control.end());
  c.push_back(control.back());
  std::vector<QPointF> points;
  // At t = 0 the formula gives p1 itself, so the path goes through each control point. Each
  // segment leaves out its end, which the next one adds as its start; n points give (n - 1) * per
  // + 1 samples.
  for (std::size_t i = 1; i + 2 < c.size(); ++i) {
    const QPointF p0 = c[i - 1], p1 = c[i], p2 = c[i + 1], p3 = c[i + 2];
    for (int k = 0; k < per; ++k) {
      const double t = static_cast<double>(k) / per, t2 = t * t, t3 = t2 * t;
      points.push_back(
          0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 + (3 * p1 - p0 - 3 * p2 + p3) * t3));
    }
  }
  // The last segment stops short of t = 1, so the end point is added here.
  points.push_back(control.back());
  return points;
}

// Round shapes of `samples` points: an ellipse that turns `turn` radians,
// its radius wobbling by `wobble` of itself.
std::vector<QPointF> oval(QPointF centre, double rx, double ry, double start, int direction,
                          double turn = 2 * std::numbers::pi, double wobble = 0, double phase = 0) {
  std::vector<QPointF> points;
  // `turn` decides whether the ends meet: 1.85 pi leaves a gap and 2.25 pi overlaps by an eighth
  // of a turn. The radius swells and shrinks twice per full turn.
  for (int i = 0; i <= 72; ++i) {
    const double a = start + direction * turn * i / 72;
    const double r = 1 + wobble * std::sin(2 * a + phase);
    points.push_back(centre + QPointF(std::cos(a) * rx * r, std::sin(a) * ry * r));
  }
  return points;
}

std::vector<QPointF> spiral(QPointF centre, double from, double to, double turns, int samples) {
  std::vector<QPointF> points;
  for (int i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / (samples - 1), a = turns * 2 * std::numbers::pi * t;
    // The radius changes evenly with the angle, so the windings lie at equal distances; a `from`
    // larger than `to` winds inwards.
    const double r = from + (to - from) * t;
    points.push_back(centre + QPointF(r * std::cos(a), r * std::sin(a)));
  }
  return points;
}

// Loops moving right, as in "eeee" or "llll".
std::vector<QPointF> loops(QPointF start, int count, double width, double height, int samples) {
  std::vector<QPointF> points;
  for (int i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / (samples - 1) * count * 2 * std::numbers::pi;
    // Each loop moves on by `width`, about 0.16 * width per radian, but the sine takes back up to
    // 0.45 * width per radian around the top. The pen therefore runs backwards there and the path
    // crosses itself, which makes loops rather than waves.
    points.push_back(start + QPointF(width * t / (2 * std::numbers::pi) + 0.45 * width * std::sin(t),
                                     -height * 0.5 * (1 - std::cos(t))));
  }
  return points;
}

// Arches, as in "mmmm".
std::vector<QPointF> garland(QPointF start, int count, double width, double height, int samples) {
  std::vector<QPointF> points;
  for (int i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / (samples - 1) * count, f = t - std::floor(t);
    // `f` is the place within one arch. The absolute sine falls to zero at both of its ends, which
    // leaves a sharp point between arches, and the power below 1 makes the sides steeper and the
    // top broader.
    points.push_back(start + QPointF(width * t, -height * std::pow(std::abs(std::sin(std::numbers::pi * f)), 0.7)));
  }
  return points;
}

// Back and forth `count` times across a box, along its width or its height.
std::vector<QPointF> zigzag(QPointF origin, double w, double h, int count, int samples, bool across) {
  std::vector<QPointF> corners;
  // `count` strokes need count + 1 corners. With `across` the path advances along the width and
  // swings over the height; without it the two are exchanged.
  for (int i = 0; i <= count; ++i) {
    corners.push_back(across ? origin + QPointF(w * i / count, i % 2 ? h : 0)
                             : origin + QPointF(i % 2 ? w : 0, h * i / count));
  }
  return drawn(corners, samples, 0);
}

// Cursive letters as control points on a baseline at 0, x-height 30; each
// ends where the next begins.
struct Letter {
  // The key that word() searches for.
  char name;
  std::vector<QPointF> control;
  // How far the next letter is moved along. In each entry it equals the x of the last control
  // point, which joins the letters; keep it so when adding one.
  double width;
};
const std::vector<Letter>& letters() {
  // Negative y is above the baseline, as on the page: tall letters reach -68 and the tail of the y
  // goes down to 40.
  static const std::vector<Letter> all = {
      {'m',
       {{0, 0},
        {3, -28},
        {7, -30},
        {10, -20},
        {11, 0},
        {13, -24},
        {17, -30},
        {20, -20},
        {21, 0},
        {23, -24},
        {27, -30},
        {30, -20},
        {31, 0},
        {34, -4}},
       34},
      {'i', {{0, 0}, {3, -26}, {5, -28}, {5, -10}, {7, 0}, {10, -4}}, 10},
      {'n', {{0, 0}, {3, -28}, {7, -30}, {10, -20}, {11, 0}, {13, -24}, {17, -30}, {20, -20}, {21, 0}, {24, -4}}, 24},
      {'u', {{0, 0}, {2, -28}, {3, -5}, {7, 0}, {11, -5}, {12, -28}, {12, -5}, {15, 0}, {18, -4}}, 18},
      {'e', {{0, 0}, {8, -10}, {12, -18}, {10, -26}, {5, -25}, {2, -15}, {4, -3}, {10, 0}, {15, -4}}, 15},
      {'l', {{0, 0}, {8, -30}, {12, -55}, {10, -68}, {6, -66}, {4, -50}, {5, -20}, {8, -2}, {13, 0}, {17, -4}}, 17},
      {'h',
       {{0, 0},
        {8, -30},
        {12, -55},
        {10, -68},
        {6, -66},
        {4, -50},
        {3, -20},
        {3, 0},
        {5, -20},
        {10, -30},
        {15, -22},
        {16, 0},
        {19, -4}},
       19},
      {'o',
       {{0, 0}, {3, -15}, {8, -28}, {13, -28}, {15, -15}, {12, -2}, {7, -2}, {5, -12}, {9, -26}, {16, -28}, {20, -26}},
       20},
      {'y',
       {{0, 0},
        {2, -28},
        {3, -8},
        {7, 0},
        {11, -8},
        {12, -28},
        {12, 10},
        {10, 35},
        {5, 40},
        {2, 32},
        {8, 15},
        {16, 2},
        {20, -2}},
       20},
      {'w',
       {{0, 0}, {2, -28}, {3, -8}, {7, 0}, {11, -10}, {12, -28}, {13, -8}, {17, 0}, {21, -10}, {22, -28}, {24, -26}},
       24},
      {'a',
       {{0, 0},
        {3, -10},
        {9, -26},
        {14, -28},
        {11, -28},
        {4, -20},
        {3, -6},
        {7, 0},
        {12, -10},
        {15, -28},
        {15, -5},
        {18, 0},
        {21, -4}},
       21},
      {'c', {{0, 0}, {6, -14}, {13, -26}, {11, -29}, {5, -24}, {3, -10}, {7, -1}, {13, 0}, {17, -4}}, 17},
  };
  return all;
}

// A word in one stroke, slanted as handwriting is.
std::vector<QPointF> word(const std::string& text, double scale = 1.5, int seed = 3) {
  std::vector<QPointF> control;
  double x = 0;
  for (char name : text) {
    // The result is used without a check, so each character of the text must have an entry in
    // letters().
    const auto letter =
        std::find_if(letters().begin(), letters().end(), [&](const Letter& l) { return l.name == name; });
    for (const QPointF& p : letter->control) {
      const QPointF at(x + p.x(), p.y());
      // A point that falls on the one before it is left out, since a doubled control point would
      // make the curve halt there.
      if (!control.empty() && std::abs(control.back().x() - at.x()) < 0.01 &&
          std::abs(control.back().y() - at.y()) < 0.01)
        continue;
      control.push_back(at);
    }
    x += letter->width;
  }
  // The slant moves a point right by a quarter of its height above the baseline: at y = -68 it is
  // 17 units. Tails below the line go left.
  for (QPointF& p : control) p = QPointF(100 + (p.x() - p.y() * 0.25) * scale, 300 + p.y() * scale);
  // Six samples a segment keep even the longest word within the limit tested below: "minimum" has
  // 73 control points and so 72 * 6 + 1 = 433 samples.
  return jittered(smooth(control, 6), 0.7, seed);
}

// A name with a big first letter, small loops and a flourish back under it.
std::vector<QPointF> signature() {
  std::vector<QPointF> control = {{0, 0},     {10, -40},  {25, -80},  {20, -95},  {8, -85},   {12, -40},  {20, 0},
                                  {15, 20},   {0, 22},    {-5, 10},   {15, -5},   {40, -20},  {55, -30},  {60, -15},
                                  {58, 0},    {70, -25},  {80, -30},  {85, -10},  {95, -25},  {105, -20}, {110, -5},
                                  {125, -30}, {130, -60}, {128, -70}, {122, -55}, {125, -10}, {140, -5},  {160, -25},
                                  {170, -15}, {175, 5},   {150, 15},  {80, 18},   {20, 16},   {-10, 20}};
  // Made larger than the words, by 1.6, and moved onto the page. Its 34 control points give 33 * 8
  // + 1 = 265 samples.
  for (QPointF& p : control) p = QPointF(100, 300) + p * 1.6;
  return jittered(smooth(control, 8), 0.8, 5);
}

struct Stroke {
  const char* what;
  std::vector<QPointF> points;
  // None: handwriting or a scribble, which stays ink.
  const char* expected;
};

// Shapes as a hand draws them, and handwriting and scribbles that no shape
// may replace. Fitting, the shapes score well above the threshold, and no
// shape comes near it for the others.
std::vector<Stroke> fixtures() {
  constexpr double pi = std::numbers::pi;
  return {
      {"circle from the left, anticlockwise", drawn(ellipse({300, 200}, 80, 70, pi, -1), 90, 2), "circle"},
      {"small circle from the top, clockwise", drawn(ellipse({50, 50}, 20, 22, -pi / 2, 1), 70, 0.5), "circle"},
      {"uneven circle, faster on one side", jittered(drawn(oval({300, 200}, 80, 70, pi, -1), 120, 0), 1.5, 1),
       "circle"},
      {"lopsided circle, its ends overlapping",
       jittered(drawn(oval({200, 200}, 90, 75, 0.3, 1, 2.25 * pi, 0.07, 1), 150, 0), 2, 3), "circle"},
      {"circle left open at the end", jittered(drawn(oval({200, 200}, 60, 64, 2, -1, 1.85 * pi, 0.05), 90, 0), 1.2, 4),
       "circle"},
      {"square from the bottom right, anticlockwise",
       drawn({{200, 200}, {200, 50}, {50, 50}, {50, 200}, {200, 200}}, 100, 2), "rectangle"},
      {"wide rectangle from the top left", drawn({{0, 0}, {300, 0}, {300, 120}, {0, 120}, {0, 0}}, 120, 1.5),
       "rectangle"},
      {"skewed rectangle that overshoots its start",
       jittered(drawn({{10, 12}, {250, 4}, {256, 150}, {14, 158}, {8, 6}, {40, 8}}, 160, 0), 2, 7), "rectangle"},
      {"rectangle with round corners",
       jittered(
           smooth(
               {{0, 0}, {150, -3}, {200, 0}, {205, 40}, {203, 100}, {200, 140}, {100, 143}, {0, 140}, {-3, 80}, {0, 0}},
               10),
           1.5, 31),
       "rectangle"},
      {"triangle from the bottom left", drawn({{20, 200}, {220, 200}, {120, 30}, {20, 200}}, 90, 2), "triangle"},
      {"tall triangle from its apex", jittered(drawn({{100, 0}, {160, 220}, {35, 215}, {98, 4}}, 110, 0), 2, 9),
       "triangle"},
      {"triangle left open", jittered(drawn({{120, 20}, {220, 190}, {20, 195}, {108, 35}}, 100, 0), 2, 32), "triangle"},
      {"diagonal line", drawn({{10, 300}, {250, 40}}, 80, 3), "line"},
      {"nearly horizontal line with a hook", drawn({{0, 100}, {400, 95}, {405, 110}}, 70, 2), "line"},
      {"slightly bowed vertical line", jittered(drawn({{300, 40}, {306, 200}, {304, 420}}, 90, 0), 1.5, 12), "line"},
      {"trembling line", jittered(drawn({{50, 50}, {400, 120}}, 200, 0), 4, 33), "line"},

      {"cursive \"minimum\", flat", word("minimum"), nullptr},
      {"cursive \"hello\"", word("hello"), nullptr},
      {"cursive \"yellow\"", word("yellow"), nullptr},
      {"cursive \"mean\"", word("mean"), nullptr},
      {"cursive \"ace\", large", word("ace", 2.2), nullptr},
      {"cursive \"wine\", small", word("wine", 1, 8), nullptr},
      {"signature", signature(), nullptr},
      {"zig-zag crossing out", jittered(zigzag({100, 200}, 300, 120, 14, 300, false), 1, 13), nullptr},
      {"zig-zag scribble", jittered(zigzag({100, 200}, 300, 150, 18, 300, true), 1, 14), nullptr},
      {"narrow zig-zag band", jittered(zigzag({100, 200}, 400, 40, 20, 300, true), 1, 15), nullptr},
      {"spiral inwards", jittered(spiral({200, 200}, 120, 15, 3, 300), 1, 16), nullptr},
      {"spiral outwards", jittered(spiral({200, 200}, 10, 100, 2.5, 250), 1, 17), nullptr},
      {"loops", jittered(loops({100, 300}, 8, 30, 60, 400), 1, 18), nullptr},
      {"tight loops", jittered(loops({100, 300}, 12, 12, 50, 500), 1, 19), nullptr},
      {"arches", jittered(garland({100, 300}, 8, 25, 40, 300), 1, 20), nullptr},
      {"check mark", jittered(drawn({{100, 200}, {140, 250}, {260, 80}}, 80, 0), 1, 21), nullptr},
      {"circle scribbled over and over",
       jittered(drawn(oval({200, 200}, 80, 70, 0, 1, 4.3 * pi, 0.25, 2), 300, 0), 3, 22), nullptr},
  };
}

TEST(UnistrokeRecognizerTest, ShapesFitAndHandwritingAndScribblesDoNot) {
  const UnistrokeRecognizer recognizer;
  for (const Stroke& stroke : fixtures()) {
    // Within what the pen looks at: 64 to 600 moves.
    ASSERT_GE(stroke.points.size(), 64u) << stroke.what;
    // Both limits guard the fixtures themselves: a stroke with too few points would be rejected
    // for its length, and a scribble would then pass without its form being tested.
    ASSERT_LE(stroke.points.size(), 600u) << stroke.what;
    // Searches all the default templates, while score() measures a stroke against one named shape.
    // The ink strokes are put to both.
    const auto result = recognizer.recognize(stroke.points);
    if (stroke.expected) {
      // Stops the test here when there is no result, as the lines below read from it.
      ASSERT_TRUE(result) << stroke.what << " (scores " << UnistrokeRecognizer::score(stroke.expected, stroke.points)
                          << ")";
      EXPECT_EQ(result->name, stroke.expected) << stroke.what << " (distance " << result->distance << ")";
      EXPECT_LE(result->distance, UnistrokeRecognizer::maxDistance) << stroke.what;
      EXPECT_GE(result->score, UnistrokeRecognizer::minScore) << stroke.what;
      continue;
    }
    // The message reads from the result, which is fine because it is only built when the
    // expectation fails, that is, when there is a result.
    EXPECT_FALSE(result) << stroke.what << " became a " << result->name.toStdString() << " (score " << result->score
                         << ")";
    // Not only the template that wins: no shape fits it.
    for (const char* shape : {"line", "circle", "rectangle", "triangle"}) {
      EXPECT_LT(UnistrokeRecognizer::score(shape, stroke.points), UnistrokeRecognizer::minScore)
          << stroke.what << " as a " << shape;
    }
  }
}

TEST(UnistrokeRecognizerTest, TheCircleIsCentredOnTheStrokeNotOnWhereThePenWasSlow) {
  // Many samples on the left half, few on the right.
  std::vector<QPointF> points;
  for (int i = 0; i <= 120; ++i) {
    // Squaring u makes the pen start slowly and speed up. It begins at pi / 2 and is halfway round
    // when u * u = 0.5, so 85 of the 121 points lie on the left half. A centre taken as the plain
    // mean of the points would be pulled to that side.
    const double u = static_cast<double>(i) / 120, a = std::numbers::pi / 2 + 2 * std::numbers::pi * (u * u);
    points.push_back(QPointF(300, 200) + QPointF(std::cos(a) * 80, std::sin(a) * 80));
  }
  const auto result = UnistrokeRecognizer().recognize(points);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->name, "circle");
  // For a circle, `first` and `second` are opposite corners of its box, so their middle is the
  // centre and their distance in x the diameter, 2 * 80.
  const QPointF centre = (result->first + result->second) / 2;
  EXPECT_NEAR(centre.x(), 300, 3);
  EXPECT_NEAR(centre.y(), 200, 3);
  EXPECT_NEAR(result->second.x() - result->first.x(), 160, 6);
}

TEST(UnistrokeRecognizerTest, NeedsSixtyFourPointsOfSomeLength) {
  const UnistrokeRecognizer recognizer;
  const auto outline = ellipse({100, 100}, 50, 50, 0, 1);
  // The same outline with one sample less and one more marks the exact limit. The hundred equal
  // points further down are enough in number but have no length to scale or resample by.
  EXPECT_FALSE(recognizer.recognize(drawn(outline, 63, 1)));
  EXPECT_TRUE(recognizer.recognize(drawn(outline, 64, 1)));
  EXPECT_FALSE(recognizer.recognize(std::vector<QPointF>(100, QPointF(5, 5))));
  EXPECT_FALSE(recognizer.recognize({}));
}

TEST(UnistrokeRecognizerTest, NothingFarFromEveryTemplate) {
  // With only a circle to match, a zigzag is too far from it.
  const UnistrokeRecognizer recognizer({UnistrokeRecognizer::makeTemplate("circle", ellipse({0, 0}, 100, 100, 0, 1))});
  std::vector<QPointF> zigzag;
  // Twelve corners 30 apart that swing over a height of 200. They are drawn with 100 samples, so a
  // lack of points cannot be the reason for the rejection.
  for (int i = 0; i < 12; ++i) zigzag.emplace_back(i * 30, i % 2 ? 200 : 0);
  EXPECT_FALSE(recognizer.recognize(drawn(zigzag, 100, 1)));
}

}  // namespace
}  // namespace quillet
