/*
 * Checks how the renderer runtime picks, keeps and shows the renderers of a page. The spatial
 * index is tested alone, on a hand-made list; the other tests go through the fixture's runtime,
 * where loading or replacing renderers leads to a viewport whose visible elements follow the
 * camera. Call counts on probe renderers show when something becomes visible or hidden, and
 * pointer comparisons show when a renderer was reused. Waits run on the manual clock, except in
 * the test with the large page, which needs a real event loop.
 */
#include <application/cubits/renderer_spatial_index.h>
#include <application/cubits/tests/renderer_runtime_fixture.h>
#include <application/renderers/elements/markdown_renderer.h>
#include <application/renderers/elements/placeholder_renderer.h>
#include <async_state/core/log_sink.h>

#include <cmath>

namespace quillet {
namespace {

using namespace std::chrono_literals;
using test_support::boxElement;
using test_support::layer;
using test_support::ProbeRenderer;
using ViewportRenderers = CameraViewport::Renderers;

// Takes the colour as 64 bits, like the fixture's constants, and narrows it to the 32 bits of the
// renderer. The default is opaque black.
std::shared_ptr<ProbeRenderer> probe(QString id, QRectF rect, std::int64_t color = 0xFF000000,
                                     std::optional<QString> layerId = {}) {
  return std::make_shared<ProbeRenderer>(std::move(id), rect, color, std::move(layerId));
}

// Keeps the order of the list, so comparing ids checks the order of the renderers too.
QStringList ids(const ViewportRenderers& list) {
  QStringList out;
  for (const auto& r : list) out << r->id();
  return out;
}

// Cells are 1024 units wide. An entry over up to 64 cells is filed in the grid; a larger one is
// kept apart and tested in each query. An edge at 1024 already lies in cell 1, so b covers cells 0
// and 1 both ways, while 8 * 1024 - 1 ends in cell 7 and gives c its 8 x 8.
TEST(RendererSpatialIndex, CellsLargeEntriesAndQueries) {
  auto noBounds = std::make_shared<PlaceholderRenderer>(boxElement("free", {}, 0), std::nullopt, std::nullopt);
  const ViewportRenderers list{probe("a", QRectF(-1, -1, 2, 2)),      // four cells around the origin
                               probe("b", QRectF(0, 0, 1024, 1024)),  // also four: the far edges start new cells
                               probe("c", QRectF(0, 0, 8 * 1024 - 1, 8 * 1024 - 1)),   // 64 cells: gridded
                               probe("d", QRectF(0, 0, 5 * 1024 - 1, 13 * 1024 - 1)),  // 65 cells: large
                               noBounds,
                               probe("far", QRectF(1e6, 1e6, 10, 10)),
                               probe("nan", QRectF(std::nan(""), std::nan(""), 10, 10))};
  RendererSpatialIndex index(list);
  EXPECT_EQ(index.largeCount(), 2u);  // d and the NaN one
  // The renderer without bounds and the one with NaN bounds are found by every query, since
  // nothing can rule them out. Results come in the order of the list.
  EXPECT_EQ(ids(index.query(QRectF(-0.5, -0.5, 0.2, 0.2))), QStringList({"a", "free", "nan"}));
  // Box a is also filed in cell (0, 0), which this query reads, yet it is missing from the answer:
  // a cell gives candidates, and their rectangles are then compared.
  EXPECT_EQ(ids(index.query(QRectF(500, 500, 10, 10))), QStringList({"b", "c", "d", "free", "nan"}));
  // Touching an edge is no overlap.
  EXPECT_EQ(ids(index.query(QRectF(1024, -50, 10, 40))), QStringList({"free", "nan"}));
  // 64 x 64 cells go through the grid, 65 x 64 scan every renderer: same answer.
  const QRectF grid(0, 0, 64 * 1024 - 1, 64 * 1024 - 1), scan(0, 0, 65 * 1024 - 1, 64 * 1024 - 1);
  EXPECT_EQ(ids(index.query(grid)), ids(index.query(scan)));
  EXPECT_EQ(ids(index.query(QRectF(1e6 + 5, 1e6 + 5, 1, 1))), QStringList({"free", "far", "nan"}));
}

// Gives the fixture a name in this namespace, so the tests further down that reopen it belong to
// the same suite.
class RendererRuntimeTest : public test_support::RendererRuntimeTest {};

TEST_F(RendererRuntimeTest, ViewportRectFollowsTheResolution) {
  host.camera.teleport(QPointF(10.5, 0), 2);
  // At scale 2 the view covers half its size, 50 by 25, starting at the camera's position.
  EXPECT_EQ(runtime.getViewportRect(host.camera, QSizeF(100, 50)), QRectF(10.5, 0, 50, 25));
  resolution = RenderResolution::normal;
  // This resolution renders 1.5 times the view: 75 by 37.5. The extra width of 25 is split into
  // 12.5 a side, which moves the left edge to -2. Half the extra height is 6.25, but the expected
  // top is the whole number -6.
  EXPECT_EQ(runtime.getViewportRect(host.camera, QSizeF(100, 50)), QRectF(10.5 - 12.5, -6, 75, 37.5));
  // A size that is not a number shows nothing instead of everything.
  EXPECT_EQ(runtime.getViewportRect(host.camera, QSizeF(std::nan(""), 50)).width(), 0);
}

TEST_F(RendererRuntimeTest, LoadingReusesRenderersOfUnchangedElements) {
  const PadElement kept = boxElement("kept", QRectF(0, 0, 10, 10), 0xFFFF0000);
  const PadElement changed = boxElement("changed", QRectF(20, 0, 10, 10), 0xFF00FF00);
  // The same element stands in the layer twice. A lookup by id alone would give both places one
  // renderer.
  load({layer("l1", {kept, changed, kept})});
  const ViewportRenderers first = runtime.renderers();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_NE(first[0], first[2]);  // the same element twice gets a renderer each

  // Reuse needs the same element in the same layer. The first box matches and keeps its renderer,
  // the second is 2 units wider and gets a new one, and the copy in l2 cannot take over the spare
  // renderer from l1.
  load({layer("l1", {kept, boxElement("changed", QRectF(20, 0, 12, 10), 0xFF00FF00)}), layer("l2", {kept})});
  const ViewportRenderers second = runtime.renderers();
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0], first[0]);
  EXPECT_NE(second[1], first[1]);
  EXPECT_NE(second[2], first[2]);  // another layer: a renderer of its own
  EXPECT_EQ(second[2]->layer(), "l2");

