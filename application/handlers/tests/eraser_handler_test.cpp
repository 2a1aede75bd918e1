/*
 * Checks the eraser at two levels: the document tests drive an EraserHandler with pointer events
 * and look at what becomes of the page, and the geometry tests call the cutting and sweeping
 * functions on plain points. In a document test the handler sends its changes through a
 * DocumentHandlerHost, which records them and passes them to the fixture's bloc. The page is read
 * back only after settle() has let that work finish. Pointer samples lie far apart, so strokes
 * between two of them go only if the handler sweeps the gap.
 */
#include <application/handlers/eraser_geometry.h>
#include <application/handlers/eraser_handler.h>
#include <application/handlers/tests/document_handler_host.h>
#include <application/renderers/elements/pen_renderer.h>
#include <application/renderers/tests/render_test_support.h>
#include <quillet_api/models/element/shape_element.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quillet {
namespace {

using test_support::DocumentHandlerHost;

// A vertical stroke from (x, 0) to (x, 100), a point every 10 units.
PadElement column(QString id, double x) {
  std::vector<PathPoint> points;
  for (int y = 0; y <= 100; y += 10) points.emplace_back(x, y, 0.5);
  return PenElement({.id = std::move(id), .points = List<PathPoint>(points)});
}

// One layer with strokes at x 30, 60 and 90, which a swipe from 0 to 120 crosses, and one at 300
// that stays 180 units clear of it.
class EraserDocumentTest : public test_support::BlocFixture {
 protected:
  void SetUp() override {
    test_support::ensureGuiApplication();
    open({{"Page", DocumentPage({.layers = {test_support::layerOf("l", {column("a", 30), column("b", 60),
                                                                        column("c", 90), column("far", 300)})}})}});
  }
  const List<PadElement>& content() const { return page().layers()[0].content(); }
  // One fast move: down at the left, the next sample far to the right.
  void swipe(EraserHandler& eraser, DocumentHandlerHost& host) {
    eraser.onPointerDown(PointerEvent{.localPosition = {0, 50}}, host.context());
    eraser.onPointerMove(PointerEvent{.localPosition = {120, 50}}, host.context());
    eraser.onPointerUp(PointerEvent{.localPosition = {120, 50}}, host.context());
    settle();
  }
};

TEST_F(EraserDocumentTest, AFastSwipeCutsEveryStrokeItCrossesInOneUndoStep) {
  DocumentHandlerHost host(*this);
  // The width works as a reach to each side: a swipe along y 50 with width 5 clears y 45 to 55.
  EraserHandler eraser{EraserTool({.mode = EraserMode::stroke, .strokeWidth = 5})};
  swipe(eraser, host);

  ASSERT_EQ(host.eventsOf<ElementsChanged>().size(), 1u);
  EXPECT_EQ(bloc->undoCount(), 1u);
  // Each crossed column leaves a piece above and one below the swipe.
  ASSERT_EQ(content().size(), 7u);
  int far = 0;
  for (const PadElement& element : content()) {
    const PenElement* pen = element.as<PenElement>();
    ASSERT_TRUE(pen);
    if (pen->id() == QStringLiteral("far")) {
      ++far;
      EXPECT_EQ(pen->points().size(), 11u);
      continue;
    }
    // Points at exactly 45 and 55 are allowed, as the ends of the cut lie there; the 1e-9 absorbs
    // rounding.
    for (const PathPoint& p : pen->points())
      EXPECT_FALSE(p.y() > 45 + 1e-9 && p.y() < 55 - 1e-9) << p.x() << "," << p.y();
  }
  EXPECT_EQ(far, 1);

  bloc->sendUndo();
  settle();
  EXPECT_EQ(test_support::idsOf(page()), (std::vector<QStringList>{{"a", "b", "c", "far"}}));
}

TEST_F(EraserDocumentTest, PathModeRemovesWhatTheSwipeTouches) {
  DocumentHandlerHost host(*this);
  EraserHandler eraser{EraserTool({.mode = EraserMode::path, .strokeWidth = 5})};
  eraser.onPointerDown(PointerEvent{.localPosition = {0, 50}}, host.context());
  eraser.onPointerMove(PointerEvent{.localPosition = {120, 50}}, host.context());
  // Hidden while the swipe lasts, nothing sent yet.
  EXPECT_EQ(eraser.rendererStates().size(), 3u);
  EXPECT_TRUE(host.events.empty());
  eraser.onPointerUp(PointerEvent{.localPosition = {120, 50}}, host.context());
  settle();

  EXPECT_EQ(test_support::idsOf(page()), (std::vector<QStringList>{{"far"}}));
  EXPECT_EQ(bloc->undoCount(), 1u);
}

TEST_F(EraserDocumentTest, ASwipeThatTouchesNothingSendsNothing) {
  DocumentHandlerHost host(*this);
  // The swipe from x 150 to 250 runs between the strokes at 90 and 300, 60 and 50 units away from
  // them and so beyond the reach of 5.
  for (EraserMode mode : {EraserMode::stroke, EraserMode::path}) {
    EraserHandler eraser{EraserTool({.mode = mode, .strokeWidth = 5})};
    eraser.onPointerDown(PointerEvent{.localPosition = {150, 50}}, host.context());
    eraser.onPointerMove(PointerEvent{.localPosition = {250, 50}}, host.context());
    eraser.onPointerUp(PointerEvent{.localPosition = {250, 50}}, host.context());
    settle();
  }
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(bloc->undoCount(), 0u);
}

TEST_F(EraserDocumentTest, StepsWaitingForAWorkerKeepOnlyTheNewestPositionAndStillSweepTheGap) {
  test_support::HeldWorkers workers;
  // Enough strokes where the swipe starts that the hit test leaves the UI
  // thread, and more further on that only the sweep between steps reaches.
  std::vector<PadElement> many;
  // The index modulo 6 packs 120 strokes onto x 1000 to 1005, twenty to each x, around the first
  // pointer position. The next loop adds ten more, from 1020 to 1110.
  for (int i = 0; i < 120; ++i) many.push_back(column(QString("s%1").arg(i), 1000 + i % 6));
  for (int x = 1020; x <= 1110; x += 10) many.push_back(column(QString("t%1").arg(x), x));
  add(ElementsCreated({.elements = List<PadElement>(many)}));
  settle();
  DocumentHandlerHost host(*this, &workers);
  EraserHandler eraser{EraserTool({.mode = EraserMode::path, .strokeWidth = 5})};
  eraser.onPointerDown(PointerEvent{.localPosition = {1000, 50}}, host.context());
  // The hit test of the first step is now held, so the moves below arrive while that step is
  // unfinished.
  ASSERT_EQ(workers.held.size(), 1u);
  for (double x = 1010; x <= 1119; x += 10)
    eraser.onPointerMove(PointerEvent{.localPosition = {x, 50}}, host.context());
  eraser.onPointerUp(PointerEvent{.localPosition = {1119, 50}}, host.context());
  EXPECT_TRUE(eraser.isErasing());
  // Finishing one step can queue the next, so settle() runs after each release before the list is
  // looked at again.
  while (!workers.held.empty()) {
    workers.releaseOne();
    settle();
  }
  EXPECT_FALSE(eraser.isErasing());
  EXPECT_EQ(host.rayCasts, 2) << "the step that ran, then the newest position";
  // The four left are the strokes the fixture opened with, at x 300 and below; all 130 added here
  // are erased.
  ASSERT_EQ(page().layers()[0].content().size(), 4u) << "every stroke between the two steps is gone";
}

TEST_F(EraserDocumentTest, ADisposedEraserDrawsNoCursorAndErasesNothing) {
  DocumentHandlerHost host(*this);
  EraserHandler eraser{EraserTool({.strokeWidth = 5})};
  eraser.onPointerHover(PointerEvent{.localPosition = {30, 50}}, host.context());
  EXPECT_EQ(eraser.createForegrounds(host, page(), std::nullopt).size(), 1u) << "the cursor";
  eraser.onPointerDown(PointerEvent{.localPosition = {0, 50}}, host.context());
  // The swipe has begun but not ended, so the move and the release below must not take it up
  // again.
  eraser.dispose(host);
  eraser.onPointerMove(PointerEvent{.localPosition = {120, 50}}, host.context());
  eraser.onPointerUp(PointerEvent{.localPosition = {120, 50}}, host.context());
  settle();
  EXPECT_TRUE(eraser.createForegrounds(host, page(), std::nullopt).empty());
  EXPECT_TRUE(eraser.rendererStates().isEmpty());
  EXPECT_TRUE(host.events.empty());
}

class EraserTurnedStrokeTest : public test_support::BlocFixture {
 protected:
  void SetUp() override { test_support::ensureGuiApplication(); }
};

// A stroke turned and sheared about its centre, cut across the middle of
// where it shows: each piece keeps showing on the line the whole one showed.
TEST_F(EraserTurnedStrokeTest, EachPieceOfATurnedOrShearedStrokeStaysWhereItShowed) {
  struct Case {
    double degrees, shear;
  };
  for (const Case c : {Case{45, 0}, Case{0, 0.5}, Case{30, -0.4}}) {
    SCOPED_TRACE(testing::Message() << c.degrees << " degrees, shear " << c.shear);
    test_support::BlocFixture& document = *this;
    std::vector<PathPoint> points;
    for (int y = 0; y <= 100; y += 5) points.emplace_back(50, y, 0.5);
    const PenElement stroke(
        {.rotation = c.degrees, .shear = c.shear, .id = QString("s"), .points = List<PathPoint>(points)});
    document.open({{"Page", DocumentPage({.layers = {test_support::layerOf("l", {PadElement(stroke)})}})}});
    const double angle = c.degrees * std::numbers::pi / 180;
    const QPointF centre(50, 50);
    // Gives the place where a stored point shows, turned and sheared about the centre of its own
    // stroke's points. A piece has another centre than the whole stroke, so its points can't
    // simply be kept. Turned by 45 degrees, a piece with stored points from y 0 to 45 would turn
    // about (50, 22.5) instead of (50, 50), and its middle would show about 19.4 units off the
    // line.
    const auto shown = [&](const PenElement& pen, const PathPoint& p) {
      return RendererBase::transformPointAbout(p.toPoint(), PenRenderer::calculateRect(pen.points()).center(), angle,
                                               pen.shear());
    };
    // The shown line through the centre, and a swipe across it there.
    const QPointF along = shown(stroke, points.back()) - centre;
    const QPointF unit = along / std::hypot(along.x(), along.y());
    // This is the unit vector turned by a quarter, so the swipe meets the shown line at a right
    // angle.
    const QPointF across(-unit.y(), unit.x());

    DocumentHandlerHost host(document);
    EraserHandler eraser{EraserTool({.mode = EraserMode::stroke, .strokeWidth = 5})};
    eraser.onPointerDown(PointerEvent{.localPosition = centre - 30 * across}, host.context());
    eraser.onPointerMove(PointerEvent{.localPosition = centre + 30 * across}, host.context());
    eraser.onPointerUp(PointerEvent{.localPosition = centre + 30 * across}, host.context());
    document.settle();

    const List<PadElement>& content = document.page().layers()[0].content();
    ASSERT_EQ(content.size(), 2u) << "a piece each side of the cut";
    for (const PadElement& element : content) {
      const PenElement& piece = *element.as<PenElement>();
      EXPECT_EQ(piece.rotation(), c.degrees);
      EXPECT_EQ(piece.shear(), c.shear);
      for (const PathPoint& p : piece.points()) {
        // The offset from the centre is split in two: its part along across is the distance from
        // the shown line, its part along unit the distance from the middle of the cut. The cut
        // reaches 5 units each way, and testing for 4.5 leaves half a unit of tolerance.
        const QPointF d = shown(piece, p) - centre;
        EXPECT_NEAR(d.x() * across.x() + d.y() * across.y(), 0, 1e-6) << "off the line";
        EXPECT_GT(std::abs(d.x() * unit.x() + d.y() * unit.y()), 4.5) << "inside the cut";
      }
    }
  }
}

TEST(EraserGeometryTest, CutsWhatTheCapsuleCovers) {
  // Pressure runs from 0 to 1 over the 100 units, so a new end made at x 45 must carry 0.45.
  const std::vector<PathPoint> line = {PathPoint(0, 0, 0), PathPoint(100, 0, 1)};
  struct Case {
    const char* what;
    QPointF from, to;
    double radius;
    // No value means the eraser missed and the stroke stays as it is; an empty list means it was
    // hit and nothing remains.
    std::optional<std::vector<std::pair<double, double>>> pieces;  // x ranges
  };
  // The cut is the swept range widened by the radius at both ends: a sweep along the line from 20
  // to 60 with radius 5 takes 15 to 65. A circle of radius 10 at the start takes 0 to 10 and
  // leaves a single piece.
  const std::vector<Case> cases = {
      {"far away", {50, 20}, {50, 20}, 5, std::nullopt},
      {"a circle in the middle", {50, 0}, {50, 0}, 5, {{{0, 45}, {55, 100}}}},
      {"a sweep across between its ends", {50, -30}, {50, 30}, 5, {{{0, 45}, {55, 100}}}},
      {"a sweep along it", {20, 0}, {60, 0}, 5, {{{0, 15}, {65, 100}}}},
      {"all of it", {0, 0}, {100, 0}, 5, {{}}},
      {"the start", {0, 0}, {0, 0}, 10, {{{10, 100}}}},
      {"no radius", {50, 0}, {50, 0}, 0, std::nullopt},
      {"a broken position", {qQNaN(), 0}, {50, 0}, 5, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto pieces = cutPenPointsForEraser(line, c.from, c.to, c.radius);
    ASSERT_EQ(pieces.has_value(), c.pieces.has_value()) << c.what;
    if (!pieces) continue;
    ASSERT_EQ(pieces->size(), c.pieces->size()) << c.what;
    for (std::size_t i = 0; i < pieces->size(); ++i) {
      const auto& piece = (*pieces)[i];
      EXPECT_NEAR(piece.front().x(), (*c.pieces)[i].first, 1e-9) << c.what;
      EXPECT_NEAR(piece.back().x(), (*c.pieces)[i].second, 1e-9) << c.what;
      // The pressure follows the position along the segment.
      EXPECT_NEAR(piece.front().pressure(), piece.front().x() / 100, 1e-9) << c.what;
    }
  }
}

TEST(EraserGeometryTest, TheSweptSquareHoldsBothEndsAndTheGap) {
  const Polygon hull = sweptEraserSquare({0, 0}, {100, 0}, 5, 0);
  for (QPointF p : {QPointF(0, 0), QPointF(50, 4), QPointF(100, -4), QPointF(-5, 5)})
    EXPECT_TRUE(HitCalculator::isPointInPolygon(hull, p)) << p.x() << "," << p.y();
  EXPECT_FALSE(HitCalculator::isPointInPolygon(hull, {50, 6}));
  EXPECT_EQ(hull.size(), 4u);
  // The sweep along an axis gave a rectangle. On a diagonal the two squares have eight corners,
  // but (5, 5) and (95, 95) fall inside the hull, which leaves six.
  EXPECT_EQ(sweptEraserSquare({0, 0}, {100, 100}, 5, 0).size(), 6u);
}

}  // namespace
}  // namespace quillet
