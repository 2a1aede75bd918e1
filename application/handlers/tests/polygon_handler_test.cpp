/*
 * Drives a PolygonHandler with made-up taps, drags and long presses and checks the polygon it
 * builds, the selected point and the events it sends to its host. Taps and drags change just the
 * element held by the handler; the document hears of it on finishing, disposing or discarding a
 * stored polygon. Most tests record events in a HandlerTestHost. The last one runs against an open
 * document instead, where settle() has to come before the page is read.
 */
#include <application/handlers/polygon_handler.h>
#include <application/handlers/tests/document_handler_host.h>
#include <application/handlers/tests/handler_test_host.h>
#include <application/renderers/elements/polygon_renderer.h>
#include <application/renderers/foregrounds/polygon_selection_renderer.h>
#include <application/renderers/tests/render_test_support.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::HandlerTestHost;

// The default width of 3 keeps the tap tolerance at its floor: 2 × 3 = 6 is below 20, so at zoom 1
// points and handles are picked within 20 units.
PolygonTool tool(double width = 3) {
  return PolygonTool({.property = PolygonProperty({.strokeWidth = width})});
}

// The position is on screen, not in the document, so tests with a zoom multiply by it first. At
// zoom 1 the numbers can be read as either.
void tap(PolygonHandler& handler, HandlerTestHost& host, QPointF at) {
  handler.onTapUp(TapUpDetails{PointerDeviceKind::mouse, at}, host.context());
}
// The start decides what is grabbed, and the end is an absolute position rather than a distance. A
// failed ASSERT_TRUE leaves just this helper; the calling test runs on.
void dragFrom(PolygonHandler& handler, HandlerTestHost& host, QPointF from, QPointF to) {
  ASSERT_TRUE(handler.onScaleStart(ScaleStartDetails{from}, host.context()));
  handler.onScaleUpdate(ScaleUpdateDetails{to}, host.context());
  handler.onScaleEnd(ScaleEndDetails{}, host.context());
}
// Needs a polygon in progress, since element() is dereferenced unchecked. Handles are dropped from
// the result.
std::vector<QPointF> positions(const PolygonHandler& handler) {
  std::vector<QPointF> result;
  for (const PolygonPoint& p : handler.element()->points()) result.push_back(p.toPoint());
  return result;
}

TEST(PolygonHandler, TapsAddOrPickPointsWithinTheTolerance) {
  struct Case {
    // The tolerance is fixed on screen, so zoom 4 shrinks the floor to 20 / 4 = 5 units and zoom
    // 0.5 widens it to 40. Width 15 gives 2 × 15 = 30, which beats the floor.
    double zoom, width, tolerance;
  };
  // max(20, 2 × width) on screen, in document units.
  for (const Case& c : std::vector<Case>{{1, 3, 20}, {4, 3, 5}, {0.5, 3, 40}, {1, 15, 30}}) {
    HandlerTestHost host;
    host.transform.size = c.zoom;
    PolygonHandler handler(tool(c.width));
    tap(handler, host, QPointF(100, 100) * c.zoom);
    tap(handler, host, QPointF(300, 100) * c.zoom);
    ASSERT_EQ(handler.selectedPoint(), 1u);
    // Exactly at the tolerance still counts as a hit. The second point, at x = 300, is too far off
    // to be picked in any of the cases.
    tap(handler, host, QPointF(100 + c.tolerance, 100) * c.zoom);
    EXPECT_EQ(handler.element()->points().size(), 2u) << c.zoom << ": picked, not added";
    EXPECT_EQ(handler.selectedPoint(), 0u);
    // Five percent past the tolerance the same gesture adds a third point, which becomes the
    // selected one.
    tap(handler, host, QPointF(100 + c.tolerance * 1.05, 100) * c.zoom);
    EXPECT_EQ(handler.element()->points().size(), 3u) << c.zoom;
    EXPECT_EQ(handler.selectedPoint(), 2u);
    EXPECT_TRUE(host.events.empty()) << "nothing reaches the document while drawing";
  }
}

