// The cost of one pen sample while a long stroke is drawn: the pen handler
// takes each move of a stroke of 2,000, 8,000 and 32,000 samples (a long slow
// stroke at 240 Hz is 32,000 samples in about two minutes). A sample must cost
// the same at any length. It guards the code against itself: the budget is
// the cost per sample at 2,000 samples over the cost per sample at 32,000,
// so 1 is flat and a handler that copies the stroke per sample falls towards 1/16.
// The physical limit printed beside it is appending the same points to a vector.

#include "bench_support.h"

#include <application/handlers/pen_handler.h>
#include <application/handlers/tests/handler_test_host.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace quillet;

namespace {

PointerEvent sample(int i, bool down = false) {
  // A slow wandering line: every sample at a new position.
  const QPointF at(100 + i * 0.05, 300 + 80 * std::sin(i / 300.0));
  return PointerEvent{.pointer = 1,
                      .localPosition = at,
                      .kind = PointerDeviceKind::stylus,
                      .pressure = down ? 0.3 : 0.5 + 0.3 * std::sin(i / 50.0),
                      .pressureMin = 0,
                      .pressureMax = 1};
}

// Seconds per sample of the moves of one stroke of that many samples.
double perSample(int samples) {
  const auto stroke = [samples] {
    test_support::HandlerTestHost host;
    PenHandler pen{PenTool({.property = PenProperty({.strokeWidth = 2})})};
    const EventContext context = host.context();
    pen.onPointerDown(sample(0, true), context);
    for (int i = 1; i < samples; ++i) pen.onPointerMove(sample(i), context);
    if (pen.elements().at(1).points().size() != std::size_t(samples)) {
      std::fprintf(stderr, "the stroke lost samples\n");
      std::exit(2);
    }
  };
  // The first stroke only warms the allocator and the caches up; the median
  // of seven after it is the figure (three left the short stroke's to noise).
  stroke();
  return bench::medianSeconds(7, stroke) / samples;
}

double vectorPerSample(int samples) {
  const auto append = [samples] {
    std::vector<PathPoint> points;
    for (int i = 0; i < samples; ++i) {
      const PointerEvent e = sample(i);
      points.emplace_back(e.localPosition.x(), e.localPosition.y(), e.pressure);
    }
    if (points.size() != std::size_t(samples)) std::exit(2);
  };
  return bench::medianSeconds(3, append) / samples;
}

}  // namespace

int main() {
  const double at2k = perSample(2000);
  const double at8k = perSample(8000);
  const double at32k = perSample(32000);
  bench::figure("pen sample in a stroke of 2,000 samples", at2k * 1e6, "us");
  bench::figure("pen sample in a stroke of 8,000 samples", at8k * 1e6, "us");
  bench::figure("pen sample in a stroke of 32,000 samples", at32k * 1e6, "us");
  bench::figure("whole stroke of 32,000 samples", at32k * 32000 * 1e3, "ms");
  bench::figure("appending a point to a vector (limit)", vectorPerSample(32000) * 1e6, "us");
  bench::figure("peak memory", bench::peakMiB(), "MiB");
  bench::budget(at2k * 1e6, at32k * 1e6, "us");
  return 0;
}
