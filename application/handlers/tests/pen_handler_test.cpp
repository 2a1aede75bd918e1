/*
 * Drives a pen handler with synthetic pointer events and checks the strokes it holds, the events
 * it sends and the redraws it asks for. A stroke starts on pointer down, grows with the moves
 * under its pointer's number and is submitted on the lift, after which the handler keeps showing
 * it until a renderer for it arrives. With shape detection on, a resting pointer submits its ink
 * early and then replaces it with a shape. HandlerTestHost records events, bakes, refreshes and
 * messages, and its clock moves when a test advances it, so rest times are exact.
 */
#include <application/handlers/pen_handler.h>

#include <application/handlers/tests/handler_test_host.h>
#include <application/handlers/tool_handlers.h>
#include <application/models/viewport.h>
#include <application/renderers/elements/pen_renderer.h>
#include <quillet_api/models/element/shape_element.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quillet {
namespace {

using test_support::HandlerTestHost;

// Every ordered comparison with NaN is false, so a plain range check such as "width <= 0" lets it
// through. The tests use it as a pressure, a width and a coordinate for that reason.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The defaults describe a mouse at pressure 1. Tests about pressure pass a stylus, because a
// mouse's pressure does not reach the stroke.
PointerEvent at(int pointer, QPointF position, PointerDeviceKind kind = PointerDeviceKind::mouse, double pressure = 1) {
  return PointerEvent{.pointer = pointer,
                      .localPosition = position,
                      .kind = kind,
                      .pressure = pressure,
                      .pressureMin = 0,
                      .pressureMax = 1};
}

// The view positions of a hand-drawn circle, one sample per move.
std::vector<QPointF> circleMoves(int count, QPointF centre = QPointF(300, 300), double radius = 80) {
  // Counting starts at 1, so the last point closes the full turn. The sine term shifts x by up to
  // 1 and the height is 0.9 of the width, which makes the outline uneven like one drawn by hand.
  std::vector<QPointF> points;
  for (int i = 1; i <= count; ++i) {
    const double a = 2 * std::numbers::pi * i / count;
    points.push_back(centre + QPointF(std::cos(a) * radius + std::sin(i * 1.3), std::sin(a) * radius * 0.9));
  }
  return points;
}

std::vector<QPointF> lineMoves(int count, QPointF from, QPointF to) {
  std::vector<QPointF> points;
  // Leaves out the starting point and ends on the target: 80 points from (100, 100) to (400, 250)
  // begin at (103.75, 101.875).
  for (int i = 1; i <= count; ++i) points.push_back(from + (to - from) * (static_cast<double>(i) / count));
  return points;
}

class PenHandlerTest : public ::testing::Test {
 protected:
  // Uses the first position for the pointer down and the rest as moves, so n positions give n - 1
  // moves. The pointer stays down; the caller decides whether it lifts, rests or is reset.
  void draw(PenHandler& pen, int pointer, const std::vector<QPointF>& moves,
            PointerDeviceKind kind = PointerDeviceKind::mouse) {
    pen.onPointerDown(at(pointer, moves.front(), kind), host.context());
    for (std::size_t i = 1; i < moves.size(); ++i) pen.onPointerMove(at(pointer, moves[i], kind), host.context());
  }
  // Joins the elements of all creation events so far, in the order they were sent. The list is
  // built anew on each call, so a copy taken earlier does not grow.
  std::vector<PadElement> created() const {
    std::vector<PadElement> all;
    for (const auto& event : host.eventsOf<ElementsCreated>())
      all.insert(all.end(), event.elements().begin(), event.elements().end());
    return all;
  }
  // The shapes that took the place of a stroke: each replaces the ink
  // created just before it, so undo brings the ink back.
  std::vector<PadElement> shapes() const {
    std::vector<PadElement> all;
    const auto inks = created();
    for (const auto& event : host.eventsOf<ElementsChanged>()) {
      for (const auto& [replacedId, replacement] : event.elements()) {
        const auto& id = replacedId;  // clang before 16 refuses to capture a structured binding
        const bool ofInk = std::any_of(inks.begin(), inks.end(), [&](const PadElement& e) {
          // An element's id is optional, so the replaced id is wrapped to compare like with like.
          // Ink without an id then matches nothing.
          return e.is<PenElement>() && e.id() == std::optional(id);
        });
        EXPECT_TRUE(ofInk) << "a shape replaces no stroke";
        all.insert(all.end(), replacement.begin(), replacement.end());
      }
    }
    return all;
  }