TEST(PolygonHandler, DragsMovePointsAndPullHandles) {
  HandlerTestHost host;
  PolygonHandler handler(tool());
  tap(handler, host, {100, 100});
  tap(handler, host, {200, 100});
  // Far from the point: a new pair, the incoming handle under the pointer.
  dragFrom(handler, host, {260, 140}, {240, 130});
  // This is a copy, so it has to be read again after each later drag.
  PolygonPoint current = handler.element()->points()[1];
  ASSERT_TRUE(current.handleIn() && current.handleOut());
  // The handles lie opposite each other about the point (200, 100): the incoming one is off by
  // (40, 30), so the outgoing one lands at (200 - 40, 100 - 30).
  EXPECT_EQ(current.handleIn()->toPoint(), QPointF(240, 130));
  EXPECT_EQ(current.handleOut()->toPoint(), QPointF(160, 70));
  EXPECT_EQ(handler.dragTarget(), PolygonDragTarget::newHandle);

  // On the outgoing handle: it moves and the incoming one mirrors it.
  dragFrom(handler, host, {162, 72}, {180, 60});
  // The drag began about 3 units from the handle at (160, 70), well within the tolerance of 20.
  EXPECT_EQ(handler.dragTarget(), PolygonDragTarget::handleOut);
  current = handler.element()->points()[1];
  // A grabbed handle jumps to the pointer and does not keep the offset of the grab. Its offset
  // from the point is now (-20, -40), which mirrors to (220, 140).
  EXPECT_EQ(current.handleOut()->toPoint(), QPointF(180, 60));
  EXPECT_EQ(current.handleIn()->toPoint(), QPointF(220, 140));

  // On the point: the point moves, its handles along.
  dragFrom(handler, host, {203, 98}, {210, 110});
  EXPECT_EQ(handler.dragTarget(), PolygonDragTarget::point);
  current = handler.element()->points()[1];
  // The point also lands right under the pointer. It moved by (10, 10), so the outgoing handle
  // goes from (180, 60) to (190, 70).
  EXPECT_EQ(current.toPoint(), QPointF(210, 110));
  EXPECT_EQ(current.handleOut()->toPoint(), QPointF(190, 70));

  // A point with one handle keeps the other missing when moved.
  tap(handler, host, {100, 100});
  // No end event follows, so the checks below read the polygon in mid drag: an update takes effect
  // at once.
  handler.onScaleStart(ScaleStartDetails{{100, 100}}, host.context());
  handler.onScaleUpdate(ScaleUpdateDetails{{90, 95}}, host.context());
  EXPECT_FALSE(handler.element()->points()[0].handleIn());
  EXPECT_EQ(handler.element()->points()[0].toPoint(), QPointF(90, 95));
  EXPECT_TRUE(host.events.empty());
}

TEST(PolygonHandler, ForegroundsShowThePolygonAndItsPoints) {
  test_support::ensureGuiApplication();
  HandlerTestHost host;
  PolygonHandler handler(tool());
  EXPECT_TRUE(handler.createForegrounds(host, DocumentPage(), std::nullopt).empty());
  tap(handler, host, {10, 10});
  tap(handler, host, {60, 40});
  // The order matters: the polygon comes first and the overlay second, and the painting below
  // picks the overlay by its index.
  const Renderers foregrounds = handler.createForegrounds(host, DocumentPage(), std::nullopt);
  ASSERT_EQ(foregrounds.size(), 2u);
  EXPECT_TRUE(dynamic_cast<const PolygonRenderer*>(foregrounds[0].get()));
  const auto* overlay = dynamic_cast<const PolygonSelectionRenderer*>(foregrounds[1].get());
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->currentPoint(), 1u);
  // The bounds run from point to point, (10, 10) to (60, 40), with no margin for the stroke or the
  // markers.
  EXPECT_EQ(overlay->rect(), QRectF(10, 10, 50, 30));

  // The overlay: a filled current point with its handles, rings on the others.
  dragFrom(handler, host, {90, 40}, {90, 40});
  // The drag above has no length but starts 30 units from the current point, past the tolerance of
  // 20. It therefore makes a pair of handles: the incoming one at (90, 40) and its mirror at (30,
  // 40).
  QImage image = test_support::transparentImage(120, 80);
  QPainter painter(&image);
  // The foregrounds are created again because the earlier ones date from before the handles
  // existed.
  handler.createForegrounds(host, DocumentPage(), std::nullopt)[1]->build(painter, QSizeF(120, 80), CameraTransform(),
                                                                          nullptr);
  painter.end();
  EXPECT_EQ(image.pixel(60, 40), QColor(0xFF2196F3).rgba()) << "current point";
  EXPECT_EQ(image.pixel(90, 40), QColor(0xFF4CAF50).rgba()) << "incoming handle";
  EXPECT_EQ(image.pixel(30, 40), QColor(0xFF4CAF50).rgba()) << "outgoing handle";
  // The overlay is painted alone. The polygon's own line starts at this pixel and would fill it.
  EXPECT_EQ(qAlpha(image.pixel(10, 10)), 0) << "a ring is hollow";
  EXPECT_GT(qAlpha(image.pixel(10 + 4, 10)), 0);
}

