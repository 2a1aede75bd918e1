/*
 * Tests the tools that place elements by a drag or a click: shape, texture, stamp and barcode. A
 * drag takes its first corner at the start, moves the second with each update, and sends one event
 * with the new elements at the end; until then the result exists only as a preview. Shapes,
 * textures and stamps run against the recording host, where the event itself is inspected. The
 * barcode tests use the document bloc, because they also follow the picture into the stored note.
 * Stamp and barcode first prepare their content, which the tests wait for before placing it.
 */
#include <application/handlers/barcode_handler.h>
#include <application/handlers/shape_handler.h>
#include <application/handlers/stamp_handler.h>
#include <application/handlers/tests/document_handler_host.h>
#include <application/helpers/element_data.h>
#include <application/handlers/texture_handler.h>
#include <application/renderers/barcode/tests/barcode_read_back.h>
#include <application/renderers/elements/shape_renderer.h>
#include <application/renderers/tests/render_test_support.h>
#include <quillet_api/models/element/shape_element.h>
#include <quillet_api/models/element/svg_element.h>
#include <quillet_api/models/element/texture_element.h>

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

namespace quillet {
namespace {

using test_support::HandlerTestHost;

// Designated initializers must follow the order of declaration, so write shift before alt.
struct Modifiers {
  bool shift = false;
  bool alt = false;
};

// A drag on the canvas from one view point to another, through the middle.
void drag(Handler& handler, HandlerTestHost& host, QPointF from, QPointF to, Modifiers keys = {}) {
  // One context serves the whole gesture, so the modifier keys do not change between press and
  // release.
  const EventContext context = host.context(keys.shift, keys.alt);
  // A failed ASSERT leaves only this helper, not the test that called it; the test goes on to its
  // own checks.
  ASSERT_TRUE(handler.onScaleStart(ScaleStartDetails{from}, context));
  // The halfway update has to be replaced by the next one, so a handler that added up its updates
  // would end at the wrong corner.
  handler.onScaleUpdate(ScaleUpdateDetails{(from + to) / 2}, context);
  handler.onScaleUpdate(ScaleUpdateDetails{to}, context);
  // The end carries no position: the second corner is the one from the last update.
  handler.onScaleEnd(ScaleEndDetails{}, context);
}

// Flattens the elements of all creation events in the order they were sent, leaving out elements
// that are not shapes.
std::vector<ShapeElement> createdShapes(const HandlerTestHost& host) {
  std::vector<ShapeElement> shapes;
  for (const ElementsCreated& created : host.eventsOf<ElementsCreated>())
    for (const PadElement& element : created.elements())
      if (auto shape = element.as<ShapeElement>()) shapes.push_back(*shape);
  return shapes;
}

ShapeTool rectangleTool() { return ShapeTool({.property = ShapeProperty({.shape = RectangleShape()})}); }
ShapeTool lineTool() { return ShapeTool({.property = ShapeProperty({.shape = LineShape()})}); }

// Traces how size limits, ratio and keys combine. With ratio 2, a drag from (10, 10) to (30, 50)
// measures 20 by 40; the larger side becomes the width and half of it the height, so the shape is
// 40 by 20 and ends at (50, 30). A fixed height of 50 with ratio 2 gives 100 by 50 and ends at
// (110, 60). Switching the ratio off keeps the fixed height but follows the pointer's width,
// ending at (200, 60).
TEST(ShapeHandler, DragsKeepTheConstraintsOfTheToolAndTheKeys) {
  struct Case {
    const char* what;
    ShapeTool tool;
    Modifiers keys;
    QPointF from, to;
    // The expected corners in the order they were drawn, not sorted: the second may lie above or
    // to the left of the first.
    QPointF first, second;
  };
  // Snapping keeps the length of the line. (30, -28) is about 41.04 long, and on the diagonal each
  // coordinate is that divided by the root of 2, about 29.02.
  const double c = std::hypot(30.0, 28.0) / std::numbers::sqrt2;
  // Fixed sizes follow the direction of the drag: 30 by 20 drawn from (10, 10) towards (0, 0) ends
  // at (-20, -10). Drawn from the centre, the dragged offset is half the size, so (50, 50) to (70,
  // 60) spans (30, 40) to (70, 60). Shift with Alt first evens out the offset (10, 30) to (30, 30)
  // and then mirrors it, giving (20, 20) to (80, 80).
  const std::vector<Case> cases = {
      {"free", rectangleTool(), {}, {10, 10}, {50, 30}, {10, 10}, {50, 30}},
      {"Shift: a square of the larger side", rectangleTool(), {.shift = true}, {10, 10}, {50, 30}, {10, 10}, {50, 50}},
      {"Shift upwards to the left", rectangleTool(), {.shift = true}, {50, 50}, {20, 40}, {50, 50}, {20, 20}},
      {"the tool's ratio", rectangleTool().withConstrainedAspectRatio(2), {}, {10, 10}, {30, 50}, {10, 10}, {50, 30}},
      {"Shift frees the tool's ratio", rectangleTool().withConstrainedAspectRatio(2), {.shift = true}, {10, 10},
       {30, 50}, {10, 10}, {30, 50}},
      {"fixed height and ratio", rectangleTool().withConstrainedHeight(50).withConstrainedAspectRatio(2), {},
       {10, 10}, {200, 20}, {10, 10}, {110, 60}},
      {"the constraint inverts Shift",
       rectangleTool().withConstrainedHeight(50).withConstrainedAspectRatio(2).withConstrain(true), {}, {10, 10},
       {200, 20}, {10, 10}, {200, 60}},
      {"the constraint with Shift",
       rectangleTool().withConstrainedHeight(50).withConstrainedAspectRatio(2).withConstrain(true), {.shift = true},
       {10, 10}, {200, 20}, {10, 10}, {110, 60}},
      {"fixed width and height", rectangleTool().withConstrainedWidth(30).withConstrainedHeight(20), {}, {10, 10},
       {0, 0}, {10, 10}, {-20, -10}},
      {"Alt: from the centre", rectangleTool(), {.alt = true}, {50, 50}, {70, 60}, {30, 40}, {70, 60}},
      {"the centre flag", rectangleTool().withDrawFromCenter(true), {}, {50, 50}, {70, 60}, {30, 40}, {70, 60}},
      {"Alt undoes the centre flag", rectangleTool().withDrawFromCenter(true), {.alt = true}, {50, 50}, {70, 60},
       {50, 50}, {70, 60}},
      {"Shift and Alt: a centred square", rectangleTool(), {.shift = true, .alt = true}, {50, 50}, {60, 80}, {20, 20},
       {80, 80}},
      {"a line keeps its ends", lineTool(), {}, {40, 40}, {10, 45}, {40, 40}, {10, 45}},
      {"Shift snaps a line to 45 degrees", lineTool(), {.shift = true}, {0, 0}, {30, -28}, {0, 0}, {c, -c}},
      {"Shift snaps a line level", lineTool(), {.shift = true}, {0, 0}, {-30, 4}, {0, 0}, {-std::hypot(30.0, 4.0), 0}},
      {"the constraint frees a line with Shift", lineTool().withConstrain(true), {.shift = true}, {0, 0}, {30, -28},
       {0, 0}, {30, -28}},
  };
  for (const Case& t : cases) {
    // A fresh host for each case, so the event count at the end covers one drag only.
    HandlerTestHost host;
    ShapeHandler handler(t.tool);
    drag(handler, host, t.from, t.to, t.keys);
    const std::vector<ShapeElement> shapes = createdShapes(host);
    ASSERT_EQ(shapes.size(), 1u) << t.what;
    EXPECT_NEAR(shapes[0].firstPosition().x(), t.first.x(), 1e-9) << t.what;
    EXPECT_NEAR(shapes[0].firstPosition().y(), t.first.y(), 1e-9) << t.what;
    EXPECT_NEAR(shapes[0].secondPosition().x(), t.second.x(), 1e-9) << t.what;
    EXPECT_NEAR(shapes[0].secondPosition().y(), t.second.y(), 1e-9) << t.what;
    // The collection is the host's current one, not something the tool carries.
    EXPECT_EQ(shapes[0].collection(), "notes") << t.what;
    EXPECT_EQ(host.events.size(), 1u) << t.what << ": one event for the whole drag";
  }
}

// Follows one handler through several gestures in a row, so corners left over from an earlier
// gesture would show up in a later one.
TEST(ShapeHandler, PreviewsWhileDraggingAndSendsOneEventAtTheEnd) {
  test_support::ensureGuiApplication();
  HandlerTestHost host;
  ShapeHandler handler(rectangleTool());
  const EventContext context = host.context();
  // Before any gesture there are no corners and so nothing to preview.
  EXPECT_TRUE(handler.createForegrounds(host, DocumentPage(), std::nullopt).empty());
  handler.onScaleStart(ScaleStartDetails{{10, 10}}, context);
  handler.onScaleUpdate(ScaleUpdateDetails{{40, 30}}, context);
  const Renderers preview = handler.createForegrounds(host, DocumentPage(), std::nullopt);
  ASSERT_EQ(preview.size(), 1u);
  const auto* shape = dynamic_cast<const ShapeRenderer*>(preview[0].get());
  ASSERT_TRUE(shape);
  // From (10, 10) to (40, 30) the preview is already 30 by 20; the release adds nothing to its
  // geometry.
  EXPECT_EQ(shape->rect(), QRectF(10, 10, 30, 20));
  EXPECT_TRUE(host.events.empty()) << "nothing reaches the document while dragging";
  EXPECT_GT(host.toolbarRefreshes, 0) << "drawing started";

  handler.onScaleEnd(ScaleEndDetails{}, context);
  ASSERT_EQ(host.events.size(), 1u);
  const ElementsCreated created = host.eventsOf<ElementsCreated>().at(0);
  // The event names the page and layer that the host's editing state gives as current.
  EXPECT_EQ(created.pageName(), "0.Page");
  EXPECT_EQ(created.layer(), "layer");
  EXPECT_FALSE(created.elements()[0].id()) << "the bloc gives the id";
  EXPECT_TRUE(handler.createForegrounds(host, DocumentPage(), std::nullopt).empty());

  // The canvas recognises a drag a little after the press: the press point
  // is the first corner.
  handler.onPointerDown(PointerEvent{.localPosition = {100, 100}}, context);
  handler.onScaleStart(ScaleStartDetails{{108, 104}}, context);
  handler.onScaleUpdate(ScaleUpdateDetails{{140, 130}}, context);
  handler.onScaleEnd(ScaleEndDetails{}, context);
  ASSERT_EQ(createdShapes(host).size(), 2u);
  // The corner is (100, 100), where the pointer went down, although the gesture was reported from
  // (108, 104).
  EXPECT_EQ(createdShapes(host)[1].firstPosition(), QPointF(100, 100));
  // Drops the second shape's event, so the count after the aborted gesture can be compared with 1.
  host.events.pop_back();

  // An aborted gesture forgets its corners.
  handler.onScaleStart(ScaleStartDetails{{10, 10}}, context);
  handler.onScaleUpdate(ScaleUpdateDetails{{40, 30}}, context);
  // The end still arrives after the abort, and without corners it must not send a shape.
  handler.onScaleStartAbort(context);
  handler.onScaleEnd(ScaleEndDetails{}, context);
  EXPECT_EQ(host.events.size(), 1u);
}

// Four blocks with a host each: taps and drags of no size, the bounds of the current area, a tool
// that follows the zoom, and a turned camera.
TEST(ShapeHandler, TapsZeroDragsAreasZoomAndATurnedCamera) {
  {
    HandlerTestHost host;
    ShapeHandler free(rectangleTool());
    free.onTapUp(TapUpDetails{PointerDeviceKind::mouse, {20, 20}}, host.context());
    // Start and end are the same point, which makes a rectangle without width or height.
    drag(free, host, {30, 30}, {30, 30});
    EXPECT_TRUE(host.events.empty()) << "a tap or a drag of no size places nothing";

    // With both sides fixed a click is enough to know the size. From the corner, the shape covers
    // (20, 20) to (60, 40); from the centre, half the size is taken off first, so it starts at (0,
    // 10).
    ShapeHandler fixed(rectangleTool().withConstrainedWidth(40).withConstrainedHeight(20));
    fixed.onTapUp(TapUpDetails{PointerDeviceKind::mouse, {20, 20}}, host.context());
    ShapeHandler centred(rectangleTool().withConstrainedWidth(40).withConstrainedHeight(20).withDrawFromCenter(true));
    centred.onTapUp(TapUpDetails{PointerDeviceKind::mouse, {20, 20}}, host.context());
    const std::vector<ShapeElement> shapes = createdShapes(host);
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(QRectF(shapes[0].firstPosition(), shapes[0].secondPosition()), QRectF(20, 20, 40, 20));
    EXPECT_EQ(QRectF(shapes[1].firstPosition(), shapes[1].secondPosition()), QRectF(0, 10, 40, 20));
  }
  {
    // Outside the current area no corner is set; a drag leaving it keeps its
    // last point inside.
    HandlerTestHost host;
    host.bounds = QRectF(0, 0, 100, 100);
    ShapeHandler handler(rectangleTool());
    // The start lies outside, so there is no first corner, and entering the area later does not
    // supply one.
    drag(handler, host, {150, 50}, {50, 50});
    EXPECT_TRUE(host.events.empty());
    const EventContext context = host.context();
    handler.onScaleStart(ScaleStartDetails{{10, 10}}, context);
    handler.onScaleUpdate(ScaleUpdateDetails{{60, 70}}, context);
    // This point is outside the bounds and is passed over; the corner stays at (60, 70).
    handler.onScaleUpdate(ScaleUpdateDetails{{160, 170}}, context);
    handler.onScaleEnd(ScaleEndDetails{}, context);
    const std::vector<ShapeElement> shapes = createdShapes(host);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].secondPosition(), QPointF(60, 70));
  }
  {
    HandlerTestHost host;
    // At zoom 2 a stroke of half the width looks as wide on the screen as the tool's own stroke at
    // zoom 1.
    host.transform.size = 2;
    ShapeHandler handler(rectangleTool().withZoomDependent(true));
    drag(handler, host, {10, 10}, {50, 30});
    ASSERT_EQ(createdShapes(host).size(), 1u);
    EXPECT_DOUBLE_EQ(createdShapes(host)[0].property().strokeWidth(), rectangleTool().property().strokeWidth() / 2);
  }
  {
    // Dragged along the screen's axes on a camera turned by 30 degrees: the
    // element turns back by 30 degrees and its corners land under the pointer.
    HandlerTestHost host;
    // The rotation of the camera is in radians, and pi / 6 is 30 degrees; that of the element is
    // in degrees.
    host.transform.rotation = std::numbers::pi / 6;
    ShapeHandler handler(rectangleTool());
    drag(handler, host, {10, 10}, {90, 50});
    const std::vector<ShapeElement> shapes = createdShapes(host);
    ASSERT_EQ(shapes.size(), 1u);
    // Taking the remainder by 360 accepts -30 as well as 330, which are the same turn.
    EXPECT_NEAR(std::remainder(shapes[0].rotation() + 30, 360), 0, 1e-9);
    const ShapeRenderer renderer(shapes[0]);
    // The view points are mapped onto the page here, while transformPoint below applies the
    // element's own rotation to its stored corners. Both ways must meet in the same place, or the
    // shape would not lie where it was dragged.
    const QPointF start = host.transform.localToGlobal({10, 10});
    const QPointF end = host.transform.localToGlobal({90, 50});
    const QPointF shownStart = renderer.transformPoint(shapes[0].firstPosition());
    const QPointF shownEnd = renderer.transformPoint(shapes[0].secondPosition());
    EXPECT_NEAR(shownStart.x(), start.x(), 1e-6);
    EXPECT_NEAR(shownStart.y(), start.y(), 1e-6);
    EXPECT_NEAR(shownEnd.x(), end.x(), 1e-6);
    EXPECT_NEAR(shownEnd.y(), end.y(), 1e-6);
  }
}