  // The test framework builds a new fixture for each test, so counters and events start fresh
  // there. Within one test they add up across handlers.
  HandlerTestHost host;
};

TEST(PenPressureTest, PressureOfEvent) {
  struct Case {
    PointerDeviceKind kind;
    double pressure, min, max, expected;
  };
  // A stylus reading is scaled by its range: 3 in 1..5 gives (3 - 1) / (5 - 1) = 0.5. Readings
  // that come out as zero, below the range or as no number end at 0.5, and so do a mouse and a
  // finger whatever they report.
  const std::vector<Case> cases = {
      {PointerDeviceKind::stylus, 0.3, 0, 1, 0.3},   {PointerDeviceKind::invertedStylus, 3, 1, 5, 0.5},
      {PointerDeviceKind::stylus, 0.2, 0.2, 1, 0.5},  // at its minimum: 0 becomes 0.5
      {PointerDeviceKind::stylus, 4, 0, 0, 4},        // no range: no upper clamp either
      {PointerDeviceKind::stylus, nan, 0, 1, 0.5},   {PointerDeviceKind::stylus, -1, 0, 1, 0.5},
      {PointerDeviceKind::mouse, 1, 0, 1, 0.5},      {PointerDeviceKind::touch, 0.9, 0, 1, 0.5},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(getPressureOfEvent(PointerEvent{
                         .kind = c.kind, .pressure = c.pressure, .pressureMin = c.min, .pressureMax = c.max}),
                     c.expected)
        << c.pressure << " in " << c.min << ".." << c.max;
}

TEST_F(PenHandlerTest, IgnorePressureSetting) {
  struct Case {
    IgnorePressure setting;
    std::vector<double> expected;
  };
  // The samples press with 0.2, 0.6 and 0.9. With "first", the opening 0.2 is replaced by the 0.6
  // that follows, which can happen no sooner than the second sample; with "always", every point
  // gets 1.
  for (const Case& c : std::vector<Case>{{IgnorePressure::never, {0.2, 0.6, 0.9}},
                                         {IgnorePressure::first, {0.6, 0.6, 0.9}},
                                         {IgnorePressure::always, {1, 1, 1}}}) {
    host.quilletSettings = host.quilletSettings.withIgnorePressure(c.setting);
    // A new handler for each setting, so that pointer 1 starts an empty stroke each time.
    PenHandler pen{PenTool()};
    pen.onPointerDown(at(1, {0, 0}, PointerDeviceKind::stylus, 0.2), host.context());
    pen.onPointerMove(at(1, {5, 0}, PointerDeviceKind::stylus, 0.6), host.context());
    pen.onPointerMove(at(1, {9, 0}, PointerDeviceKind::stylus, 0.9), host.context());
    std::vector<double> pressures;
    for (const PathPoint& p : pen.elements().at(1).points()) pressures.push_back(p.pressure());
    EXPECT_EQ(pressures, c.expected) << toString(c.setting).toStdString();
  }
}

TEST_F(PenHandlerTest, StrokeWidthZoomAndBrokenWidths) {
  host.transform.size = 2;
  struct Case {
    bool zoomDependent;
    double toolWidth, expected;
  };
  // At zoom 2 a zoom-dependent width is divided by the zoom: 4 becomes 2. The default of 5 steps
  // in before that division, so a zoom-dependent NaN gives 5 / 2 = 2.5 rather than 5.
  const std::vector<Case> cases = {
      {true, 4, 2},
      {false, 4, 4},
      // A width that would paint nothing or garbage gets the default.
      {false, 0, 5},
      {false, -3, 5},
      {false, nan, 5},
      {true, nan, 2.5},
  };
  for (const Case& c : cases) {
    PenHandler pen{PenTool({.zoomDependent = c.zoomDependent, .property = PenProperty({.strokeWidth = c.toolWidth})})};
    pen.onPointerDown(at(1, {10, 10}), host.context());
    const PenElement& stroke = pen.elements().at(1);
    EXPECT_EQ(stroke.property().strokeWidth(), c.expected) << c.toolWidth;
    // The stroke records the camera's zoom whether or not its width depends on it.
    EXPECT_EQ(stroke.zoom(), 2);
    EXPECT_EQ(stroke.collection(), "notes");
  }
}

TEST_F(PenHandlerTest, SamplesThatAreDropped) {
  {
    host.input.effectivePenOnlyInput = true;
    PenHandler pen{PenTool()};
    pen.onPointerDown(at(1, {1, 1}), host.context());
    EXPECT_TRUE(pen.elements().empty()) << "a mouse with pen-only input";
    pen.onPointerDown(at(2, {1, 1}, PointerDeviceKind::stylus, 0.5), host.context());
    EXPECT_EQ(pen.elements().size(), 1u);
    // The blocks of this test share one host, so each undoes its own change before the next one
    // draws with a mouse.
    host.input.effectivePenOnlyInput = false;
  }
  {
    PenHandler pen{PenTool()};
    draw(pen, 1, {{1, 1}, {1, 1}, {2, 2}});
    EXPECT_EQ(pen.elements().at(1).points().size(), 2u) << "the same position twice adds one point";
  }
  {
    const GridHandler grid{GridTool({.xSize = 10, .ySize = 10})};
    // The host holds a plain pointer to the grid, which is a local of this block. The list is
    // cleared at the end of the block, before the grid is destroyed.
    host.toggled = {&grid};
    PenHandler pen{PenTool()};
    // Positions go to the nearest multiple of 10: (3, 4) becomes (0, 0) and (27, 29) becomes (30,
    // 30). Repeats are judged after snapping, which is why four different samples leave three
    // points.
    draw(pen, 1, {{3, 4}, {12, 18}, {14, 22}, {27, 29}});
    for (const PathPoint& p : pen.elements().at(1).points()) {
      EXPECT_EQ(std::fmod(p.x(), 10), 0) << p.x();
      EXPECT_EQ(std::fmod(p.y(), 10), 0) << p.y();
    }
    // (12, 18) and (14, 22) both snap to (10, 20).
    EXPECT_EQ(pen.elements().at(1).points().size(), 3u);
    host.toggled.clear();
  }
  {
    host.bounds = QRectF(0, 0, 100, 100);
    PenHandler pen{PenTool()};
    // The samples at 150 and 200 lie beyond the right edge at 100. Leaving the area does not end
    // the stroke: the sample at 90 joins the same one.
    draw(pen, 1, {{10, 10}, {50, 10}, {150, 10}, {200, 10}, {90, 10}});
    std::vector<double> xs;
    for (const PathPoint& p : pen.elements().at(1).points()) xs.push_back(p.x());
    EXPECT_EQ(xs, (std::vector<double>{10, 50, 90})) << "outside the area nothing is added";
    host.bounds.reset();
  }
}

TEST_F(PenHandlerTest, StrokeIsSubmittedAndHiddenUntilItsRendererExists) {
  PenHandler pen{PenTool({.id = "pen", .combinePaths = true})};
  draw(pen, 1, {{0, 0}, {10, 0}, {20, 5}});
  EXPECT_EQ(host.cancelledBakes, 1);
  EXPECT_EQ(pen.createForegrounds(host, DocumentPage(), std::nullopt).size(), 1u);
  // The lift adds its own position too, so the stroke has four points: one from the down, two from
  // the moves and one from here.
  pen.onPointerUp(at(1, {30, 5}), host.context());

  const auto events = host.eventsOf<ElementsCreated>();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].pageName(), "0.Page");
  EXPECT_EQ(events[0].layer(), "layer");
  const PenElement stroke = *events[0].elements()[0].as<PenElement>();
  EXPECT_EQ(stroke.points().size(), 4u);
  EXPECT_EQ(stroke.combineId(), "pen");
  EXPECT_EQ(host.refreshesWithoutBake, 1);
  EXPECT_TRUE(pen.elements().empty());
  // From the lift until a renderer arrives, the stroke's id stays in the renderer states while the
  // handler draws its own copy. Both have to end together, or the stroke would vanish or show
  // twice.
  EXPECT_TRUE(pen.rendererStates().contains(*stroke.id()));
  const Renderers shown = pen.createForegrounds(host, DocumentPage(), std::nullopt);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0]->id(), *stroke.id()) << "foregrounds draw copies with ids of their own";

  // Renderers are matched by element id. A foreign one leaves the waiting stroke alone and returns
  // false; the stroke's own one clears the wait and leads to one bake.
  EXPECT_FALSE(pen.onRenderersCreated({std::make_shared<PenRenderer>(PenElement({.id = "other"}))}));
  EXPECT_TRUE(pen.onRenderersCreated({std::make_shared<PenRenderer>(stroke)}));
  EXPECT_TRUE(pen.rendererStates().isEmpty());
  EXPECT_TRUE(pen.createForegrounds(host, DocumentPage(), std::nullopt).empty());
  EXPECT_EQ(host.bakes, 1);
}