  // Elements of a hidden layer get no renderer at all, although the layer is still in the
  // document.
  load({layer("l1", {kept}), layer("l2", {kept})}, std::nullopt, {"l2"});
  EXPECT_EQ(ids(runtime.renderers()), QStringList({"kept"}));
}

TEST_F(RendererRuntimeTest, AMarkdownLabelIsDrawnBesideTheOtherElements) {
  load({layer("l", {boxElement("box", QRectF(0, 0, 10, 10), 0xFFFF0000),
                    PadElement(MarkdownElement({.id = "md", .position = QPointF(40, 40), .text = "# Heading"}))})});
  ASSERT_EQ(runtime.renderers().size(), 2u);
  EXPECT_TRUE(std::dynamic_pointer_cast<MarkdownRenderer>(runtime.renderers()[1]));
  const QImage canvas = paintCanvas(200, 100);
  // The box must still be painted with the label in the same pass.
  EXPECT_EQ(canvas.pixel(5, 5), 0xFFFF0000u);
  // Counts the pixels with any ink in the area right and below the label's position. The
  // comparison is evaluated before the addition, so a pixel adds 0 or 1. The low limit of 20
  // leaves room for different fonts.
  int ink = 0;
  for (int y = 40; y < std::min(70, canvas.height()); ++y)
    for (int x = 40; x < std::min(140, canvas.width()); ++x) ink += qAlpha(canvas.pixel(x, y)) > 0;
  EXPECT_GT(ink, 20);
}