TEST(PolygonHandler, DeletingPointsAndDiscarding) {
  HandlerTestHost host;
  PolygonHandler handler(tool());
  tap(handler, host, {0, 0});
  tap(handler, host, {100, 0});
  tap(handler, host, {100, 100});
  // This lands on the second point, so it selects that point instead of adding a fourth.
  tap(handler, host, {100, 0});
  handler.deleteCurrentPoint(host);
  EXPECT_EQ(positions(handler), (std::vector<QPointF>{{0, 0}, {100, 100}}));
  // With the point at index 1 gone, the selection falls back to the one before it.
  EXPECT_EQ(handler.selectedPoint(), 0u);
  handler.deleteCurrentPoint(host);
  handler.deleteCurrentPoint(host);
  EXPECT_FALSE(handler.element()) << "the last point discards the polygon";
  EXPECT_TRUE(host.events.empty()) << "a polygon never stored leaves no trace";
  // The three deletions cause a single reset, the one for the discarded polygon.
  ASSERT_EQ(host.temporaryResets, 1);

  // An edited polygon that is discarded leaves the document.
  handler.editElement(PolygonElement({.id = "stored", .points = List<PolygonPoint>({PolygonPoint(5, 5, std::nullopt, std::nullopt)})}));
  // The stored element is hidden while the handler shows its own copy, or both would be drawn.
  EXPECT_EQ(handler.rendererStates().value("stored"), RendererState::hidden);
  // Opening a polygon selects a point, so its single point can be deleted without a tap first.
  handler.deleteCurrentPoint(host);
  const auto removed = host.eventsOf<ElementsRemoved>();
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].elements(), List<QString>({"stored"}));
  EXPECT_TRUE(handler.rendererStates().isEmpty());
}

TEST(PolygonHandler, FinishingClosesAndSubmitsOnce) {
  struct Case {
    const char* what;
    std::vector<QPointF> taps;
    bool close;
    // Closing adds a point: three taps are stored as 4 points. Two taps stay 2 even when closing
    // is asked for.
    std::size_t stored;
  };
  const std::vector<Case> cases = {
      {"two points stay an open line", {{0, 0}, {100, 0}}, true, 2},
      {"three points close", {{0, 0}, {100, 0}, {100, 100}}, true, 4},
      {"submit leaves it open", {{0, 0}, {100, 0}, {100, 100}}, false, 3},
  };
  for (const Case& c : cases) {
    HandlerTestHost host;
    PolygonHandler handler(tool());
    for (QPointF at : c.taps) tap(handler, host, at);
    handler.finalizeElement(host, c.close);
    const auto created = host.eventsOf<ElementsCreated>();
    ASSERT_EQ(created.size(), 1u) << c.what;
    const PolygonElement* stored = created[0].elements()[0].as<PolygonElement>();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->points().size(), c.stored) << c.what;
    EXPECT_EQ(created[0].layer(), "layer");
    EXPECT_FALSE(handler.element());
    // Disposing submits a polygon still in progress, as the edited one below shows. After
    // finishing there is none, so the count must stay at 1.
    handler.dispose(host);
    EXPECT_EQ(host.events.size(), 1u) << "nothing left to submit";
  }

  // A secondary tap far away submits; one near the origin with no polygon
  // starts one; an edited polygon goes back under its id.
  HandlerTestHost host;
  PolygonHandler handler(tool(3));
  handler.onSecondaryTapUp(TapUpDetails{PointerDeviceKind::mouse, {300, 300}}, host.context());
  EXPECT_FALSE(handler.element());
  handler.onSecondaryTapUp(TapUpDetails{PointerDeviceKind::mouse, {4, 4}}, host.context());
  ASSERT_TRUE(handler.element());
  EXPECT_EQ(handler.element()->points().size(), 1u);
  // The tap that did nothing without a polygon now submits, even though the polygon has a single
  // point.
  handler.onSecondaryTapUp(TapUpDetails{PointerDeviceKind::mouse, {300, 300}}, host.context());
  EXPECT_EQ(host.eventsOf<ElementsCreated>().size(), 1u);

  handler.editElement(PolygonElement({.id = "stored",
                                      .points = List<PolygonPoint>({PolygonPoint(5, 5, std::nullopt, std::nullopt),
                                                                    PolygonPoint(50, 5, std::nullopt, std::nullopt)})}));
  // Opening a polygon for editing selects its last point.
  EXPECT_EQ(handler.selectedPoint(), 1u);
  dragFrom(handler, host, {50, 5}, {80, 80});
  // Disposing is what submits here. The polygon has a stored id, so it is sent as a change and not
  // as a new element.
  handler.dispose(host);
  const auto changed = host.eventsOf<ElementsChanged>();
  ASSERT_EQ(changed.size(), 1u);
  // The change maps the id of the old element to the list of elements that take its place.
  const List<PadElement>* replacing = changed[0].elements().find("stored");
  ASSERT_TRUE(replacing);
  const PolygonElement* edited = (*replacing)[0].as<PolygonElement>();
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->points()[1].toPoint(), QPointF(80, 80));
}