TEST_F(PenHandlerTest, SubmissionThatNeverGetsARendererIsDropped) {
  PenHandler pen{PenTool()};
  draw(pen, 1, {{0, 0}, {10, 0}});
  pen.onPointerUp(at(1, {20, 0}), host.context());
  // Copied now, because the submitted element is gone by the end of the test.
  const QString id = *pen.submittedElements().front().id();
  CameraViewport withIt;
  // A viewport that lists the id among its unbaked elements shows that the document accepted the
  // stroke, so the handler goes on waiting. The empty viewport further down lacks it, and the
  // handler gives the stroke up.
  withIt.unbakedElements = {std::make_shared<PenRenderer>(PenElement({.id = id}))};
  pen.onViewportUpdated(withIt);
  EXPECT_EQ(pen.submittedElements().size(), 1u) << "still waiting for its own renderer";

  pen.onViewportUpdated(CameraViewport());  // a read-only document applied nothing
  EXPECT_TRUE(pen.submittedElements().empty());
  EXPECT_TRUE(pen.rendererStates().isEmpty());
  // The lift accounts for one refresh and dropping the stroke for the other.
  EXPECT_EQ(host.refreshesWithoutBake, 2);
  EXPECT_EQ(host.bakes, 1);
}

TEST_F(PenHandlerTest, TapIsSubmittedButNotDrawn) {
  PenHandler pen{PenTool()};
  pen.onPointerDown(at(1, {5, 5}), host.context());
  EXPECT_TRUE(pen.createForegrounds(host, DocumentPage(), std::nullopt).empty());
  // The lift repeats the position of the down, so it adds no second point. A single point gives no
  // foreground before or after the lift, yet the element is still created.
  pen.onPointerUp(at(1, {5, 5}), host.context());
  ASSERT_EQ(created().size(), 1u);
  EXPECT_EQ(created()[0].as<PenElement>()->points().size(), 1u);
  EXPECT_TRUE(pen.createForegrounds(host, DocumentPage(), std::nullopt).empty());
}