// The view is 100 wide and starts at 0, so it holds near and misses far at 500. Five pans of 90
// move it to 450, where it spans 450 to 550 and the two have changed places.
TEST_F(RendererRuntimeTest, RenderersComeAndGoAsTheCameraPans) {
  auto near = probe("near", QRectF(10, 10, 10, 10)), far = probe("far", QRectF(500, 10, 10, 10));
  // An empty document is enough here, as the renderers are handed over directly.
  host.document = RuntimeDocument{};
  run(runtime.replaceUnbaked(*host.document, {near, far}));
  EXPECT_EQ(ids(runtime.viewport().visibleElements), QStringList({"near"}));
  EXPECT_EQ(near->visibleCalls, 1);
  EXPECT_EQ(far->visibleCalls, 0);

  // Pans every 10 ms: nothing until 16 ms after the last one.
  for (int i = 1; i <= 5; ++i) {
    host.camera.move(QPointF(90, 0));
    scheduler.advance(10ms);
  }
  EXPECT_EQ(far->visibleCalls, 0);
  // The last pan was 10 ms ago, so these 6 ms complete the 16. Each pan starts the wait anew;
  // otherwise far would have been shown during the loop.
  scheduler.advance(6ms);
  EXPECT_EQ(ids(runtime.viewport().visibleElements), QStringList({"far"}));
  EXPECT_EQ(far->visibleCalls, 1);
  EXPECT_EQ(near->hiddenCalls, 1);

  // A pan that leaves the same renderers visible emits nothing.
  const int updates = host.viewportUpdates;
  // The view now spans 451 to 551 and still holds far alone.
  host.camera.move(QPointF(1, 0));
  scheduler.advance(16ms);
  EXPECT_EQ(host.viewportUpdates, updates);
}

TEST_F(RendererRuntimeTest, AFailingRendererIsLoggedAndRetried) {
  QStringList errors;
  // The sink writes into errors by reference, so the list is declared first and outlives it.
  ScopedLogSink sink([&](LogLevel level, const QString& message, const QString&) {
    if (level == LogLevel::Error) errors << message;
  });
  auto broken = probe("broken", QRectF(0, 0, 10, 10)), fine = probe("fine", QRectF(20, 0, 10, 10));
  broken->failVisible = 1;
  host.document = RuntimeDocument{};
  // run would rethrow an exception from the task. That it returns shows that the failure stays
  // with the one renderer and that the next one still gets its turn.
  run(runtime.replaceUnbaked(*host.document, {broken, fine}));
  EXPECT_EQ(errors, QStringList({"Failed to initialize visible renderer broken"}));
  EXPECT_EQ(fine->visibleCalls, 1);
  // The second pass calls broken again, because its first attempt failed, and leaves fine alone,
  // because it is already initialised.
  run(runtime.updateOnVisible(runtime.viewport(), *host.document));
  EXPECT_EQ(broken->visibleCalls, 2);
  EXPECT_EQ(fine->visibleCalls, 1);
}

TEST_F(RendererRuntimeTest, AddedRenderersOutsideTheViewAreNotShown) {
  load({layer("l", {boxElement("a", QRectF(0, 0, 10, 10), 0xFFFF0000)})});
  auto away = probe("away", QRectF(1000, 1000, 10, 10));
  // Adding keeps the renderers already there. The new one lies outside the 100 by 100 view, so it
  // joins the unbaked list but is not initialised.
  run(runtime.addUnbaked(*host.document, {away}));
  EXPECT_EQ(ids(runtime.viewport().unbakedElements), QStringList({"a", "away"}));
  EXPECT_EQ(ids(runtime.viewport().visibleElements), QStringList({"a"}));
  EXPECT_EQ(away->visibleCalls, 0);
}

TEST_F(RendererRuntimeTest, RendererStates) {
  int emitted = 0;
  auto subscription = runtime.subscribe([&](const RendererRuntimeState&) { ++emitted; });
  // Setting what is already set must not emit, for empty states as well as for equal ones.
  runtime.setRendererStates(RendererStates{});
  EXPECT_EQ(emitted, 0);
  runtime.setRendererStates(RendererStates{{"a", RendererState::hidden}});
  EXPECT_EQ(emitted, 1);
  runtime.setRendererStates(RendererStates{{"a", RendererState::hidden}});
  EXPECT_EQ(emitted, 1);
  // The second argument is a separate set of states. Passing nullopt for the first leaves that one
  // as it was, so a and b are both counted.
  runtime.setRendererStates(std::nullopt, RendererStates{{"b", RendererState::hidden}});
  EXPECT_EQ(runtime.state().allRendererStates().size(), 2);

  // Only states of baked renderers need a new bake.
  load({layer("l", {boxElement("a", QRectF(0, 0, 10, 10), 0xFFFF0000)})});
  // The change from none to hidden concerns a. It matters once a is part of the baked picture;
  // before the bake, and for the unknown id x, the answer is false.
  const RendererStates none, hidden{{"a", RendererState::hidden}};
  EXPECT_FALSE(runtime.rendererStateChangesAffectBaked(none, hidden));  // unbaked viewport
  bake();
  EXPECT_TRUE(runtime.rendererStateChangesAffectBaked(none, hidden));
  EXPECT_FALSE(runtime.rendererStateChangesAffectBaked(none, RendererStates{{"x", RendererState::hidden}}));
}

}  // namespace
}  // namespace quillet