TEST(PolygonHandler, OptionBarChangesOnlyThePolygonInProgress) {
  HandlerTestHost host;
  PolygonHandler handler(tool(3));
  auto bar = std::dynamic_pointer_cast<const ColorToolbar>(handler.getToolbar(host));
  ASSERT_TRUE(bar);
  EXPECT_TRUE(bar->actions.empty()) << "no buttons without points";
  tap(handler, host, {0, 0});
  // A toolbar reflects the moment it was asked for, so it is fetched again after the tap to see
  // the buttons.
  bar = std::dynamic_pointer_cast<const ColorToolbar>(handler.getToolbar(host));
  ASSERT_EQ(bar->actions.size(), 3u);
  EXPECT_EQ(bar->actions[1].tooltip, "Finish shape");
  // The callbacks act on the handler's polygon directly; no event is needed for the new width and
  // colour to show.
  bar->onStrokeWidthChanged(9);
  bar->onColorChanged(SRGBColor(0xFF00FF00));
  EXPECT_EQ(handler.element()->property().strokeWidth(), 9);
  EXPECT_EQ(handler.element()->property().paint().previewColor(), SRGBColor(0xFF00FF00));
  EXPECT_TRUE(host.eventsOf<ToolsChanged>().empty()) << "the tool keeps its property";
  bar = std::dynamic_pointer_cast<const ColorToolbar>(handler.getToolbar(host));
  EXPECT_EQ(bar->strokeWidth, 9);
  // The third button submits the polygon, here with just one point.
  bar->actions[2].onPressed();
  EXPECT_EQ(host.eventsOf<ElementsCreated>().size(), 1u);
}

// Opens a document with one page and one empty layer, so that a finished polygon can be read back
// from the page and not just from recorded events.
class PolygonDocumentTest : public test_support::BlocFixture {
 protected:
  void SetUp() override {
    test_support::ensureGuiApplication();
    open({{"Page", DocumentPage({.layers = {test_support::layerOf("l")}})}});
  }
};

TEST_F(PolygonDocumentTest, LongPressOpensAPolygonMakesCornersAndFinishesAway) {
  test_support::DocumentHandlerHost host(*this);
  {
    PolygonHandler drawing(tool());
    tap(drawing, host, {100, 100});
    tap(drawing, host, {200, 100});
    // Gives the second point an incoming handle at (240, 140) and an outgoing one at (160, 60),
    // which the corner step further down removes.
    dragFrom(drawing, host, {250, 150}, {240, 140});
    tap(drawing, host, {200, 200});
    // Far from the polygon a long press finishes it.
    drawing.onLongPressEnd(LongPressDetails{{600, 600}}, host.context());
    EXPECT_FALSE(drawing.element());
  }
  // The submitted polygon reaches the page once pending events are handled, so reading the page
  // earlier could find the layer still empty.
  settle();
  ASSERT_EQ(page().layers()[0].content().size(), 1u);
  // Copied out of the page, so it keeps the old id and handles for comparison after the page
  // changes.
  const PolygonElement stored = *page().layers()[0].content()[0].as<PolygonElement>();
  ASSERT_TRUE(stored.points()[1].handleIn());

  // A long press on it opens it; one on a point with handles makes a corner.
  PolygonHandler editing(tool());
  // The press is about 54 units from the nearest points, so it hits the polygon itself and none of
  // its points.
  editing.onLongPressEnd(LongPressDetails{{180, 150}}, host.context());
  ASSERT_TRUE(editing.element());
  EXPECT_EQ(editing.editedId(), stored.id());
  EXPECT_EQ(editing.selectedPoint(), 2u);
  // About 1.4 units from the point at (200, 100): the press selects it and drops both of its
  // handles.
  editing.onLongPressEnd(LongPressDetails{{201, 101}}, host.context());
  EXPECT_EQ(editing.selectedPoint(), 1u);
  EXPECT_FALSE(editing.element()->points()[1].handleIn());
  EXPECT_FALSE(editing.element()->points()[1].handleOut());
  editing.onLongPressEnd(LongPressDetails{{600, 600}}, host.context());
  settle();
  // Still one element: the edit replaced the stored polygon under its id instead of adding a
  // second.
  ASSERT_EQ(page().layers()[0].content().size(), 1u);
  const PolygonElement changed = *page().layers()[0].content()[0].as<PolygonElement>();
  EXPECT_EQ(changed.id(), stored.id());
  EXPECT_FALSE(changed.points()[1].handleIn());

  // On empty canvas with nothing under it, a long press starts a polygon.
  PolygonHandler fresh(tool());
  fresh.onLongPressEnd(LongPressDetails{{700, 50}}, host.context());
  ASSERT_TRUE(fresh.element());
  // Without an edited id the polygon counts as new.
  EXPECT_FALSE(fresh.editedId());
}

}  // namespace
}  // namespace quillet