TEST_F(PenHandlerTest, TwoPointersDrawOnTheirOwn) {
  PenHandler pen{PenTool()};
  // Strokes are kept by pointer number. The two run at heights 0 and 100, so a sample added to the
  // wrong stroke would show in its y values.
  pen.onPointerDown(at(1, {0, 0}), host.context());
  pen.onPointerDown(at(2, {0, 100}), host.context());
  for (int i = 1; i <= 5; ++i) {
    pen.onPointerMove(at(1, {i * 10.0, 0}), host.context());
    pen.onPointerMove(at(2, {i * 10.0, 100}), host.context());
  }
  pen.onPointerUp(at(1, {60, 0}), host.context());
  ASSERT_EQ(created().size(), 1u);
  // One down, five moves and the lift make seven points. The other stroke reaches nine with its
  // three later moves and ten with its lift.
  EXPECT_EQ(created()[0].as<PenElement>()->points().size(), 7u);
  EXPECT_EQ(created()[0].as<PenElement>()->points().back().y(), 0) << "only the lifted pointer's stroke";

  // The other pointer keeps drawing after the first one's lift.
  for (int i = 6; i <= 8; ++i) pen.onPointerMove(at(2, {i * 10.0, 100}), host.context());
  EXPECT_EQ(pen.elements().at(2).points().size(), 9u);
  pen.onPointerUp(at(2, {90, 100}), host.context());
  ASSERT_EQ(created().size(), 2u);
  EXPECT_EQ(created()[1].as<PenElement>()->points().size(), 10u);
}

