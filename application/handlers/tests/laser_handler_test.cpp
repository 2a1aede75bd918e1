/*
 * Tests the laser pointer, whose strokes are shown as foregrounds and leave the document
 * untouched. A stroke sits in elements() under its pointer while that is down and moves to trail()
 * on release. The trail then ages by the host's manual clock, staying whole at first and then
 * fading or shrinking during the hide time. A test therefore draws, advances the clock by a chosen
 * time, and looks at what createForegrounds() returns.
 */
#include <application/handlers/laser_handler.h>
#include <application/handlers/tests/handler_test_host.h>
#include <application/renderers/elements/pen_renderer.h>
#include <application/renderers/tests/render_test_support.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::HandlerTestHost;

class LaserHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::ensureGuiApplication(); }

  // A stroke of `points` samples, lifted at the end.
  void draw(LaserHandler& laser, int points = 3, int pointer = 1) {
    // The press is at x = 10, the moves follow 10 apart and the release adds a last point, so a
    // stroke has points + 1 points: 10, 20, 30 and 40 by default.
    laser.onPointerDown(PointerEvent{.pointer = pointer, .localPosition = {10, 10}}, host.context());
    for (int i = 1; i < points; ++i)
      laser.onPointerMove(PointerEvent{.pointer = pointer, .localPosition = {10.0 + 10 * i, 10}}, host.context());
    laser.onPointerUp(PointerEvent{.pointer = pointer, .localPosition = {10.0 + 10 * points, 10}}, host.context());
  }
  // The cast is to a reference, so a foreground of another kind throws and fails the test.
  std::vector<PenElement> shown(LaserHandler& laser) {
    std::vector<PenElement> elements;
    for (const auto& r : laser.createForegrounds(host, DocumentPage(), std::nullopt))
      elements.push_back(dynamic_cast<const PenRenderer&>(*r).element());
    return elements;
  }
  // Reads the alpha from the top byte of the ARGB value of the first stroke only; no value means
  // that nothing is shown.
  std::optional<int> alphaShown(LaserHandler& laser) {
    const auto elements = shown(laser);
    if (elements.empty()) return std::nullopt;
    return int(elements.front().property().paint().previewColor().value() >> 24);
  }

  HandlerTestHost host;
};

// The default trail stays for 5000 ms and fades over 500. At 4900 it is whole, at 5250 half of the
// fade is over (255 / 2, about 128), and at 5550 it is gone.
TEST_F(LaserHandlerTest, TheTrailStaysThenFadesOverItsHideTime) {
  LaserHandler laser{LaserTool()};
  draw(laser);
  host.clock.advance(Duration(4900));
  EXPECT_EQ(alphaShown(laser), 255);
  host.clock.advance(Duration(350));
  ASSERT_TRUE(alphaShown(laser));
  EXPECT_NEAR(*alphaShown(laser), 128, 1);
  host.clock.advance(Duration(300));
  EXPECT_FALSE(alphaShown(laser)) << "gone at the first tick after the full time";
  EXPECT_FALSE(laser.isTimerRunning());
}

// Negative times count as zero, and a hide time that is not a number adds nothing: 2.3456 seconds
// give 2345.6 ms, rounded to 2346.
TEST_F(LaserHandlerTest, DurationsOfNoTimeOrBelowEndTheTrailAtOnceWithoutBrokenAlpha) {
  struct Case {
    double duration, hideDuration;
    Duration fullDuration;
  };
  for (const Case& c : {Case{5, 0, Duration(5000)}, Case{0, 0, Duration(0)}, Case{-3, -1, Duration(0)},
                        Case{2.3456, qQNaN(), Duration(2346)}}) {
    LaserHandler laser{LaserTool({.duration = c.duration, .hideDuration = c.hideDuration})};
    EXPECT_EQ(laser.fullDuration(), c.fullDuration) << c.duration;
    draw(laser);
    EXPECT_EQ(alphaShown(laser), c.fullDuration > Duration::zero() ? std::optional(255) : std::nullopt) << c.duration;
    host.clock.advance(c.fullDuration - Duration(1));
    // A trail of no duration has no moment at which it is whole.
    if (c.fullDuration > Duration(1)) {
      EXPECT_EQ(alphaShown(laser), 255) << c.duration;
    }
    host.clock.advance(Duration(2));
    EXPECT_FALSE(alphaShown(laser)) << c.duration;
    // The trail is already out of sight; the timer needs up to one more tick to notice and stop.
    host.clock.advance(LaserHandler::tickInterval);
    EXPECT_FALSE(laser.isTimerRunning()) << c.duration;
  }
}

