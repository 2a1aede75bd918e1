// One eraser swipe across a page of 100,000 handwritten strokes: the time of
// each step's hit test (the swept square against the page, then the cut of
// what it touched), as the document bloc's ray cast runs it. The
// budget is 8 ms a step, so that the result is on screen within the frame
// after it. The baseline is the same steps testing every stroke's hit
// calculator, without the bounds that narrow the candidates first. Both run
// on the calling thread, as the worker would run them.

#include "bench_support.h"

#include <application/bloc/ray_cast.h>
#include <application/bloc/tests/bloc_test_support.h>
#include <application/handlers/eraser_geometry.h>
#include <application/handlers/eraser_handler.h>
#include <application/handlers/tests/document_handler_host.h>
#include <application/renderers/tests/render_test_support.h>

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace quillet;

namespace {

constexpr int kColumns = 400;
constexpr int kRows = 250;
constexpr double kSpacing = 10;
constexpr int kSteps = 120;
constexpr double kRadius = 5;

// A short curved stroke of eight points in its own 10 by 10 cell.
PadElement strokeAt(int column, int row, QRandomGenerator& random) {
  std::vector<PathPoint> points;
  const double x = column * kSpacing, y = row * kSpacing;
  for (int i = 0; i < 8; ++i) points.emplace_back(x + i * 1.1, y + 4 + 3 * std::sin(i + random.bounded(3.0)), 0.5);
  return PenElement({.id = QString("s%1-%2").arg(column).arg(row), .points = List<PathPoint>(points)});
}

struct Fixture : test_support::BlocFixture {
  void TestBody() override {}
};

QPointF swipeAt(int step) {
  // Corner to corner of the page, fast: each step moves about 39 units.
  const double t = double(step) / kSteps;
  return QPointF(20 + t * (kColumns * kSpacing - 40), 20 + t * (kRows * kSpacing - 40));
}

double percentile(std::vector<double> values, double at) {
  std::sort(values.begin(), values.end());
  return values[std::size_t(double(values.size() - 1) * at)];
}
double median(std::vector<double> values) { return percentile(std::move(values), 0.5); }

}  // namespace

int main(int argc, char** argv) {
  (void)argc, (void)argv;
  test_support::ensureGuiApplication();
  ScopedLogSink quiet{[](LogLevel, const QString&, const QString&) {}};
  QRandomGenerator random(7);
  std::vector<PadElement> strokes;
  strokes.reserve(kColumns * kRows);
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) strokes.push_back(strokeAt(column, row, random));

  Fixture fixture;
  fixture.open({{"Page", DocumentPage({.layers = {test_support::layerOf("l", List<PadElement>(strokes))}})}});
  test_support::DocumentHandlerHost host(fixture);

  // Ours: each step as the eraser does it, timed from the move to the step done.
  EraserHandler eraser{EraserTool({.mode = EraserMode::stroke, .strokeWidth = kRadius})};
  std::vector<double> steps;
  eraser.onPointerDown(PointerEvent{.localPosition = swipeAt(0)}, host.context());
  for (int i = 1; i <= kSteps; ++i) {
    const auto start = std::chrono::steady_clock::now();
    eraser.onPointerMove(PointerEvent{.localPosition = swipeAt(i)}, host.context());
    if (eraser.isErasing()) {
      std::fprintf(stderr, "a step did not finish at once\n");
      return 2;
    }
    steps.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  eraser.onPointerUp(PointerEvent{.localPosition = swipeAt(kSteps)}, host.context());
  fixture.settle();
  const auto changed = host.eventsOf<ElementsChanged>();
  if (changed.size() != 1 || changed[0].elements().size() < std::size_t(kSteps)) {
    std::fprintf(stderr, "the swipe cut too little\n");
    return 2;
  }

  // The baseline: every stroke's calculator against each step's swept square.
  const RendererList all = fixture.runtime->list;
  std::vector<HitCalculatorPtr> calculators;
  calculators.reserve(all.size());
  for (const auto& renderer : all) calculators.push_back(hitCalculatorOf(*renderer));
  std::vector<double> brute;
  std::size_t hits = 0;
  for (int i = 1; i <= kSteps; ++i) {
    const Polygon square = sweptEraserSquare(swipeAt(i - 1), swipeAt(i), kRadius, 0);
    const auto start = std::chrono::steady_clock::now();
    for (const auto& calculator : calculators) hits += calculator->hitPolygon(square, HitElementMode::touchAnywhere);
    brute.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  if (hits == 0) return 2;

  const double ours = median(steps), worst = *std::max_element(steps.begin(), steps.end());
  bench::figure("eraser step on a page of 100,000 strokes (median)", ours * 1e3, "ms");
  bench::figure("eraser step on a page of 100,000 strokes (90th percentile)", percentile(steps, 0.9) * 1e3, "ms");
  bench::figure("eraser step on a page of 100,000 strokes (slowest)", worst * 1e3, "ms");
  // Testing every stroke is our own code without its bounds pass, not a
  // peer, so it is printed as a figure beside the budget, not as a ratio.
  bench::figure("every stroke's hit test per step (our code, no bounds pass)", median(brute) * 1e3, "ms");
  bench::figure("peak memory", bench::peakMiB(), "MiB");
  bench::budget(8.0, worst * 1e3, "ms");
  return 0;
}
