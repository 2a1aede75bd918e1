#include <application/handlers/unistroke_recognizer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quillet {
namespace {

// A hand-drawn looking trace of an outline: uneven spacing between samples
// and a small wobble across the path, as a mouse or pen delivers it.
std::vector<QPointF> drawn(const std::vector<QPointF>& corners, int samples, double wobble) {
  std::vector<double> lengths{0};
  for (std::size_t i = 1; i < corners.size(); ++i)
    lengths.push_back(lengths.back() +
                      std::hypot(corners[i].x() - corners[i - 1].x(), corners[i].y() - corners[i - 1].y()));
  std::vector<QPointF> points;
  for (int i = 0; i < samples; ++i) {
    // Faster in the middle of the stroke than at its ends.
    const double u = static_cast<double>(i) / (samples - 1);
    const double t = (u - std::sin(2 * std::numbers::pi * u) / 8) * lengths.back();
    std::size_t k = 1;
    while (k + 1 < lengths.size() && lengths[k] < t) ++k;
    const double f = (t - lengths[k - 1]) / std::max(1e-9, lengths[k] - lengths[k - 1]);
    const QPointF p = corners[k - 1] + (corners[k] - corners[k - 1]) * std::clamp(f, 0.0, 1.0);
    points.push_back(p + QPointF(std::sin(i * 1.7) * wobble, std::cos(i * 2.3) * wobble));
  }
  return points;
}

std::vector<QPointF> ellipse(QPointF centre, double rx, double ry, double start, int direction) {
  std::vector<QPointF> points;
  for (int i = 0; i <= 36; ++i) {
    const double a = start + direction * 2 * std::numbers::pi * i / 36;
    points.push_back(centre + QPointF(std::cos(a) * rx, std::sin(a) * ry));
  }
  return points;
}

struct Stroke {
  const char* what;
  std::vector<QPointF> points;
  const char* expected;
};

TEST(UnistrokeRecognizerTest, RecognisesDrawnShapes) {
  const UnistrokeRecognizer recognizer;
  const std::vector<Stroke> strokes = {
      {"circle from the left, anticlockwise", drawn(ellipse({300, 200}, 80, 70, std::numbers::pi, -1), 90, 2),
       "circle"},
      {"small circle from the top, clockwise", drawn(ellipse({50, 50}, 20, 22, -std::numbers::pi / 2, 1), 70, 0.5),
       "circle"},
      {"square from the bottom right, anticlockwise",
       drawn({{200, 200}, {200, 50}, {50, 50}, {50, 200}, {200, 200}}, 100, 2), "rectangle"},
      {"wide rectangle from the top left", drawn({{0, 0}, {300, 0}, {300, 120}, {0, 120}, {0, 0}}, 120, 1.5),
       "rectangle"},
      {"triangle from the bottom left", drawn({{20, 200}, {220, 200}, {120, 30}, {20, 200}}, 90, 2), "triangle"},
      {"diagonal line", drawn({{10, 300}, {250, 40}}, 80, 3), "line"},
      {"nearly horizontal line with a hook", drawn({{0, 100}, {400, 95}, {405, 110}}, 70, 2), "line"},
  };
  for (const Stroke& stroke : strokes) {
    const auto result = recognizer.recognize(stroke.points);
    ASSERT_TRUE(result) << stroke.what;
    EXPECT_EQ(result->name, stroke.expected) << stroke.what << " (distance " << result->distance << ")";
    EXPECT_LE(result->distance, UnistrokeRecognizer::maxDistance) << stroke.what;
  }
}

TEST(UnistrokeRecognizerTest, NeedsSixtyFourPointsOfSomeLength) {
  const UnistrokeRecognizer recognizer;
  const auto outline = ellipse({100, 100}, 50, 50, 0, 1);
  EXPECT_FALSE(recognizer.recognize(drawn(outline, 63, 1)));
  EXPECT_TRUE(recognizer.recognize(drawn(outline, 64, 1)));
  EXPECT_FALSE(recognizer.recognize(std::vector<QPointF>(100, QPointF(5, 5))));
  EXPECT_FALSE(recognizer.recognize({}));
}

TEST(UnistrokeRecognizerTest, NothingFarFromEveryTemplate) {
  // With only a circle to match, a zigzag is too far from it.
  const UnistrokeRecognizer recognizer({UnistrokeRecognizer::makeTemplate("circle", ellipse({0, 0}, 100, 100, 0, 1))});
  std::vector<QPointF> zigzag;
  for (int i = 0; i < 12; ++i) zigzag.emplace_back(i * 30, i % 2 ? 200 : 0);
  EXPECT_FALSE(recognizer.recognize(drawn(zigzag, 100, 1)));
}

}  // namespace
}  // namespace quillet