// The offsets are added to (5, 5), so the angle has to be measured from the first point and not
// from the origin. The length is kept: (7, 7.2) is about 10.04 long and becomes about (7.10,
// 7.10). A line already on a multiple of 45 degrees stays as it is, and one of no length stays a
// point.
TEST(PastingGeometry, LineSnapsToTheNearestMultipleOf45Degrees) {
  struct Case {
    QPointF second, expected;
  };
  // A line of length 10 on the diagonal has coordinates of 10 divided by the root of 2, about
  // 7.07.
  const double d = 10 / std::numbers::sqrt2;
  const std::vector<Case> cases = {
      {{10, 0.5}, {std::hypot(10, 0.5), 0}}, {{7, 7.2}, {std::hypot(7, 7.2) / std::numbers::sqrt2, std::hypot(7, 7.2) / std::numbers::sqrt2}},
      {{0.1, 10}, {0, std::hypot(0.1, 10)}}, {{-d, -d}, {-d, -d}}, {{d, -d}, {d, -d}}, {{-10, 0}, {-10, 0}},
      {{0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    // Taking (5, 5) off again leaves the bare offset to compare.
    const QPointF snapped = snapLineEndPosition(QPointF(5, 5), QPointF(5, 5) + c.second) - QPointF(5, 5);
    EXPECT_NEAR(snapped.x(), c.expected.x(), 1e-9) << c.second.x() << "," << c.second.y();
    EXPECT_NEAR(snapped.y(), c.expected.y(), 1e-9) << c.second.x() << "," << c.second.y();
  }
}

// The first drag runs up and to the left, and its corners are stored sorted as top-left and
// bottom-right. The second has a height of 0 and sends nothing, which is why there is one event
// for two drags.
TEST(TextureHandler, DragsASortedRectangleAndNothingFlat) {
  HandlerTestHost host;
  TextureHandler handler{TextureTool()};
  drag(handler, host, {50, 60}, {10, 20});
  drag(handler, host, {10, 20}, {50, 20});
  const auto created = host.eventsOf<ElementsCreated>();
  ASSERT_EQ(created.size(), 1u);
  // The pointer refers into the created vector, so that has to outlive the checks below.
  const TextureElement* texture = created[0].elements()[0].as<TextureElement>();
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->firstPosition(), QPointF(10, 20));
  EXPECT_EQ(texture->secondPosition(), QPointF(50, 60));
}

// The fixed id is the point of this helper: all shapes of a component carry "stored", so an id
// taken over when placing would be noticed.
ShapeElement componentShape(QPointF first, QPointF second, const QString& collection) {
  return ShapeElement({.collection = collection,
                       .id = "stored",
                       .firstPosition = first,
                       .secondPosition = second,
                       .property = ShapeProperty({.strokeWidth = 2, .shape = RectangleShape()})});
}

// Wraps the elements in a component item, which is the content a stamp tool places.
StampTool stampOf(std::vector<PadElement> elements) {
  return StampTool({.component = QuilletComponentItem(
                        "Box", QuilletComponent({.elements = List<PadElement>(std::move(elements))}))});
}

TEST(StampHandler, PlacesItsComponentAtNaturalSizeOrFittedWithFreshIds) {
  test_support::ensureGuiApplication();
  HandlerTestHost host;
  // The shapes cover (100, 100) to (140, 120) and (120, 110) to (160, 140), so the component
  // measures 60 by 40 with its corner at (100, 100), away from the origin. Forgetting to take that
  // corner off would shift the copies by 100.
  StampHandler handler(stampOf({PadElement(componentShape({100, 100}, {140, 120}, "a")),
                                PadElement(componentShape({120, 110}, {160, 140}, "b"))}));
  // The component follows the hovering pointer with its top-left corner.
  handler.onPointerHover(PointerEvent{.localPosition = {10, 10}}, host.context());
  // The renderers are not there right after the hover; the wait runs the event loop until they
  // are, or fails when its time is up.
  ASSERT_TRUE(QTest::qWaitFor([&] { return handler.componentRenderers().has_value(); }));
  EXPECT_EQ(handler.componentBounds(), QRectF(100, 100, 60, 40));
  const Renderers hover = handler.createForegrounds(host, DocumentPage(), std::nullopt);
  ASSERT_EQ(hover.size(), 2u);
  // The component's corner moves from (100, 100) to the pointer at (10, 10), taking the first
  // shape with it at its own size of 40 by 20.
  EXPECT_EQ(hover[0]->rect(), QRectF(10, 10, 40, 20));

  // A click: natural size at the click point.
  handler.onTapUp(TapUpDetails{PointerDeviceKind::mouse, {10, 10}}, host.context());
  // A drag: fitted to the rectangle, each axis on its own.
  drag(handler, host, {0, 0}, {120, 20});
  const auto created = host.eventsOf<ElementsCreated>();
  ASSERT_EQ(created.size(), 2u);
  // Elements without an id would all enter as the same empty text, so missing ids lower the count
  // just as repeated ones do.
  std::set<QString> ids;
  for (const ElementsCreated& event : created) {
    ASSERT_EQ(event.elements().size(), 2u);
    for (const PadElement& element : event.elements()) ids.insert(element.id().value_or(""));
  }
  EXPECT_EQ(ids.size(), 4u) << "every copy has ids of its own";
  EXPECT_FALSE(ids.contains("stored"));
  const ShapeElement clicked = *created[0].elements()[1].as<ShapeElement>();
  // The second shape starts 20 right of and 10 below the component's corner, so for a click at
  // (10, 10) it lands at (30, 20).
  EXPECT_EQ(QRectF(clicked.firstPosition(), clicked.secondPosition()), QRectF(30, 20, 40, 30));
  EXPECT_EQ(clicked.collection(), "b") << "the component's collections are kept";
  // The drag is 120 by 20 for a component of 60 by 40, so x is scaled by 2 and y by 0.5. The
  // offset (20, 10) becomes (40, 5), and the far corner (60, 40) becomes (120, 20).
  const ShapeElement fitted = *created[1].elements()[1].as<ShapeElement>();
  EXPECT_NEAR(fitted.firstPosition().x(), 40, 1e-9);
  EXPECT_NEAR(fitted.firstPosition().y(), 5, 1e-9);
  EXPECT_NEAR(fitted.secondPosition().x(), 120, 1e-9);
  EXPECT_NEAR(fitted.secondPosition().y(), 20, 1e-9);
}

// A stamp tool without a component takes hover, click and drag without drawing or placing
// anything.
TEST(StampHandler, WithoutAComponentOrBoundsNothingOrUnscaled) {
  test_support::ensureGuiApplication();
  {
    HandlerTestHost host;
    StampHandler handler{StampTool()};
    handler.onPointerHover(PointerEvent{.localPosition = {10, 10}}, host.context());
    handler.onTapUp(TapUpDetails{PointerDeviceKind::mouse, {10, 10}}, host.context());
    drag(handler, host, {0, 0}, {50, 50});
    EXPECT_TRUE(handler.createForegrounds(host, DocumentPage(), std::nullopt).empty());
    EXPECT_TRUE(host.events.empty());
  }
  // Empty bounds, or a target without size, give a scale of 1 on both axes in place of a division
  // by zero or a copy shrunk to nothing. In the ordinary case each axis has its own factor: 50 /
  // 10 = 5 and 20 / 10 = 2.
  EXPECT_EQ(calculateStampScale(QRectF(), QRectF(0, 0, 50, 20)), std::make_pair(1.0, 1.0));
  EXPECT_EQ(calculateStampScale(QRectF(0, 0, 10, 10), QRectF(5, 5, 0, 0)), std::make_pair(1.0, 1.0));
  EXPECT_EQ(calculateStampScale(QRectF(0, 0, 10, 10), QRectF(5, 5, 50, 20)), std::make_pair(5.0, 2.0));
}


// The barcode tool over the real document bloc: what it asks, what it places.
class BarcodeHandlerTest : public test_support::BlocFixture {
 protected:
  void SetUp() override {
    test_support::ensureGuiApplication();
    open({{"Page", DocumentPage({.layers = {test_support::layerOf("l")}})}});
  }
  // Reads the stored page, so events still waiting for the bloc must be settled first.
  std::vector<SvgElement> placed() const {
    std::vector<SvgElement> result;
    for (const PadElement& element : page().layers()[0].content())
      if (auto svg = element.as<SvgElement>()) result.push_back(*svg);
    return result;
  }
  // The code's picture as the note holds it: the prepared data URI, or
  // the SVG asset the bloc stores it as.
  QByteArray picture(const SvgElement& element) const {
    // A source without data yields an empty array, which makes the later checks fail instead of
    // reading an empty optional.
    return getDataFromSource(editing()->data(), element.source()).value_or(QByteArray());
  }
  // Renders the picture and decodes the code in it, so the test covers what a scanner would read
  // and not just the markup.
  QString readBack(const SvgElement& element) const {
    return test_support::readBarcode(test_support::renderedSvg(picture(element)));
  }

  // Built together with the fixture object, before SetUp opens the page.
  test_support::DocumentHandlerHost host{*this};
};

// Walks through the life of a prepared code: none at first, then asked for and drawn, placed four
// times, and kept when the next dialog is cancelled.
TEST_F(BarcodeHandlerTest, ChoosingAsksForTheTextAndAClickOrADragPlacesItsCode) {
  BarcodeHandler handler(BarcodeTool({.barcodeType = BarcodeType::qrCode, .color = SRGBColor(0xFF2040A0)}));
  // Nothing prepared: nothing placed, and the tool shows plain.
  drag(handler, host, {10, 10}, {60, 60});
  EXPECT_EQ(handler.getStatus(host), ToolStatus::normal);

  // Queued before the tool is selected, because onSelected opens the dialog that uses it up.
  host.nameAnswers = {QStringLiteral("Quillet 42")};
  EXPECT_EQ(handler.onSelected(host), SelectState::normal);
  ASSERT_EQ(host.asked.size(), 1u);
  EXPECT_EQ(host.asked[0].title, "Enter the text");
  EXPECT_EQ(host.asked[0].hint, "Text");
  // The answer arrives through a coroutine, so the element is waited for and not expected as soon
  // as onSelected returns.
  ASSERT_TRUE(QTest::qWaitFor([&] { return handler.barcodeElement().has_value(); }));
  EXPECT_EQ(handler.getStatus(host), ToolStatus::selected);

  // A click centres the code on the point: with its natural 256 by 256 the corner is 128 to the
  // left of and above (300, 300).
  handler.onTapUp(TapUpDetails{PointerDeviceKind::mouse, {300, 300}}, host.context());
  // Without Shift the code keeps its square; Shift frees it.
  drag(handler, host, {400, 100}, {500, 150});
  drag(handler, host, {400, 300}, {500, 350}, {.shift = true});
  // A drag up and to the left still gives a picture of positive size.
  drag(handler, host, {700, 400}, {650, 350});
  settle();
  const std::vector<SvgElement> codes = placed();
  ASSERT_EQ(codes.size(), 4u);
  struct Expected {
    QPointF position;
    QSizeF size;
  };
  // The second drag is 100 by 50: without Shift the larger side gives a square of 100, with Shift
  // the code is stretched to 100 by 50. The last drag runs from (700, 400) back to (650, 350), so
  // its position is the end point of the drag.
  const Expected expected[] = {
      {{300 - 128, 300 - 128}, {256, 256}}, {{400, 100}, {100, 100}}, {{400, 300}, {100, 50}}, {{650, 350}, {50, 50}}};
  for (std::size_t i = 0; i < codes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(codes[i].position(), expected[i].position);
    EXPECT_EQ(QSizeF(codes[i].width(), codes[i].height()), expected[i].size);
    // All four placements point to one stored picture; only position, size and id differ.
    EXPECT_EQ(codes[i].source(), codes[0].source());
  }
  // The prepared element keeps its picture inline as a data URI. In the stored elements the source
  // names an SVG asset of the note instead, which is why picture() resolves both forms.
  EXPECT_TRUE(handler.barcodeElement()->source().startsWith("data:image/svg+xml;"));
  EXPECT_TRUE(codes[0].source().endsWith(".svg")) << "kept as a picture of the note";
  EXPECT_EQ(readBack(codes[0]), "Quillet 42");
  // The alpha byte of 0xFF2040A0 is not part of the colour text, which is written in lower case.
  EXPECT_TRUE(picture(codes[0]).contains("#2040a0")) << "drawn in the tool's colour";
  EXPECT_NE(codes[0].id(), codes[1].id()) << "every placement is an element of its own";

  // A cancelled dialog keeps the code prepared before; a text the kind
  // cannot hold is refused in the dialog with the reason.
  host.nameAnswers = {std::nullopt};
  EXPECT_EQ(handler.onSelected(host), SelectState::normal);
  EXPECT_TRUE(handler.barcodeElement().has_value());
  // The dialog starts from the last accepted text, so the cancelled one did not clear it either.
  EXPECT_EQ(host.asked.back().initial, "Quillet 42");
  // The validator returns a message for a text it refuses and no value for one it accepts;
  // value_or makes a missing message fail this check too.
  EXPECT_FALSE(host.asked.back().validate(QString()).value_or("").isEmpty());
  EXPECT_FALSE(host.asked.back().validate("Quillet 42"));
  BarcodeHandler code128(BarcodeTool({.barcodeType = BarcodeType::code128}));
  code128.onSelected(host);
  // The letters ü and ß are refused for this kind, so the reason shows while the dialog is still
  // open.
  EXPECT_FALSE(host.asked.back().validate(QStringLiteral("Grüße")).value_or("").isEmpty());
}

// Takes a tool change once round: the handler sends the changed record, and the test hands it back
// through replaceTool as the editor would. The text entered at the start is kept throughout, so no
// second dialog is needed for a new colour or kind.
TEST_F(BarcodeHandlerTest, TheColourBarAndAChangedKindRedrawThePreparedCode) {
  // The id is carried along in the changed record, which ties it to the tool it replaces.
  const BarcodeTool tool({.id = "code", .barcodeType = BarcodeType::qrCode});
  BarcodeHandler handler(tool);
  host.nameAnswers = {QStringLiteral("ABC-123")};
  handler.onSelected(host);
  ASSERT_TRUE(QTest::qWaitFor([&] { return handler.barcodeElement().has_value(); }));

  // The bar has no width field; a colour goes to the tool record.
  const auto bar = std::dynamic_pointer_cast<const ColorToolbar>(handler.getToolbar(host));
  ASSERT_TRUE(bar);
  EXPECT_FALSE(bar->strokeWidth);
  handler.changeToolColor(host, SRGBColor(0xFFC02010));
  const auto changed = host.eventsOf<ToolsChanged>();
  ASSERT_EQ(changed.size(), 1u);
  // Points into the changed vector, which therefore has to stay alive until the last use of
  // recoloured.
  const BarcodeTool* recoloured = changed[0].tools()[0].as<BarcodeTool>();
  ASSERT_TRUE(recoloured);
  EXPECT_EQ(recoloured->color(), SRGBColor(0xFFC02010));
  EXPECT_EQ(recoloured->id(), "code");

  // The record coming back redraws the code in the colour, from its text.
  ASSERT_TRUE(handler.replaceTool(Tool(*recoloured)));
  // No waiting here, unlike after the dialog: the code has been redrawn by the time replaceTool
  // returns.
  EXPECT_TRUE(picture(*handler.barcodeElement()).contains("#c02010"));
  ASSERT_TRUE(handler.replaceTool(Tool(recoloured->withBarcodeType(BarcodeType::code128))));
  ASSERT_TRUE(handler.barcodeElement());
  // The new kind brings its own natural size, 400 by 150 in place of a square.
  EXPECT_EQ(QSizeF(handler.barcodeElement()->width(), handler.barcodeElement()->height()), QSizeF(400, 150));
  EXPECT_EQ(readBack(*handler.barcodeElement()), "ABC-123");
  // The wide code keeps its proportions in a drag.
  drag(handler, host, {0, 0}, {800, 100});
  settle();
  ASSERT_EQ(placed().size(), 1u);
  // A drag of 800 by 100 has a ratio of 8, yet the placed code keeps 400 / 150, about 2.67. Only
  // the ratio is checked, not which side decided the size.
  EXPECT_NEAR(placed()[0].width() / placed()[0].height(), 400.0 / 150.0, 1e-9);
}

}  // namespace
}  // namespace quillet
