// Ray casts against the renderers of the open page: the candidates, the
// layer and collection filters, and the same answer on and off the UI thread.

#include "bloc_test_support.h"

#include <application/bloc/ray_cast.h>

#include <limits>

namespace quillet {
namespace {

using test_support::idsOf;
using test_support::layerOf;
using test_support::stroke;

// Runs every job at once and counts them.
class CountingWorkers : public Workers {
 public:
  // Stays at zero as long as the cast does its work without handing over a job.
  int runs = 0;

 protected:
  // The job is finished before the task is returned, so no real thread is involved and the result
  // does not depend on timing.
  QCoro::Task<> runJob(std::function<void()> job) override {
    ++runs;
    job();
    co_return;
  }
};

// The corners go round the box in order, so the outline does not cross itself.
Polygon box(double left, double top, double right, double bottom) {
  return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

// Opens one page with a, b and c on layer l and d on layer m. Only c belongs to the collection
// "notes", so each filter leaves a different set of ids.
class RayCastTest : public test_support::BlocFixture {
 protected:
  void SetUp() override {
    PadElement marked =
        PenElement({.collection = "notes", .id = "c", .points = {PathPoint(40, 0, 1), PathPoint(50, 10, 1)}});
    open({{"Page", DocumentPage({.layers = {layerOf("l", {stroke("a"), stroke("b", 20, 20), marked}),
                                            layerOf("m", {stroke("d", 60, 60)})}})}});
  }
  // Gives the ids in the order the cast returns them, so the tests check order as well as hits.
  QStringList cast(Polygon polygon, RayCastOptions options = {}) {
    QStringList ids;
    [&]() -> QCoro::Task<> {
      auto task = rayCastPolygon(*bloc, &workers, std::move(polygon), std::move(options));
      ids = idsOf(co_await task);
    }();
    settle();
    return ids;
  }
  QStringList castRect(QRectF rect, double rotation = 0, RayCastOptions options = {}) {
    QStringList ids;
    [&]() -> QCoro::Task<> {
      auto task = rayCastRect(*bloc, &workers, rect, rotation, std::move(options));
      ids = idsOf(co_await task);
    }();
    settle();
    return ids;
  }
  CountingWorkers workers;
};

TEST_F(RayCastTest, PolygonsHitInPaintOrderAndRespectTheFilters) {
  EXPECT_EQ(cast(box(-1, -1, 100, 100)), (QStringList{"a", "b", "c", "d"}));
  EXPECT_EQ(cast(box(-1, -1, 100, 100), {.hitElementMode = HitElementMode::full}), (QStringList{"a", "b", "c", "d"}));
  // c reaches into this range of x, from 40 to 45, but ends at y 10 while the box begins at 15.
  EXPECT_EQ(cast(box(15, 15, 45, 45)), QStringList{"b"});
  EXPECT_EQ(cast(box(-1, -1, 100, 100), {.useLayer = true}), QStringList{"d"});  // the current layer is the last
  EXPECT_EQ(cast(box(-1, -1, 100, 100), {.useCollection = true}), (QStringList{"a", "b", "d"}));  // collection ""
  // This state is never opened in the bloc. It is passed as an option, and its collection and
  // hidden layers then apply instead of those of the current state.
  const auto hidden =
      editing()->copyWith({.currentCollection = QString("notes"), .invisibleLayers = QSet<QString>{"m"}});
  EXPECT_EQ(cast(box(-1, -1, 100, 100), {.useCollection = true, .docState = hidden}), QStringList{"c"});
  EXPECT_EQ(cast(box(-1, -1, 100, 100), {.docState = hidden}), (QStringList{"a", "b", "c"}));
  // Only the given candidates are tested.
  EXPECT_EQ(cast(box(-1, -1, 100, 100), {.renderers = RendererList{runtime->list[3], runtime->list[0]}}),
            (QStringList{"d", "a"}));
}

TEST_F(RayCastTest, NothingIsHitByAnUnusableQueryOrWithoutAnEditedDocument) {
  const double nan = std::nan("");
  EXPECT_TRUE(cast(Polygon{{0, 0}, {nan, 10}, {10, 10}}).isEmpty());
  EXPECT_TRUE(cast(Polygon{}).isEmpty());
  EXPECT_TRUE(cast(box(200, 200, 300, 300)).isEmpty());
  // An empty list of candidates means that nothing is tested; it is not the same as giving no
  // list.
  EXPECT_TRUE(cast(box(-1, -1, 100, 100), {.renderers = RendererList{}}).isEmpty());
  // Without renderers an infinite rectangle has nothing to take its extent from, and must still
  // end in an empty answer.
  runtime->list.clear();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(castRect(QRectF(QPointF(-inf, -inf), QPointF(inf, inf))).isEmpty());
}

TEST_F(RayCastTest, RectanglesAndPoints) {
  const double inf = std::numeric_limits<double>::infinity();
  // Everything: as if the rectangle just covered every renderer.
  EXPECT_EQ(castRect(QRectF(QPointF(-inf, -inf), QPointF(inf, inf))), (QStringList{"a", "b", "c", "d"}));
  // The negative size runs from 45 back to 15, the same square as the box that hits b above.
  EXPECT_EQ(castRect(QRectF(45, 45, -30, -30)), QStringList{"b"});  // normalised
  // A thin rectangle along the diagonal of b misses it upright, hits it turned by 45°.
  const QRectF thin(25 - 7, 25 - 0.5, 14, 1);
  EXPECT_EQ(castRect(thin, 0, {.hitElementMode = HitElementMode::full}), QStringList());
  // One more unit at each end gives a half length of 8. Half the diagonal of a 10 by 10 square is
  // about 7.07, so the original 7 would fall just short of holding it in full.
  EXPECT_EQ(castRect(thin.adjusted(-1, 0, 1, 0), 45, {.hitElementMode = HitElementMode::full}), QStringList{"b"});

  QStringList ids;
  [&]() -> QCoro::Task<> {
    auto task = rayCast(*bloc, &workers, QPointF(65, 65), 1, 0);
    ids = idsOf(co_await task);
  }();
  settle();
  EXPECT_EQ(ids, QStringList{"d"});
}

TEST_F(RayCastTest, ManyCandidatesGoToAWorkerWithTheSameResult) {
  std::vector<PadElement> strokes;
  // Ten strokes to a row, 20 apart: number 37 goes to x 140 and y 60.
  for (int i = 0; i < 100; ++i) strokes.push_back(stroke(QString::number(i), (i % 10) * 20, (i / 10) * 20, 5));
  // The old bloc goes before its runtime is replaced, and the new runtime starts with an empty
  // record.
  bloc.reset();
  runtime = std::make_shared<test_support::RecordingRuntime>();
  open({{"Grid", DocumentPage({.layers = {layerOf("l", Elements(strokes))}})}});
  ASSERT_EQ(runtime->list.size(), 100u);
  // A diagonal band that crosses some strokes and misses the last one.
  const Polygon band{{-5, 0}, {0, -5}, {175, 170}, {170, 175}};
  // Leaves out stroke 99 at (180, 180), which lies beyond the end of the band, so both lists must
  // give the same hits.
  const RendererList first99(runtime->list.begin(), runtime->list.begin() + 99);

  // With 99 candidates the cast stays on the calling thread; one more is enough to send it to a
  // worker.
  const QStringList below = cast(band, {.renderers = first99});
  EXPECT_EQ(workers.runs, 0);
  const QStringList above = cast(band, {.renderers = runtime->list});
  EXPECT_EQ(workers.runs, 1);
  EXPECT_EQ(above, below);
  // Strokes on the diagonal have numbers that are multiples of 11, as 11 stands at (20, 20) and 22
  // at (40, 40).
  EXPECT_EQ(above, (QStringList{"0", "11", "22", "33", "44", "55", "66", "77", "88"}));
}

}  // namespace
}  // namespace quillet