TEST_F(PenHandlerTest, SamplesThatGiveNoNumberAreDropped) {
  constexpr double infinity = std::numeric_limits<double>::infinity();
  PenHandler pen{PenTool({.shapeDetectionEnabled = true})};
  draw(pen, 1, {{0, 0}, {10, 0}});
  // Neither a NaN nor an infinite coordinate may enter the stroke, where it would spoil whatever
  // is computed from the points. The stroke itself goes on.
  pen.onPointerMove(at(1, {nan, 5}), host.context());
  pen.onPointerMove(at(1, {20, infinity}), host.context());
  // A camera of zoom 0 maps every view point to no document point.
  host.transform.size = 0;
  pen.onPointerMove(at(1, {30, 0}), host.context());
  host.transform.size = 1;
  // With the zoom restored, the same stroke accepts samples again. The four points left are those
  // at x = 0, 10, 40 and 50.
  pen.onPointerMove(at(1, {40, 0}), host.context());
  // Passes the rest time with detection on, so the recogniser gets its turn as well. So short a
  // stroke stays ink.
  host.clock.advance(Duration(1000));
  pen.onPointerUp(at(1, {50, 0}), host.context());
  ASSERT_EQ(created().size(), 1u);
  const PenElement stroke = *created()[0].as<PenElement>();
  ASSERT_EQ(stroke.points().size(), 4u);
  for (const PathPoint& p : stroke.points()) EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
}

TEST_F(PenHandlerTest, RestingPenTurnsItsStrokeIntoAShape) {
  PenHandler pen{PenTool({.shapeDetectionEnabled = true, .property = PenProperty({.strokeWidth = 6})})};
  // 70 positions are one down and 69 moves, which is above the minimum of 64 that detection needs.
  const auto moves = circleMoves(70);
  draw(pen, 1, moves);
  // The default rest time is 500 ms. Stopping one short of it proves that nothing is sent early,
  // and the next millisecond sets off the recognition.
  host.clock.advance(Duration(499));
  EXPECT_TRUE(host.events.empty());
  host.clock.advance(Duration(1));
  const auto inks = created();
  ASSERT_EQ(inks.size(), 1u);
  ASSERT_TRUE(inks[0].is<PenElement>()) << "the ink goes in first";
  EXPECT_EQ(inks[0].as<PenElement>()->points().size(), moves.size());
  // The local variable hides the member function of the same name, even in its own initialiser, so
  // the call needs this->.
  const auto shapes = this->shapes();
  ASSERT_EQ(shapes.size(), 1u);
  const ShapeElement* shape = shapes[0].as<ShapeElement>();
  ASSERT_TRUE(shape);
  EXPECT_TRUE(shape->property().shape().is<CircleShape>());
  EXPECT_EQ(shape->property().strokeWidth(), 6);
  EXPECT_EQ(shape->collection(), "notes");
  // The two corners span the shape's box, so their mean is its centre. The wobble in the samples
  // moves it slightly, hence the tolerance of 3.
  const QPointF centre = (shape->firstPosition() + shape->secondPosition()) / 2;
  EXPECT_NEAR(centre.x(), 300, 3);
  EXPECT_NEAR(centre.y(), 300, 3);
  EXPECT_EQ(host.messages, std::vector<QString>{"Circle"});
  EXPECT_TRUE(pen.elements().empty());

  // The pointer is still down but adds nothing any more.
  pen.onPointerMove(at(1, {500, 500}), host.context());
  pen.onPointerUp(at(1, {510, 500}), host.context());
  EXPECT_EQ(created().size(), 1u);
  EXPECT_EQ(this->shapes().size(), 1u);
}

