/*
 * Plays whole drag gestures into a SpacerHandler and checks which strokes end up where on the
 * page. openWith() puts the strokes on one layer, drag() sends the start, update and end calls in
 * that order and then settles, and positions() reads the page back for comparison. The tests cover
 * both axes, a turned camera, drags without effect, element searches held back in workers and the
 * layer lock. Where the state inside a gesture matters, a test calls the scale methods itself
 * instead of using drag().
 */
#include <application/handlers/spacer_handler.h>
#include <application/handlers/tests/document_handler_host.h>
#include <application/renderers/tests/render_test_support.h>

#include <gtest/gtest.h>

#include <numbers>

namespace quillet {
namespace {

using test_support::DocumentHandlerHost;

class SpacerDocumentTest : public test_support::BlocFixture {
 protected:
  void SetUp() override { test_support::ensureGuiApplication(); }
  void openWith(List<PadElement> content) {
    open({{"Page", DocumentPage({.layers = {test_support::layerOf("l", std::move(content))}})}});
  }
  // Where each element's first point now lies.
  std::map<QString, QPointF> positions() const {
    // Keyed by id, so an expected map compares without regard to the order of the content. It
    // reads layer 0 only, and each element there must be a pen stroke with an id and at least one
    // point.
    std::map<QString, QPointF> result;
    for (const PadElement& e : page().layers()[0].content())
      result[*e.id()] = e.as<PenElement>()->points()[0].toPoint();
    return result;
  }
  // The path must not be empty, as its front starts the gesture. A path of one point sends no
  // update, which is how a click is imitated.
  void drag(SpacerHandler& spacer, DocumentHandlerHost& host, std::vector<QPointF> path) {
    spacer.onScaleStart(ScaleStartDetails{.localFocalPoint = path.front()}, host.context());
    for (std::size_t i = 1; i < path.size(); ++i)
      spacer.onScaleUpdate(ScaleUpdateDetails{.localFocalPoint = path[i]}, host.context());
    spacer.onScaleEnd(ScaleEndDetails{}, host.context());
    settle();
  }
};

TEST_F(SpacerDocumentTest, ADragMovesWhatLiesBeyondTheLineOnItsSide) {
  using test_support::stroke;
  struct Case {
    const char* what;
    Axis2D axis;
    QPointF to;
    std::map<QString, QPointF> expected;
  };
  // The line starts at 100 and the distance counts from there, not from the previous step: a drag
  // through 120 to 150 moves by 50, so 200 becomes 250. The stroke "cross" begins at 95 and moves
  // whichever way the drag goes, to 145 or to 45.
  const std::vector<Case> cases = {
      {"right", Axis2D::horizontal, {150, 0}, {{"left", {20, 50}}, {"cross", {145, 50}}, {"right", {250, 50}}}},
      {"left", Axis2D::horizontal, {50, 0}, {{"left", {-30, 50}}, {"cross", {45, 50}}, {"right", {200, 50}}}},
      // Across the axis the pointer only moves the line.
      {"right and down",
       Axis2D::horizontal,
       {150, 80},
       {{"left", {20, 50}}, {"cross", {145, 50}}, {"right", {250, 50}}}},
      {"down", Axis2D::vertical, {100, 30}, {{"left", {20, 80}}, {"cross", {95, 80}}, {"right", {200, 80}}}},
  };
  for (const Case& c : cases) {
    openWith({stroke("left", 20, 50), stroke("cross", 95, 50), stroke("right", 200, 50)});
    DocumentHandlerHost host(*this);
    SpacerHandler spacer{SpacerTool({.axis = c.axis})};
    drag(spacer, host, {{100, 0}, {120, 0}, c.to});
    EXPECT_EQ(positions(), c.expected) << c.what;
    EXPECT_EQ(bloc->undoCount(), 1u) << c.what;
    EXPECT_TRUE(spacer.createForegrounds(host, page(), std::nullopt).empty()) << c.what;
  }
}

TEST_F(SpacerDocumentTest, ATurnedCameraMovesAlongTheScreensAxis) {
  using test_support::stroke;
  openWith({stroke("above", 0, -200), stroke("below", 0, 200)});
  DocumentHandlerHost host(*this);
  host.transform.rotation = std::numbers::pi / 2;
  SpacerHandler spacer{SpacerTool()};
  // On the screen to the right is up on the page.
  drag(spacer, host, {{100, 0}, {150, 0}});
  // With the quarter turn, 50 to the right on the screen is 50 less in y on the page, so "above"
  // goes from -200 to -250 while "below", on the other side of the line, stays.
  const auto moved = positions();
  EXPECT_NEAR(moved.at("above").x(), 0, 1e-9);
  EXPECT_NEAR(moved.at("above").y(), -250, 1e-9);
  EXPECT_EQ(moved.at("below"), QPointF(0, 200));
}

TEST_F(SpacerDocumentTest, ADragThatMovesNothingChangesNothing) {
  using test_support::stroke;
  openWith({stroke("a", 20, 50)});
  struct Case {
    const char* what;
    std::vector<QPointF> path;
  };
  // The page is opened once for all three cases, because none of them may change it. Each gets a
  // new host, so events cannot carry over.
  for (const Case& c : {Case{"back to the start", {{100, 0}, {160, 0}, {100, 0}}}, Case{"a click", {{100, 0}}},
                        Case{"nothing beyond the line", {{100, 0}, {160, 0}}}}) {
    DocumentHandlerHost host(*this);
    SpacerHandler spacer{SpacerTool()};
    drag(spacer, host, c.path);
    EXPECT_TRUE(host.events.empty()) << c.what;
    EXPECT_EQ(bloc->undoCount(), 0u) << c.what;
    EXPECT_EQ(runtime->changes.size(), 0u) << c.what << ": nothing to save or send";
  }
}

TEST_F(SpacerDocumentTest, WhileTheDragLastsTheMovingElementsAreHiddenAndDrawnMoved) {
  using test_support::stroke;
  openWith({stroke("left", 20, 50), stroke("right", 200, 50)});
  DocumentHandlerHost host(*this);
  SpacerHandler spacer{SpacerTool()};
  spacer.onScaleStart(ScaleStartDetails{.localFocalPoint = {100, 0}}, host.context());
  spacer.onScaleUpdate(ScaleUpdateDetails{.localFocalPoint = {130, 0}}, host.context());
  EXPECT_EQ(spacer.rendererStates().keys(), QStringList{"right"});
  // A second finger freezes the drag.
  spacer.onScaleUpdate(ScaleUpdateDetails{.localFocalPoint = {300, 0}, .pointerCount = 2}, host.context());
  EXPECT_EQ(spacer.movement(), QPointF(30, 0));
  const Renderers shown = spacer.createForegrounds(host, page(), std::nullopt);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(dynamic_cast<const SpacerRenderer*>(shown[0].get()));
  // The moved copy is drawn at 200 + 30, using the distance from before the second finger came
  // down.
  EXPECT_EQ(shown[1]->rect()->left(), 230);
}

TEST_F(SpacerDocumentTest, TheEndWaitsForTheSearchOfTheFinalDistance) {
  using test_support::stroke;
  std::vector<PadElement> many;
  for (int i = 0; i < 120; ++i) many.push_back(stroke(QString("s%1").arg(i), 200 + i, 50));
  openWith(List<PadElement>(many));
  test_support::HeldWorkers workers;
  DocumentHandlerHost host(*this, &workers);
  SpacerHandler spacer{SpacerTool()};
  spacer.onScaleStart(ScaleStartDetails{.localFocalPoint = {100, 0}}, host.context());
  spacer.onScaleUpdate(ScaleUpdateDetails{.localFocalPoint = {110, 0}}, host.context());
  // This step goes back past the start, to the side where no stroke lies. An end that used the
  // result of this search would move nothing, so the result for 140 must be the one that counts.
  spacer.onScaleUpdate(ScaleUpdateDetails{.localFocalPoint = {90, 0}}, host.context());
  spacer.onScaleUpdate(ScaleUpdateDetails{.localFocalPoint = {140, 0}}, host.context());
  spacer.onScaleEnd(ScaleEndDetails{}, host.context());
  EXPECT_TRUE(host.events.empty());
  workers.releaseAll();
  settle();
  ASSERT_EQ(host.eventsOf<ElementsChanged>().size(), 1u);
  EXPECT_EQ(host.eventsOf<ElementsChanged>()[0].elements().size(), 120u);
  EXPECT_EQ(positions().at("s0"), QPointF(240, 50));
}

TEST_F(SpacerDocumentTest, WithTheLayerLockedOnlyTheCurrentLayerMoves) {
  using test_support::stroke;
  open(
      {{"Page", DocumentPage({.layers = {test_support::layerOf("l", List<PadElement>({stroke("below", 200, 50)})),
                                         test_support::layerOf("m", List<PadElement>({stroke("above", 200, 50)}))}})}});
  add(CurrentLayerChanged({.name = "m"}));
  settle();
  DocumentHandlerHost host(*this);
  host.locks = host.locks.withLockLayer(true);
  SpacerHandler spacer{SpacerTool()};
  drag(spacer, host, {{100, 0}, {150, 0}});
  // Reads by layer index, since positions() looks at layer 0 only: "l" is 0 and "m", the current
  // layer, is 1.
  const auto first = [&](int layer) {
    return page().layers()[layer].content()[0].as<PenElement>()->points()[0].toPoint();
  };
  EXPECT_EQ(first(0), QPointF(200, 50));
  EXPECT_EQ(first(1), QPointF(250, 50));
}

}  // namespace
}  // namespace quillet
