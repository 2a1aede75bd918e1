// Selecting on a page of 100,000 handwritten strokes: the hit query of a
// rubber band and of a lasso, each covering about 1,000 strokes, against a
// budget of one frame at 60 Hz (16 ms); for reference, the same query asks every hit
// calculator of our own without the bounds pass that narrows the candidates. Then a drag
// of a selection of 10,000 strokes: one pointer move and the foregrounds
// painted into a 1920×1080 image, against the same budget (the selection's
// picture, painted once when the drag starts, is given on its own).

#include "bench_support.h"

#include <application/bloc/ray_cast.h>
#include <application/handlers/select_handler.h>
#include <application/handlers/tests/handler_test_host.h>
#include <application/renderers/elements/pen_renderer.h>
#include <application/renderers/view_painter.h>
#include <record_kit/core/unique_id.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

using namespace quillet;

namespace {

constexpr int kStrokes = 100000;
constexpr int kPointsPerStroke = 20;
// 100,000 strokes of 50 × 16 units on a 10,000 × 10,000 page: about 1,000
// lie under a query of 1,000 × 1,000.
constexpr double kPage = 10000;

std::vector<std::shared_ptr<RendererBase>> makeStrokes() {
  QRandomGenerator random(45);
  std::vector<std::shared_ptr<RendererBase>> renderers;
  renderers.reserve(kStrokes);
  for (int s = 0; s < kStrokes; ++s) {
    const double x0 = random.generateDouble() * kPage, y0 = random.generateDouble() * kPage;
    const double phase = random.generateDouble() * 6.28;
    std::vector<PathPoint> points;
    for (int i = 0; i < kPointsPerStroke; ++i) {
      const double t = double(i) / (kPointsPerStroke - 1);
      points.emplace_back(x0 + 50 * t, y0 + 8 * std::sin(phase + 9 * t), 0.5);
    }
    auto renderer = RendererBase::fromInstance(PadElement(PenElement({.id = createUniqueId(),
                                                                      .points = List<PathPoint>(std::move(points)),
                                                                      .property = PenProperty({.strokeWidth = 2})})));
    QCoro::waitFor(renderer->setup(NoteData(), nullptr, DocumentPage()));
    renderers.push_back(std::move(renderer));
  }
  return renderers;
}

class BenchHost : public test_support::HandlerTestHost {
 public:
  std::vector<std::shared_ptr<RendererBase>> renderers() const override { return list; }
  std::vector<std::shared_ptr<RendererBase>> list;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  BenchHost host;
  host.list = makeStrokes();
  const DocumentStatePtr state = host.state();

  const QRectF band(4000, 4000, 1000, 1000);
  Polygon lasso;
  for (int i = 0; i < 64; ++i) {
    const double a = 2 * std::numbers::pi * i / 64;
    lasso.emplace_back(4500 + 564 * std::cos(a), 4500 + 564 * std::sin(a));
  }
  std::size_t bandHits = 0, lassoHits = 0;
  const double bandSeconds = bench::medianSeconds(
      15, [&] { bandHits = rayCastPolygonNow(state, host.list, rotatedRectPolygon(band, 0)).size(); });
  const double lassoSeconds =
      bench::medianSeconds(15, [&] { lassoHits = rayCastPolygonNow(state, host.list, lasso).size(); });
  // Without the bounds pass: every stroke's calculator answers.
  const double everySeconds = bench::medianSeconds(5, [&] {
    RayCastOptions options;
    options.renderers = host.list;
    rayCastPolygonNow(state, host.list, lasso, options);
  });
  std::printf("rubber band hits: %zu, lasso hits: %zu\n", bandHits, lassoHits);
  bench::figure("rubber-band query over 100,000 strokes", bandSeconds * 1e3, "ms");
  bench::figure("lasso query over 100,000 strokes", lassoSeconds * 1e3, "ms");
  bench::figure("lasso tested against every stroke (our code, no bounds pass)", everySeconds * 1e3, "ms");

  // A drag of 10,000 selected strokes: the strokes of a 3,200 × 3,200 square.
  SelectHandler select{SelectTool()};
  {
    Renderers chosen = rayCastPolygonNow(state, host.list, rotatedRectPolygon(QRectF(3000, 3000, 3200, 3200), 0));
    chosen.resize(std::min<std::size_t>(chosen.size(), 10000));
    host.list.swap(chosen);
    select.selectAll(host);
    host.list.swap(chosen);
  }
  std::printf("selected strokes: %zu\n", select.selectedRenderers().size());
  // The camera shows the selection whole in the image.
  host.transform = CameraTransform{}.withPosition({2900, 2900}).withSize(1080.0 / 3400);
  const QPointF start = host.transform.globalToLocal(select.transformManager().selectionBox().center());
  select.onScaleStart(ScaleStartDetails{.localFocalPoint = start}, host.context());
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  int step = 0;
  const double dragSeconds = bench::medianSeconds(9, [&] {
    ++step;
    select.onScaleUpdate(ScaleUpdateDetails{.localFocalPoint = start + QPointF(step, step)}, host.context());
    auto foregrounds = std::make_shared<const Renderers>(select.createForegrounds(host, DocumentPage(), std::nullopt));
    image.fill(Qt::white);
    QPainter painter(&image);
    ForegroundPainter{.renderers = foregrounds, .transform = host.transform}.paint(painter, image.size());
  });
  bench::figure("drag of 10,000 strokes, one frame", dragSeconds * 1e3, "ms");
  // Once per drag, at its start: the selection painted into its picture.
  const double pictureSeconds =
      bench::medianSeconds(3, [&] { SelectionPictureRenderer::paint(select.selectedRenderers(), host.transform); });
  bench::figure("picture of 10,000 strokes at the drag's start", pictureSeconds * 1e3, "ms");
  bench::figure("peak memory", bench::peakMiB(), "MiB");
  // The every-stroke query is our own code without its bounds pass, not a
  // peer: its time is printed above, and the line below is the budget.
  bench::budget(16.0, lassoSeconds * 1e3, "ms");
  return 0;
}