TEST_F(LaserHandlerTest, APathTrailIsEatenFromItsStart) {
  LaserHandler laser{LaserTool({.animation = LaserAnimation::path})};
  // Down, eight moves and the release: ten points.
  draw(laser, 9);
  ASSERT_EQ(laser.trail().size(), 1u);
  ASSERT_EQ(laser.trail()[0].points().size(), 10u);
  // Halfway through the hide time, half of the ten points are gone. Only the drawn copy is cut, as
  // trail() still holds all ten and the first one shown is its point 5.
  host.clock.advance(Duration(5250));
  const auto elements = shown(laser);
  ASSERT_EQ(elements.size(), 1u);
  ASSERT_EQ(elements[0].points().size(), 5u);
  EXPECT_EQ(elements[0].points()[0], laser.trail()[0].points()[5]);
}

// The trail ages while a pointer is held down, but the held stroke does not. After 10 seconds a
// further move joins the same stroke, making three points, and its release starts a new trail.
TEST_F(LaserHandlerTest, APointerHeldStillKeepsItsStrokeAndDrawsOn) {
  LaserHandler laser{LaserTool()};
  draw(laser, 3, 2);
  laser.onPointerDown(PointerEvent{.pointer = 1, .localPosition = {10, 50}}, host.context());
  laser.onPointerMove(PointerEvent{.pointer = 1, .localPosition = {20, 50}}, host.context());
  host.clock.advance(Duration(10000));
  EXPECT_TRUE(laser.trail().empty()) << "the lifted stroke aged away";
  ASSERT_EQ(laser.elements().size(), 1u);
  laser.onPointerMove(PointerEvent{.pointer = 1, .localPosition = {30, 50}}, host.context());
  ASSERT_EQ(laser.elements().size(), 1u);
  EXPECT_EQ(laser.elements().begin()->second.points().size(), 3u);
  EXPECT_EQ(shown(laser).size(), 1u);
  laser.onPointerUp(PointerEvent{.pointer = 1, .localPosition = {40, 50}}, host.context());
  EXPECT_EQ(laser.trail().size(), 1u);
  EXPECT_TRUE(laser.isTimerRunning());
}

TEST_F(LaserHandlerTest, ResetAndDisposeClearTheScreenAndStopTheTimer) {
  for (bool dispose : {false, true}) {
    LaserHandler laser{LaserTool()};
    draw(laser);
    // A second pointer is still down, so there is both a lifted and a held stroke to clear.
    laser.onPointerDown(PointerEvent{.pointer = 3, .localPosition = {10, 50}}, host.context());
    laser.onPointerMove(PointerEvent{.pointer = 3, .localPosition = {20, 50}}, host.context());
    dispose ? laser.dispose(host) : laser.resetInput(host);
    EXPECT_TRUE(shown(laser).empty());
    EXPECT_FALSE(laser.isTimerRunning());
    EXPECT_TRUE(host.events.empty()) << "the laser never changes the document";
  }
}

// The second stroke ends at 3000 ms. At 5600 the first alone would be gone, but the age counts
// from the second and is only 2600. A further 2650 makes it 5250, the middle of the fade.
TEST_F(LaserHandlerTest, TheTrailAgesFromTheLastPointDrawnAnywhere) {
  LaserHandler laser{LaserTool()};
  draw(laser, 3, 1);
  host.clock.advance(Duration(3000));
  draw(laser, 3, 2);
  host.clock.advance(Duration(2600));
  ASSERT_EQ(shown(laser).size(), 2u);
  EXPECT_EQ(alphaShown(laser), 255) << "both wait for the second stroke's time";
  host.clock.advance(Duration(2650));
  EXPECT_NEAR(*alphaShown(laser), 128, 1);
  // A new stroke while the trail fades makes it whole again.
  draw(laser, 3, 3);
  const auto elements = shown(laser);
  ASSERT_EQ(elements.size(), 3u);
  for (const PenElement& e : elements) EXPECT_EQ(e.property().paint().previewColor().value() >> 24, 255u);
}

}  // namespace
}  // namespace quillet