TEST_F(PenHandlerTest, ShapeUnderATurnedCameraLandsWhereItWasDrawn) {
  // Turned by 30 degrees, zoomed and panned: the circle drawn on the screen
  // is built unturned and then turned back into the document.
  host.transform = CameraTransform{.position = QPointF(40, -25), .size = 2, .rotation = std::numbers::pi / 6};
  // Without a turn, the box of a recognised shape lies along the document's axes. Here it has to
  // lie along the screen's axes, so the shape must carry a rotation of its own.
  PenHandler pen{PenTool({.shapeDetectionEnabled = true})};
  draw(pen, 1, circleMoves(70));
  host.clock.advance(Duration(500));
  const auto shapes = this->shapes();
  ASSERT_EQ(shapes.size(), 1u);
  const ShapeElement* circle = shapes[0].as<ShapeElement>();
  ASSERT_TRUE(circle);
  // The camera's 30 degrees are taken back: 360 - 30 = 330.
  EXPECT_NEAR(circle->rotation(), 330, 1e-6);
  const QPointF centre = (circle->firstPosition() + circle->secondPosition()) / 2;
  // The circle was drawn around (300, 300) in the view, so the camera's own mapping gives the
  // centre to expect in the document.
  const QPointF expected = host.transform.localToGlobal(QPointF(300, 300));
  EXPECT_NEAR(centre.x(), expected.x(), 2);
  EXPECT_NEAR(centre.y(), expected.y(), 2);
  // About 80 view pixels of radius at zoom 2.
  EXPECT_NEAR(std::abs(circle->secondPosition().x() - circle->firstPosition().x()), 2 * 80 * 0.95 / 2, 6);
}

TEST_F(PenHandlerTest, StrokesThatStayStrokes) {
  struct Case {
    const char* what;
    PenTool tool;
    std::vector<QPointF> moves;
  };
  const std::vector<Case> cases = {
      {"detection off", PenTool(), circleMoves(70)},
      {"more than 600 moves", PenTool({.shapeDetectionEnabled = true}), circleMoves(650)},
      {"fewer than 64 moves", PenTool({.shapeDetectionEnabled = true}), circleMoves(40)},
  };
  for (const Case& c : cases) {
    // A new host for each case, so that one creation event is the right count every time.
    HandlerTestHost fresh;
    PenHandler pen{c.tool};
    pen.onPointerDown(at(1, c.moves.front()), fresh.context());
    // Unlike draw(), this sends the first position again as a move, so every entry counts as one:
    // 650 is over the upper limit of 600 and 40 is under the lower limit of 64.
    for (const QPointF& p : c.moves) pen.onPointerMove(at(1, p), fresh.context());
    // Four times the default rest time, so a stroke that stays ink was turned down and not merely
    // lifted too soon.
    fresh.clock.advance(Duration(2000));
    pen.onPointerUp(at(1, c.moves.back() + QPointF(1, 1)), fresh.context());
    const auto events = fresh.eventsOf<ElementsCreated>();
    ASSERT_EQ(events.size(), 1u) << c.what;
    EXPECT_TRUE(events[0].elements()[0].is<PenElement>()) << c.what;
  }
}