#include <application/bloc/document_state.h>

namespace quillet {
namespace {

// Both boxes cover the same area, so only the layer's visibility tells them apart.
// RuntimeDocument::of has to carry over the hidden layers and the current one.
TEST_F(RendererRuntimeTest, LoadsTheElementsOfAnEditingState) {
  const DocumentPage page(
      {.layers = List<DocumentLayer>({layer("shown", {boxElement("a", QRectF(0, 0, 10, 10), 0xFFFF0000)}),
                                      layer("hidden", {boxElement("b", QRectF(0, 0, 10, 10), 0xFF00FF00)})})});
  const auto state =
      DocumentLoadSuccess::create(nullptr, nullptr, nullptr, DocumentLoaded::Content{.page = page},
                                  DocumentLoadSuccess::View{.currentLayer = "shown", .invisibleLayers = {"hidden"}});
  const RuntimeDocument document = RuntimeDocument::of(state);
  EXPECT_EQ(document.currentLayer, "shown");
  run(runtime.loadElements(document));
  ASSERT_EQ(runtime.renderers().size(), 1u);
  EXPECT_EQ(runtime.renderers()[0]->id(), "a");
}

}  // namespace
}  // namespace quillet

#include <QTimer>

namespace quillet {
namespace {

// A page of tens of thousands of elements takes seconds to make: the
// window is told how far it is, and its events run between the steps.
TEST_F(RendererRuntimeTest, ALargePageTellsHowFarItsRenderersAreMadeAndLetsTheWindowRunBetween) {
  std::vector<PadElement> boxes;
  // The boxes of 1 by 1 fill 100 columns and 500 rows; number 12345 sits at (45, 123).
  for (int i = 0; i < 50000; ++i) boxes.push_back(boxElement(QString::number(i), QRectF(i % 100, i / 100, 1, 1), 0xFF0000FF));
  host.document = RuntimeDocument{NoteData(), DocumentPage({.layers = List<DocumentLayer>({layer("a", std::move(boxes))})}),
                                  nullptr, {}, std::nullopt};
  bool windowRan = false;
  std::vector<double> told;
  std::vector<bool> ranBefore;
  // Each report also notes whether the timer below had fired by then, which ties the progress to
  // turns of the event loop.
  runtime.setLoadProgress([&](double done) {
    told.push_back(done);
    ranBefore.push_back(windowRan);
  });
  // A timer of 0 ms fires when the event loop gets its turn, not while the loading code holds the
  // thread.
  QTimer::singleShot(0, [&] { windowRan = true; });
  // Pointer and document are parameters, so the coroutine keeps its own copies. It returns a bool
  // so that waitFor has a result to assert.
  auto loading = [](RendererCubit* r, RuntimeDocument d) -> QCoro::Task<bool> {
    auto load = r->loadElements(std::move(d));
    co_await load;
    co_return true;
  };
  // waitFor runs the real event loop until the load is done. The fixture's run moves just the
  // manual clock and would not give the timer its turn.
  ASSERT_TRUE(QCoro::waitFor(loading(&runtime, *host.document)));
  EXPECT_EQ(runtime.renderers().size(), 50000u);
  // Stops the test if there are too few reports, as the checks below read the first and the last.
  ASSERT_GE(told.size(), 4u);
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  EXPECT_GT(told.front(), 0.0);
  // Reports come while there is still work left; the end of the load is told by the task and not
  // by a value of 1.
  EXPECT_LT(told.back(), 1.0);
  EXPECT_FALSE(ranBefore.front()) << "the first step comes before the window's turn";
  EXPECT_TRUE(ranBefore.back()) << "the window ran between the steps";
}

}  // namespace
}  // namespace quillet
