/*
 * Checks how a RulerHandler is turned, moved, drawn and snapped to. A gesture calls
 * beginTransform(), then a transform method for each update, then endTransform(); the updates
 * change the ruler's position and rotation, which the slider, the edge snapping and the foreground
 * then read. Angles from gestures are pulled to nearby right angles, while angles set directly are
 * kept as they are. Pointer positions and the ruler's rectangle are in viewport coordinates.
 */
#include <application/handlers/ruler_handler.h>

#include <application/handlers/hand_handler.h>
#include <application/handlers/pen_handler.h>
#include <application/handlers/select_handler.h>
#include <application/renderers/foregrounds/ruler_renderer.h>

#include <application/handlers/tests/handler_test_host.h>

#include <gtest/gtest.h>

#include <numbers>

namespace quillet {
namespace {

using test_support::HandlerTestHost;

// Its centre, (400, 300), is where an unmoved ruler lies and what it turns about; the coordinates
// in the tests below are chosen around it.
const QSizeF viewport(800, 600);

TEST(RulerRotationTest, GestureAnglesSnapToRightAngles) {
  struct Case {
    double degrees, shown;
  };
  // Angles are first brought into one turn, then pulled to a right angle up to 5 degrees away: 85
  // snaps and 84 does not. So -88 becomes 272 and shows 270, and 724 becomes 4 and shows 0. Near a
  // full turn the result is 0, not 360.
  for (const Case& c : std::vector<Case>{{92, 90},
                                         {88, 90},
                                         {85, 90},
                                         {84, 84},
                                         {357, 0},
                                         {3, 0},
                                         {45, 45},
                                         {-88, 270},
                                         {724, 0},
                                         {180.5, 180},
                                         {-0.0, 0}})
    EXPECT_DOUBLE_EQ(snapRulerRotation(c.degrees), c.shown) << c.degrees;
}

TEST(RulerHandlerTest, AngleSliderShowsTypedAnglesAsTheyAre) {
  HandlerTestHost host;
  RulerHandler ruler{RulerTool()};
  // Selecting the ruler toggles it, so it can be on beside the active tool.
  EXPECT_EQ(ruler.onSelected(host), SelectState::toggle);

  // A two-finger turn to 92 degrees shows 90.
  ruler.beginTransform(QPointF(0, 0));
  // Gestures report radians, while the ruler and its slider use degrees.
  ruler.transformWithScaleUpdate(host.context(), ScaleUpdateDetails{.rotation = 92 * std::numbers::pi / 180});
  EXPECT_DOUBLE_EQ(ruler.rotation(), 90);
  EXPECT_EQ(host.refreshes, 1);

  RuntimeProperties properties = ruler.getRuntimeProperties(host);
  ASSERT_EQ(properties.size(), 1u);
  // Refers into the list above, which has to stay alive while the callback is used. The value in
  // it is not updated by later changes, so the last check asks for the properties again.
  const RuntimeSliderProperty& angle = properties[0];
  EXPECT_EQ(angle.header, "Angle");
  EXPECT_EQ(angle.value, 90);
  EXPECT_EQ(angle.min, 0);
  EXPECT_EQ(angle.max, 360);
  EXPECT_EQ(angle.fractionDigits, 1);
  EXPECT_EQ(angle.defaultValue, 0);
  EXPECT_EQ(angle.step, 1);
  // Without clamping, a typed value outside 0 to 360 reaches the callback, which wraps it: 372
  // gives 12 and -30 gives 330.
  EXPECT_FALSE(angle.clamp);

  // Typed, 92 stays 92; values past a turn wrap; the view refreshes without baking.
  angle.onChangeEnd(92);
  // The same 92 that snapped to 90 as a gesture is kept here.
  EXPECT_DOUBLE_EQ(ruler.rotation(), 92);
  EXPECT_EQ(host.refreshesWithoutBake, 1);
  angle.onChangeEnd(372);
  EXPECT_DOUBLE_EQ(ruler.rotation(), 12);
  angle.onChangeEnd(-30);
  EXPECT_DOUBLE_EQ(ruler.rotation(), 330);
  EXPECT_DOUBLE_EQ(ruler.getRuntimeProperties(host)[0].value, 330);
}

TEST(RulerHandlerTest, GestureMovesTheRulerWithItsFocalPoint) {
  HandlerTestHost host;
  RulerHandler ruler{RulerTool()};
  ruler.beginTransform(QPointF(100, 100));
  // Each update holds the pointer's current place and the rotation since the gesture began, not
  // since the last update.
  ruler.transformWithScaleUpdate(host.context(),
                                 ScaleUpdateDetails{.localFocalPoint = QPointF(130, 90), .rotation = 0.1});
  ruler.transformWithScaleUpdate(host.context(),
                                 ScaleUpdateDetails{.localFocalPoint = QPointF(150, 80), .rotation = 0.2});
  // The focal point went from (100, 100) to (150, 80), so the ruler moved by (50, -20).
  EXPECT_EQ(ruler.rulerPosition(), QPointF(50, -20));
  // Adding up the totals would give 0.1 + 0.2 = 0.3 radians. The right 0.2 is about 11.5 degrees,
  // too far from 0 to be snapped.
  EXPECT_NEAR(ruler.rotation(), 0.2 * 180 / std::numbers::pi, 1e-9) << "changes add up, not the totals";
  // Ends the gesture, so the next one counts its rotation from zero and adds it to the 0.2 already
  // there.
  ruler.endTransform();
  ruler.beginTransform(QPointF(0, 0));
  ruler.transformWithScaleUpdate(host.context(), ScaleUpdateDetails{.localFocalPoint = QPointF(0, 0), .rotation = 0.1});
  EXPECT_NEAR(ruler.rotation(), 0.3 * 180 / std::numbers::pi, 1e-9);
  EXPECT_EQ(ruler.rulerPosition(), QPointF(50, -20));
}

TEST(RulerHandlerTest, PointersOnTheRulerLandOnItsNearerEdge) {
  RulerHandler ruler{RulerTool()};
  // At home: a band of 100 around the viewport's middle, twice its width.
  EXPECT_EQ(ruler.getRect(viewport), QRectF(-400, 250, 1600, 100));
  struct Case {
    QPointF in, out;
  };
  // A pointer inside the band moves to the nearer long edge and keeps its x: 270 goes up to 250.
  // Outside the band it is left alone.
  const std::vector<Case> cases = {
      {{100, 270}, {100, 250}},   {{100, 250}, {100, 250}},
      {{100, 300}, {100, 350}},                              // the middle line belongs to the lower half
      {{100, 349.5}, {100, 350}}, {{100, 350}, {100, 350}},  // the bottom edge is outside
      {{100, 200}, {100, 200}},
  };
  // The camera is far from the default on purpose: the results must not depend on it, as pointer
  // and ruler share viewport coordinates.
  const CameraTransform camera{.position = QPointF(1000, 1000), .size = 3};
  for (const Case& c : cases) EXPECT_EQ(ruler.getPointerPosition(c.in, viewport, camera), c.out) << c.in.y();

  // Turned upright about its centre (400, 300), its long edges are x = 350 and x = 450.
  ruler.setRotation(90);
  // The pointer is 20 to the right of the centre, so the edge at x = 450 is nearer, and its place
  // along the ruler, y = 500, is kept.
  const QPointF snapped = ruler.getPointerPosition(QPointF(420, 500), viewport, camera);
  EXPECT_NEAR(snapped.x(), 450, 1e-9);
  EXPECT_NEAR(snapped.y(), 500, 1e-9);
  EXPECT_EQ(ruler.getPointerPosition(QPointF(100, 300), viewport, camera), QPointF(100, 300));

  // Among the toggled handlers, as pens and pasting tools see it.
  EXPECT_EQ(PointerManipulationHandler::calculatePointerPosition({&ruler}, QPointF(420, 500), viewport, camera).x(),
            snapped.x());
}

TEST(RulerHandlerTest, MouseDragsMoveTheRulerAndTheSecondaryButtonTurnsIt) {
  HandlerTestHost host;
  RulerHandler ruler{RulerTool()};
  ruler.beginTransform(QPointF(100, 300));
  ruler.transformWithPointerMove(host.context(), PointerEvent{.localPosition = QPointF(130, 280), .buttons = 1});
  ruler.transformWithPointerMove(host.context(), PointerEvent{.localPosition = QPointF(160, 320), .buttons = 1});
  // Measured from (100, 300) to (160, 320). Adding the offset of both moves would count the first
  // one twice.
  EXPECT_EQ(ruler.rulerPosition(), QPointF(60, 20)) << "from where the drag began, not the last move";
  EXPECT_EQ(host.refreshes, 2);
  ruler.endTransform();

  // A pointer sweeping a quarter turn around the centre (400, 300) turns the
  // ruler by 90 degrees, and it stays where it is.
  RulerHandler turning{RulerTool()};
  // Starts 200 to the right of the centre; the move to 200 below it is a quarter turn clockwise,
  // as y grows downwards.
  turning.beginTransform(QPointF(600, 300));
  turning.transformWithPointerMove(host.context(), PointerEvent{.localPosition = QPointF(400, 500), .buttons = 2});
  EXPECT_NEAR(turning.rotation(), 90, 1e-9);
  // With the secondary button the pointer's path turns the ruler and does not shift it.
  EXPECT_EQ(turning.rulerPosition(), QPointF(0, 0));
  // A gesture's turn snaps: 92 degrees shows as 90.
  turning.transformWithPointerMove(host.context(),
                                   PointerEvent{.localPosition = QPointF(400 + 200 * std::sin(-2 * std::numbers::pi / 180),
                                                                         300 + 200 * std::cos(-2 * std::numbers::pi / 180)),
                                                .buttons = 2});
  EXPECT_NEAR(turning.rotation(), 90, 1e-9);
}

TEST(RulerHandlerTest, OnlyTheSelectAndHandToolsGrabTheRuler) {
  RulerHandler ruler{RulerTool()};
  RulerHandler other{RulerTool({.size = 20})};
  // The narrow ruler comes first, and this order decides which one wins where both lie under the
  // pointer.
  std::vector<Handler*> toggled{&other, &ruler};
  const QPointF onBoth(400, 300);
  // 30 below the middle: outside the ruler of size 20 but inside the default band, which reaches
  // down to 350.
  const QPointF onlyWide(400, 330);
  SelectHandler select{SelectTool()};
  HandHandler hand;
  PenHandler pen{PenTool()};
  EXPECT_EQ(RulerHandler::getFirstRuler(toggled, onBoth, viewport), &other) << "the first in toggling order";
  EXPECT_EQ(RulerHandler::getFirstRuler(toggled, onlyWide, viewport), &ruler);
  EXPECT_EQ(RulerHandler::getFirstRuler(toggled, QPointF(400, 100), viewport), nullptr);
  // Unlike getFirstRuler(), this also looks at the active handler. With the pen, or with none, the
  // same position finds no ruler to grab.
  EXPECT_EQ(RulerHandler::getInteractiveRuler(toggled, &select, onlyWide, viewport), &ruler);
  EXPECT_EQ(RulerHandler::getInteractiveRuler(toggled, &hand, onlyWide, viewport), &ruler);
  EXPECT_EQ(RulerHandler::getInteractiveRuler(toggled, &pen, onlyWide, viewport), nullptr) << "the pen draws along it";
  EXPECT_EQ(RulerHandler::getInteractiveRuler(toggled, nullptr, onlyWide, viewport), nullptr);
}

TEST(RulerHandlerTest, ItsForegroundIsTheRulerAsPlaced) {
  HandlerTestHost host;
  RulerHandler ruler{RulerTool({.size = 60})};
  ruler.beginTransform(QPointF(0, 0));
  // 88 degrees is within 5 of a right angle, so the renderer must be given 90 and not the raw
  // angle.
  ruler.transformWithScaleUpdate(host.context(), ScaleUpdateDetails{.localFocalPoint = QPointF(5, 7),
                                                                    .rotation = 88 * std::numbers::pi / 180});
  const Renderers foregrounds = ruler.createForegrounds(host, DocumentPage(), std::nullopt);
  ASSERT_EQ(foregrounds.size(), 1u);
  // The pointer is borrowed from the list, which owns the renderer and must outlive it.
  const auto* drawn = dynamic_cast<const RulerRenderer*>(foregrounds[0].get());
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->position(), QPointF(5, 7));
  EXPECT_DOUBLE_EQ(drawn->angle(), 90) << "the angle shown, snapped";
  EXPECT_EQ(drawn->tool().size(), 60);
}

}  // namespace
}  // namespace quillet