TEST_F(PenHandlerTest, LineShapeRunsFromFirstToLastMove) {
  // The detection time is given in seconds, so 0.2 matches the 200 ms advanced below.
  PenHandler pen{PenTool({.shapeDetectionTime = 0.2, .shapeDetectionEnabled = true})};
  // The down takes the first of the 80 points, at x = 103.75. The first move is therefore the
  // second point, at 100 + 7.5 = 107.5, and that is where the line starts.
  draw(pen, 1, lineMoves(80, {100, 100}, {400, 250}));
  host.clock.advance(Duration(200));
  const auto lines = shapes();
  ASSERT_EQ(lines.size(), 1u);
  const ShapeElement* line = lines[0].as<ShapeElement>();
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->property().shape().is<LineShape>());
  // The pointer-down position is not among the moves.
  EXPECT_NEAR(line->firstPosition().x(), 100 + 300.0 / 80 * 2, 1e-9);
  EXPECT_EQ(line->secondPosition(), QPointF(400, 250));
  EXPECT_EQ(host.messages, std::vector<QString>{"Line"});
}

TEST_F(PenHandlerTest, RecognisedShapeLeavesOtherPointersStrokes) {
  PenHandler pen{PenTool({.shapeDetectionEnabled = true})};
  const auto circle = circleMoves(70);
  pen.onPointerDown(at(1, circle.front()), host.context());
  pen.onPointerDown(at(2, {0, 500}), host.context());
  for (std::size_t i = 0; i < circle.size(); ++i) {
    pen.onPointerMove(at(1, circle[i]), host.context());
    // Pointer 2 moves at i = 0, 10, up to 60. The first of these repeats its down and is dropped,
    // so its stroke holds seven points, far too few for a shape.
    if (i % 10 == 0) pen.onPointerMove(at(2, {static_cast<double>(i), 500}), host.context());
  }
  const std::size_t otherPoints = pen.elements().at(2).points().size();
  host.clock.advance(Duration(500));
  ASSERT_EQ(shapes().size(), 1u);
  EXPECT_TRUE(shapes()[0].is<ShapeElement>());
  ASSERT_EQ(created().size(), 1u) << "only the shape's ink";
  ASSERT_TRUE(pen.elements().contains(2)) << "the other pointer's stroke survives";
  EXPECT_EQ(pen.elements().at(2).points().size(), otherPoints);

  pen.onPointerMove(at(2, {100, 520}), host.context());
  // The shape was already submitted during the rest, so this lift must not create a second stroke
  // from the same pointer.
  pen.onPointerUp(at(1, {0, 0}), host.context());
  EXPECT_EQ(created().size(), 1u) << "the shape's pointer adds nothing";
  pen.onPointerUp(at(2, {110, 520}), host.context());
  ASSERT_EQ(created().size(), 2u);
  // The move to (100, 520) and the lift at (110, 520) are the two extra points.
  EXPECT_EQ(created()[1].as<PenElement>()->points().size(), otherPoints + 2);
}

TEST_F(PenHandlerTest, CameraMovesDiscardTouchStrokes) {
  PenHandler pen{PenTool()};
  draw(pen, 1, {{0, 0}, {10, 10}}, PointerDeviceKind::touch);
  // Once touch moves the camera, a second finger means a gesture and not drawing. It starts no
  // stroke of its own and also discards the one the first finger began.
  host.input.moveEnabled = true;
  pen.onPointerDown(at(2, {50, 50}, PointerDeviceKind::touch), host.context());
  EXPECT_TRUE(pen.elements().empty());
  pen.onPointerDown(at(3, {70, 70}, PointerDeviceKind::stylus, 0.5), host.context());
  EXPECT_EQ(pen.elements().size(), 1u) << "a stylus still draws";

  // The canvas takes the gesture as a camera move: what it began goes, submissions stay.
  HandlerTestHost other;
  PenHandler second{PenTool()};
  second.onPointerDown(at(1, {0, 0}), other.context());
  // This stroke is already submitted when the gesture is aborted, while the next one is still
  // being drawn. The abort has to tell them apart.
  second.onPointerUp(at(1, {5, 0}), other.context());
  second.onPointerDown(at(2, {0, 0}), other.context());
  second.onPointerMove(at(2, {9, 9}), other.context());
  second.onScaleStartAbort(other.context());
  EXPECT_TRUE(second.elements().empty());
  EXPECT_EQ(second.submittedElements().size(), 1u);
  EXPECT_EQ(other.refreshes, 1);
  // The aborted stroke is gone, so lifting its pointer sends nothing and the count stays at the
  // one submitted earlier.
  second.onPointerUp(at(2, {10, 10}), other.context());
  EXPECT_EQ(other.eventsOf<ElementsCreated>().size(), 1u);
}

