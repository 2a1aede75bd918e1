#include <application/cubits/tests/renderer_runtime_fixture.h>
#include <async_state/core/log_sink.h>

#include <cmath>

namespace quillet {
namespace {

using namespace std::chrono_literals;
using test_support::boxElement;
using test_support::layer;
using test_support::blue;
using test_support::green;
using test_support::ProbeRenderer;
using test_support::red;
using test_support::samePixels;

class ViewportBakeTest : public test_support::RendererRuntimeTest {};

// A stroke drawn over a baked page goes into the image shown at once, with
// the pixels a bake of the whole page gives it: nothing is painted live,
// and no bake follows to change what is shown.
TEST_F(ViewportBakeTest, AStrokeOnABakedPageGoesIntoItsImageAtOnce) {
  load({layer("l", {boxElement("a", QRectF(10, 10, 30, 30), red), boxElement("b", QRectF(50, 50, 30, 30), green)})},
       "l");
  bake();
  ASSERT_TRUE(runtime.viewport().isBaked());
  ASSERT_TRUE(runtime.viewport().image);
  const BakedImage before = runtime.viewport().image;

  // Nothing new and nothing moved: the bake keeps what it has.
  const auto unchanged = runtime.state().cameraViewport;
  bake();
  EXPECT_EQ(runtime.state().cameraViewport, unchanged);

  auto stroke = std::make_shared<ProbeRenderer>("c", QRectF(30, 30, 30, 30), blue, "l");
  run(runtime.addUnbaked(*host.document, {stroke}));
  const CameraViewport& added = runtime.viewport();
  EXPECT_EQ(added.image, before);  // the same image, painted over
  EXPECT_EQ(added.bakedElements.size(), 3u);
  EXPECT_TRUE(added.unbakedElements.empty());
  EXPECT_TRUE(added.visibleUnbakedElements.empty());
  const QImage shown = *added.image;
  EXPECT_EQ(shown.pixel(45, 45), 0xFF0000FFu);
  const auto after = runtime.state().cameraViewport;
  bake();
  EXPECT_EQ(runtime.state().cameraViewport, after) << "a bake after it has nothing to do";

  bake({.reset = true});
  EXPECT_TRUE(samePixels(shown, *runtime.viewport().image));
  EXPECT_TRUE(samePixels(paintCanvas(), shown));
}

// A stroke on another layer than the current one, or over strokes still
// painted live, is painted live until the next bake.
TEST_F(ViewportBakeTest, AStrokeOffTheCurrentLayerWaitsForTheBake) {
  load({layer("l", {boxElement("a", QRectF(10, 10, 30, 30), red)}), layer("m", {})}, "l");
  bake();
  auto other = std::make_shared<ProbeRenderer>("c", QRectF(30, 30, 30, 30), blue, "m");
  run(runtime.addUnbaked(*host.document, {other}));
  EXPECT_EQ(runtime.viewport().unbakedElements.size(), 1u);
  auto next = std::make_shared<ProbeRenderer>("d", QRectF(60, 60, 10, 10), green, "l");
  run(runtime.addUnbaked(*host.document, {next}));
  EXPECT_EQ(runtime.viewport().unbakedElements.size(), 2u) << "it would lie under the live one";
  EXPECT_EQ(paintCanvas().pixel(35, 35), 0xFF0000FFu);
}

TEST_F(ViewportBakeTest, AZoomRepaintsEverythingAtTheNewScale) {
  auto probe = std::make_shared<ProbeRenderer>("p", QRectF(0, 0, 20, 20), red);
  host.document = RuntimeDocument{};
  run(runtime.replaceUnbaked(*host.document, {probe}));
  bake();
  const int views = probe->viewCalls;
  host.camera.teleport(QPointF(), 2);
  bake();
  // The element was already baked, yet it must be painted again: pixels made for zoom 1 are of no
  // use at zoom 2.
  EXPECT_GT(probe->viewCalls, views);
  EXPECT_EQ(probe->lastCamera.size, 2);
  EXPECT_EQ(runtime.viewport().scale, 2);
  // At zoom 2 pixel 35 shows document position 17.5, inside the 20-unit box. At zoom 1 the same
  // pixel would lie outside it.
  EXPECT_EQ(runtime.viewport().image->pixel(35, 35), 0xFFFF0000u);  // 20 units at zoom 2
}

TEST_F(ViewportBakeTest, LayersBelowAndAboveTheCurrentOneGetImagesOfTheirOwn) {
  // The boxes take up x from 0 to 10, 20 to 30 and 40 to 50, so the samples at 5, 25 and 45 each
  // hit one layer only. A sample that is transparent in the wrong image proves the layers are kept
  // apart.
  const std::vector<DocumentLayer> layers{layer("one", {boxElement("a", QRectF(0, 0, 10, 10), red)}),
                                          layer("two", {boxElement("b", QRectF(20, 0, 10, 10), green)}),
                                          layer("three", {boxElement("c", QRectF(40, 0, 10, 10), blue)})};
  load(layers, "two");
  bake();
  const CameraViewport& middle = runtime.viewport();
  ASSERT_TRUE(middle.belowLayerImage && middle.image && middle.aboveLayerImage);
  EXPECT_EQ(middle.belowLayerImage->pixel(5, 5), 0xFFFF0000u);
  EXPECT_EQ(qAlpha(middle.belowLayerImage->pixel(25, 5)), 0);
  EXPECT_EQ(middle.image->pixel(25, 5), 0xFF00FF00u);
  EXPECT_EQ(qAlpha(middle.image->pixel(5, 5)), 0);
  EXPECT_EQ(middle.aboveLayerImage->pixel(45, 5), 0xFF0000FFu);
  EXPECT_EQ(paintCanvas().pixel(45, 5), 0xFF0000FFu);

  // No layer is current: every layer goes below, the main image is empty.
  load(layers, std::nullopt);
  bake();
  const CameraViewport& none = runtime.viewport();
  EXPECT_FALSE(none.image);
  EXPECT_FALSE(none.aboveLayerImage);
  ASSERT_TRUE(none.belowLayerImage);
  EXPECT_EQ(none.belowLayerImage->pixel(45, 5), 0xFF0000FFu);
}

TEST_F(ViewportBakeTest, ACameraMoveDuringTheBakeDiscardsItAndBakesAgain) {
  load({layer("l", {boxElement("a", QRectF(10, 10, 10, 10), red)})}, "l");
  bool done = false;
  // The coroutine takes the task and the flag as parameters, so both live in its frame and nothing
  // depends on captures. The flag tells whether the caller's bake has ended.
  auto watch = [](QCoro::Task<> task, bool* flag) -> QCoro::Task<> {
    co_await task;
    *flag = true;
  };
  auto pending = watch(runtime.bake(*host.document, {.viewportSize = QSizeF(100, 100)}), &done);
  host.camera.move(QPointF(5, 0));  // while the bake waits
  // Steps the clock until a bake is accepted, with a limit so that a bake that never settles fails
  // the test instead of hanging it.
  for (int i = 0; i < 100 && !runtime.viewport().isBaked(); ++i) scheduler.advance(1ms);
  EXPECT_TRUE(done);
  ASSERT_TRUE(runtime.viewport().isBaked());
  // The camera stood at 0 when the bake began and at 5 afterwards. An image recorded at 0 would be
  // shown shifted by the move.
  EXPECT_EQ(runtime.viewport().x, 5);  // made for the camera that stands now
}

TEST_F(ViewportBakeTest, SizesThatAreNotSizesBakeNothing) {
  load({layer("l", {boxElement("a", QRectF(10, 10, 10, 10), red)})}, "l");
  const auto before = runtime.state().cameraViewport;
  // Zero, negative, infinite and NaN sizes cannot become image dimensions. They have to be turned
  // away before the viewport is touched, so the state stays equal to the one before; the same goes
  // for a NaN pixel ratio.
  for (QSizeF size :
       {QSizeF(0, 0), QSizeF(std::nan(""), 100), QSizeF(100, std::nan("")), QSizeF(INFINITY, 100), QSizeF(-5, 100)}) {
    bake({.viewportSize = size});
    EXPECT_EQ(runtime.state().cameraViewport, before);
  }
  bake({.pixelRatio = std::nan("")});
  EXPECT_EQ(runtime.state().cameraViewport, before);
}

TEST_F(ViewportBakeTest, AFailedAllocationPaintsLiveOnceAndTheNextBakeRetries) {
  QStringList warnings;
  ScopedLogSink sink([&](LogLevel level, const QString& message, const QString&) {
    if (level == LogLevel::Warning) warnings << message;
  });
  load({layer("l", {boxElement("a", QRectF(10, 10, 10, 10), red)})}, "l");
  int allocations = 0;
  // A null QImage is how an allocation reports failure. Only the first request fails, so the later
  // bake can succeed.
  runtime.setImageAllocator(
      [&](int w, int h) { return ++allocations == 1 ? QImage() : QImage(w, h, QImage::Format_ARGB32_Premultiplied); });
  bake();
  EXPECT_EQ(warnings, QStringList({"Viewport image baking failed; using direct rendering"}));
  // With no image to show, the runtime switches to painting the elements directly. The canvas must
  // stay correct meanwhile, and the next successful bake must switch this mode off again.
  EXPECT_TRUE(runtime.isDirectRendering());
  EXPECT_FALSE(runtime.viewport().isBaked());
  EXPECT_EQ(paintCanvas().pixel(15, 15), 0xFFFF0000u);  // painted live meanwhile

  bake({.reset = true});
  EXPECT_FALSE(runtime.isDirectRendering());
  ASSERT_TRUE(runtime.viewport().isBaked());
  EXPECT_EQ(runtime.viewport().image->pixel(15, 15), 0xFFFF0000u);
}

TEST_F(ViewportBakeTest, BakedImagesStayWithinTheirMemoryBound) {
  load({layer("l", {boxElement("a", QRectF(0, 0, 10, 10), red)})}, "l");
  int largest = 0;
  // Records the largest pixel count asked for and returns a tiny image, so the test itself never
  // needs the memory.
  runtime.setImageAllocator([&](int w, int h) {
    largest = std::max(largest, w * h);
    return QImage(1, 1, QImage::Format_ARGB32_Premultiplied);  // the size is all this test needs
  });
  resolution = RenderResolution::high;
  // At ratio 2 this view would need 7680 by 4320 pixels, about 33 million, before the resolution
  // setting is even considered.
  bake({.viewportSize = QSizeF(3840, 2160), .pixelRatio = 2});
  EXPECT_GT(largest, 0);
  // The 0.1 percent of slack allows for sides being rounded to whole pixels.
  EXPECT_LE(double(largest), RendererCubit::kMaxBakedPixels * 1.001);
  // The bound is kept by giving up sharpness, so the viewport must report the lower ratio that was
  // really used.
  EXPECT_LT(runtime.viewport().pixelRatio, 2);
}

TEST_F(ViewportBakeTest, DelayedBakesCollapseIntoOne) {
  load({layer("l", {boxElement("a", QRectF(10, 10, 10, 10), red)})}, "l");
  int bakes = 0;
  // Counts the emissions that carry a baked viewport; a true value adds one.
  auto subscription = runtime.subscribe([&](const RendererRuntimeState& s) { bakes += s.cameraViewport->isBaked(); });
  // Each request restarts the wait. After 250 ms in all, but only 50 ms since the last request,
  // nothing has been baked; 60 ms later exactly one bake has happened.
  for (int i = 0; i < 5; ++i) {
    auto request = runtime.delayedBake(*host.document, QSizeF(100, 100));
    scheduler.advance(50ms);
  }
  EXPECT_EQ(bakes, 0);
  scheduler.advance(60ms);
  EXPECT_EQ(bakes, 1);
  // A test-transform request for the camera the images were made at does nothing.
  auto again = runtime.delayedBake(*host.document, QSizeF(100, 100), std::nullopt, true);
  // This is longer than the wait that was enough above, so a bake that was merely late would still
  // be counted.
  scheduler.advance(200ms);
  EXPECT_EQ(bakes, 1);
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

TEST_F(ViewportBakeTest, DisposingTheRuntimeReleasesImagesAndRenderers) {
  auto probe = std::make_shared<test_support::ProbeRenderer>("p", QRectF(0, 0, 20, 20), red);
  host.document = RuntimeDocument{};
  run(runtime.replaceUnbaked(*host.document, {probe}));
  bake();
  // The test shares ownership of the image object, so a null image after disposal means the pixels
  // were given up explicitly and not just by dropping the last reference.
  const BakedImage image = runtime.viewport().image;
  ASSERT_TRUE(image && !image->isNull());
  // Left pending on purpose: its timer would fire after the disposal and bake into a runtime that
  // has ended.
  auto later = runtime.delayedBake(*host.document);
  run(runtime.disposeRuntime());
  EXPECT_TRUE(image->isNull());
  // The pending delayed bake was dropped: nothing runs after disposal.
  const auto after = runtime.state().cameraViewport;
  scheduler.advance(std::chrono::milliseconds(500));
  EXPECT_EQ(runtime.state().cameraViewport, after);
}

}  // namespace
}  // namespace quillet

#include <application/renderers/elements/pen_renderer.h>
#include <async_state/workers/pool_workers.h>

#include <QCoreApplication>
#include <QRandomGenerator>

namespace quillet {
namespace {

// Makes a short wavy stroke at a random place; the id shifts the wave, so strokes differ in shape
// too. The area must be wider than 60 and taller than 20, because the random bounds have to be
// positive. For a width of 700 the start lies between 5 and 644, and the last point, 49 further
// on, still falls inside.
PenElement scribble(QRandomGenerator& random, int id, QSizeF area) {
  const double x0 = random.bounded(int(area.width()) - 60) + 5, y0 = random.bounded(int(area.height()) - 20) + 5;
  std::vector<PathPoint> points;
  for (int i = 0; i < 8; ++i) points.emplace_back(x0 + 7 * i, y0 + 6 * std::sin(i + id), 0.3 + 0.08 * i);
  return PenElement({.id = QString::number(id),
                     .zoom = 1.0,
                     .points = List<PathPoint>(std::move(points)),
                     .property = PenProperty({.strokeWidth = 3})});
}

// A bake the test does not wait for; `finished` is set at its end.
QCoro::Task<> bakeInBackground(RendererCubit& r, RuntimeDocument d, QSizeF size, bool* finished, bool reset = false) {
  auto inner = r.bake(std::move(d), {.viewportSize = size, .reset = reset});
  co_await inner;
  *finished = true;
}

// Runs the event loop, where the workers answer, and the clock until done.
template <class Done>
void pump(ManualScheduler& scheduler, Done done) {
  // Both sources have to advance in turn: events deliver what the workers finished, and the clock
  // fires the scheduler's timers. The loop gives up after 100000 rounds without reporting it, so
  // callers check their condition again afterwards.
  for (int i = 0; i < 100000 && !done(); ++i) {
    QCoreApplication::processEvents();
    scheduler.advance(std::chrono::milliseconds(1));
  }
}

// A whole bake on the workers, to its end.
void bakeOnWorkers(RendererCubit& r, ManualScheduler& scheduler, const RuntimeDocument& d, QSizeF size) {
  bool done = false;
  auto baking = bakeInBackground(r, d, size, &done);
  pump(scheduler, [&] { return done; });
  ASSERT_TRUE(done && r.viewport().isBaked());
}

// The runtime disposed once the bake its workers paint for has ended, so
// that the workers can be let go.
void disposeAfterTheWorkers(RendererCubit& r, ManualScheduler& scheduler) {
  bool disposed = false;
  auto disposing = [](RendererCubit& runtime, bool* finished) -> QCoro::Task<> {
    auto inner = runtime.disposeRuntime();
    co_await inner;
    *finished = true;
  }(r, &disposed);
  pump(scheduler, [&] { return disposed; });
  EXPECT_TRUE(disposed);
}

// A large page bakes on the workers while the viewport shows its image from
// the start; a stroke added and another added and undone meanwhile are
// neither lost nor painted twice, and the end is the pixels of a bake made
// in one go.
TEST_F(ViewportBakeTest, ALargePageBakedOnTheWorkersKeepsTheStrokesDrawnMeanwhile) {
  const QSizeF screen(700, 500);
  QRandomGenerator random(3);
  std::vector<PadElement> content;
  for (int i = 0; i < 800; ++i) content.push_back(scribble(random, i, screen));
  load({layer("l", content)}, "l");
  auto drawn = std::make_shared<PenRenderer>(scribble(random, 900, screen), "l");
  auto undone = std::make_shared<PenRenderer>(scribble(random, 901, screen), "l");
  run(drawn->setup(NoteData(), nullptr, host.document->page));
  run(undone->setup(NoteData(), nullptr, host.document->page));

  PoolWorkers workers;
  runtime.setWorkers(&workers);
  int repaints = 0;
  auto counting = runtime.subscribeRepaint([&repaints] { ++repaints; });
  bool done = false;
  auto baking = bakeInBackground(runtime, *host.document, screen, &done);
  // The clock alone runs the bake up to its painting: the workers answer
  // through the event loop, which has not run yet.
  for (int i = 0; i < 100 && !runtime.viewport().isBaked(); ++i) scheduler.advance(1ms);
  ASSERT_TRUE(runtime.viewport().isBaked()) << "the image is not shown while it is painted";
  ASSERT_FALSE(done);
  const BakedImage painting = runtime.viewport().image;
  EXPECT_EQ(runtime.viewport().bakedElements.size(), 800u);
  EXPECT_TRUE(runtime.viewport().visibleUnbakedElements.empty()) << "nothing is painted live meanwhile";

  bool added = false, removed = false;
  auto editing = [](RendererCubit& r, RuntimeDocument d, std::shared_ptr<RendererBase> a,
                    std::shared_ptr<RendererBase> b, bool* addedOut, bool* removedOut) -> QCoro::Task<> {
    auto adding = r.addUnbaked(d, {a, b});
    co_await adding;
    *addedOut = true;
    *removedOut = r.removeRenderers(d, {b->id()});
  }(runtime, *host.document, drawn, undone, &added, &removed);
  pump(scheduler, [&] { return done && added; });
  ASSERT_TRUE(done && added);
  EXPECT_TRUE(removed);
  EXPECT_EQ(runtime.viewport().image, painting);
  EXPECT_GT(repaints, 0) << "finished tiles are shown";
  ASSERT_EQ(runtime.viewport().unbakedElements.size(), 1u);
  EXPECT_EQ(runtime.viewport().unbakedElements[0], drawn);
  EXPECT_EQ(runtime.viewport().bakedElements.size(), 800u);
  // The next bake draws the stroke over the image.
  bake({.viewportSize = screen});
  ASSERT_TRUE(runtime.viewport().unbakedElements.empty());
  EXPECT_EQ(runtime.viewport().bakedElements.size(), 801u);
  const QImage shown = paintCanvas(int(screen.width()), int(screen.height()));

  // The same page and stroke baked in one go, on this thread.
  content.push_back(drawn->element());
  test_support::TestRuntimeHost plainHost;
  RendererCubit plain(scheduler, [this] { return resolution; });
  plain.bindController(plainHost);
  plainHost.document = RuntimeDocument{
      NoteData(), DocumentPage({.layers = List<DocumentLayer>({layer("l", content)})}), nullptr, {}, QString("l")};
  run(plain.loadElements(*plainHost.document));
  run(plain.bake(*plainHost.document, {.viewportSize = screen}));
  QImage expected = test_support::transparentImage(int(screen.width()), int(screen.height()));
  {
    QPainter painter(&expected);
    ViewPainter view;
    view.renderBackground = false;
    view.cameraViewport = plain.state().cameraViewport;
    view.transform = plainHost.camera.state();
    view.paint(painter, screen);
  }
  EXPECT_TRUE(samePixels(shown, expected));
  plainHost.disposed = true;
  plain.close();
}

// A zoom bakes the page again on the workers into a new image: until its
// tiles come it shows the old picture at the new scale, never a blank page.
TEST_F(ViewportBakeTest, APageBakedAgainOnTheWorkersShowsTheOldPictureUntilTheTilesCome) {
  const QSizeF screen(700, 500);
  QRandomGenerator random(11);
  std::vector<PadElement> content;
  for (int i = 0; i < 800; ++i) content.push_back(scribble(random, i, screen));
  load({layer("l", content)}, "l");
  PoolWorkers workers;
  runtime.setWorkers(&workers);
  bakeOnWorkers(runtime, scheduler, *host.document, screen);
  const BakedImage old = runtime.viewport().image;
  auto inkOf = [](const QImage& image) {
    int ink = 0;
    for (int y = 0; y < image.height(); y += 2)
      for (int x = 0; x < image.width(); x += 2) ink += qAlpha(image.pixel(x, y)) > 128;
    return ink;
  };
  const int before = inkOf(*old);
  ASSERT_GT(before, 1000);

  host.camera.teleport(QPointF(0, 0), 1.25);
  bool done = false;
  auto again = bakeInBackground(runtime, *host.document, screen, &done);
  // The first image after the old one is the one the bake starts with,
  // before any tile of it is painted.
  for (int i = 0; i < 100 && runtime.viewport().image == old; ++i) scheduler.advance(1ms);
  ASSERT_NE(runtime.viewport().image, old);
  EXPECT_GT(inkOf(*runtime.viewport().image), before / 2) << "the page went blank while it baked";
  pump(scheduler, [&] { return done; });
  EXPECT_TRUE(done);
}

// A bake of a large page for the workers, caught before it paints: a stroke
// moved meanwhile is mended into the image shown. The bake then paints a
// page that holds the stroke at its new place, not the one it started from.
TEST_F(ViewportBakeTest, AStrokeMovedWhileABakeStartsIsShownAtItsNewPlaceWhenTheBakeEnds) {
  const QSizeF screen(700, 500);
  QRandomGenerator random(7);
  std::vector<PenElement> pens;
  // The right part of the screen stays empty for the moved stroke.
  for (int i = 0; i < 800; ++i) pens.push_back(scribble(random, i, QSizeF(400, 500)));
  std::vector<PadElement> content(pens.begin(), pens.end());
  load({layer("l", content)}, "l");
  PoolWorkers workers;
  runtime.setWorkers(&workers);
  bakeOnWorkers(runtime, scheduler, *host.document, screen);

  const auto old = runtime.renderers()[5];
  const PenElement& was = pens[5];
  std::vector<PathPoint> points;
  for (const PathPoint& p : was.points()) points.emplace_back(p.x() + 450, p.y(), p.pressure());
  auto moved = std::make_shared<PenRenderer>(was.withPoints(List<PathPoint>(std::move(points))), "l");
  run(moved->setup(NoteData(), nullptr, host.document->page));
  const QRect at = moved->expandedRect()->toAlignedRect();
  auto inkAt = [&] {
    const QImage shown = paintCanvas(int(screen.width()), int(screen.height()));
    int ink = 0;
    for (int y = at.top(); y <= at.bottom(); ++y)
      for (int x = at.left(); x <= at.right(); ++x) ink += qAlpha(shown.pixel(x, y)) > 128;
    return ink;
  };

  bool done = false;
  auto again = bakeInBackground(runtime, *host.document, screen, &done, true);
  ASSERT_FALSE(done);
  std::vector<std::shared_ptr<RendererBase>> list = runtime.renderers().vec();
  list[5] = moved;
  bool mended = false;
  auto moving = [](RendererCubit& r, RuntimeDocument d, CameraViewport::Renderers list,
                   std::shared_ptr<RendererBase> gone, std::shared_ptr<RendererBase> fresh, QRectF from,
                   bool* out) -> QCoro::Task<> {
    auto inner = r.replaceBaked(d, list, {gone}, {fresh}, {from, *fresh->expandedRect()});
    *out = co_await inner;
  }(runtime, *host.document, CameraViewport::Renderers(list), old, moved, *old->expandedRect(), &mended);
  ASSERT_TRUE(mended) << "the image shown was not mended";
  ASSERT_GT(inkAt(), 0);

  pump(scheduler, [&] { return done; });
  ASSERT_TRUE(done);
  auto settled = [&] {
    const auto all = runtime.renderers();
    return std::find(all.begin(), all.end(), moved) != all.end() && inkAt() > 0;
  };
  pump(scheduler, settled);
  EXPECT_TRUE(settled()) << "the moved stroke is gone from the page shown";
  const auto all = runtime.renderers();
  EXPECT_EQ(std::find(all.begin(), all.end(), old), all.end()) << "the stroke left its old place";
  disposeAfterTheWorkers(runtime, scheduler);
}

// A page loaded while the workers paint the last one stops them, and the
// new page is what gets baked.
TEST_F(ViewportBakeTest, APageLoadedWhileTheWorkersPaintStopsThemAndBakesAgain) {
  const QSizeF screen(700, 500);
  QRandomGenerator random(5);
  std::vector<PadElement> first, second;
  for (int i = 0; i < 800; ++i) first.push_back(scribble(random, i, screen));
  for (int i = 0; i < 300; ++i) second.push_back(scribble(random, 1000 + i, screen));
  load({layer("l", first)}, "l");
  PoolWorkers workers;
  runtime.setWorkers(&workers);
  bool done = false;
  auto baking = bakeInBackground(runtime, *host.document, screen, &done);
  for (int i = 0; i < 100 && !runtime.viewport().isBaked(); ++i) scheduler.advance(1ms);
  ASSERT_TRUE(runtime.viewport().isBaked());
  ASSERT_FALSE(done);
  const BakedImage painting = runtime.viewport().image;

  load({layer("l", second)}, "l");
  EXPECT_FALSE(runtime.viewport().isBaked());
  auto settled = [&] {
    const CameraViewport& v = runtime.viewport();
    return done && v.isBaked() && v.unbakedElements.empty() && v.bakedElements.size() == 300u;
  };
  pump(scheduler, settled);
  ASSERT_TRUE(settled()) << "the new page was not baked";
  EXPECT_NE(runtime.viewport().image, painting);
  EXPECT_TRUE(painting->isNull()) << "the old page's image is released";
  EXPECT_EQ(runtime.viewport().bakedElements[0]->id(), "1000");
  disposeAfterTheWorkers(runtime, scheduler);
}

}  // namespace
}  // namespace quillet