TEST_F(PenHandlerTest, ResetSubmitsAndDisposeForgets) {
  PenHandler pen{PenTool({.shapeDetectionEnabled = true})};
  draw(pen, 1, circleMoves(70));
  // A reset submits the stroke under way as a lift would, and it must also stop the pending rest
  // timer. These 70 positions would otherwise become a shape when the clock advances.
  pen.resetInput(host);
  ASSERT_EQ(created().size(), 1u);
  EXPECT_TRUE(created()[0].is<PenElement>());
  host.clock.advance(Duration(1000));
  EXPECT_EQ(created().size(), 1u) << "no shape detection after a reset";

  draw(pen, 2, {{0, 0}, {5, 5}});
  // Disposing drops both the stroke under way and those still waiting for a renderer. The one
  // created event left is from the reset above.
  pen.dispose(host);
  EXPECT_TRUE(pen.elements().empty());
  EXPECT_TRUE(pen.submittedElements().empty());
  EXPECT_EQ(created().size(), 1u) << "disposing submits nothing";
}

TEST_F(PenHandlerTest, ColourChangeAppliesToTheNextStroke) {
  PenHandler pen{PenTool({.id = "pen"})};
  draw(pen, 1, {{0, 0}, {10, 10}});
  // Sends the recoloured tool as an event and leaves this handler's stroke alone. The new colour
  // takes effect through a handler built from that event's tool.
  pen.changeToolColor(host, SRGBColor(0xFF2E7D32));
  pen.onPointerUp(at(1, {20, 20}), host.context());
  EXPECT_EQ(created()[0].as<PenElement>()->property().paint().previewColor(), SRGBColor(0xFF000000))
      << "the stroke under way keeps its colour";

  // The tool runtime builds the next handler from the record that was sent.
  const auto next = Handler::fromTool(host.eventsOf<ToolsChanged>().at(0).tools()[0]);
  // A borrowed pointer: next owns the handler and must stay alive while it draws.
  auto* green = dynamic_cast<PenHandler*>(next.get());
  ASSERT_TRUE(green);
  draw(*green, 1, {{0, 0}, {10, 10}});
  green->onPointerUp(at(1, {20, 20}), host.context());
  ASSERT_EQ(created().size(), 2u);
  EXPECT_EQ(created()[1].as<PenElement>()->property().paint().previewColor(), SRGBColor(0xFF2E7D32));
}

TEST_F(PenHandlerTest, CursorHidesWhileDrawingWhenAsked) {
  PenHandler pen{PenTool()};
  EXPECT_EQ(pen.cursor(), Qt::CrossCursor);
  // Set before the pointer goes down, because cursor() takes no host and the handler learns of the
  // setting through the context of a pointer event. The lift brings the cross back although the
  // setting is still on.
  host.quilletSettings = host.quilletSettings.withHideCursorWhileDrawing(true);
  pen.onPointerDown(at(1, {0, 0}), host.context());
  EXPECT_EQ(pen.cursor(), Qt::BlankCursor);
  pen.onPointerUp(at(1, {1, 0}), host.context());
  EXPECT_EQ(pen.cursor(), Qt::CrossCursor);
}

}  // namespace
}  // namespace quillet
