// The document bloc alone on a page of 100,000 strokes: adding one stroke,
// undo and redo (medians of 21), and what a history of 1,000 strokes adds to
// the heap in use and to the peak memory. The renderers' part of the same
// edits is page_edit_bench's. No peer keeps this history, so the figure is a
// budget: half a frame (8 ms) over the slowest of add, undo and redo. For
// reference it prints what a history of deep copies would pay per stroke:
// copying every element of the page for the new state.

#include "bench_support.h"

#include <application/bloc/document_bloc.h>
#include <application/renderers/asset_service.h>

#include <async_state/core/log_sink.h>
#include <async_state/time/manual_scheduler.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/protocol/document_event.h>
#include <tov_file_system_api/location/asset_location.h>

#include <malloc.h>

#include <algorithm>

#include <vector>

using namespace quillet;

namespace {

constexpr int kStrokes = 100000;

PadElement strokeAt(int k) {
  std::vector<PathPoint> points;
  for (int p = 0; p < 10; ++p) points.emplace_back(k % 1000 + p, k / 1000 + p * 0.5, 0.5);
  return PenElement({.id = QString::number(k), .points = List<PathPoint>(std::move(points))});
}

// A copy that shares nothing with the original element.
PadElement deepCopy(const PadElement& element) {
  const auto& pen = *element.as<PenElement>();
  std::vector<PathPoint> points(pen.points().begin(), pen.points().end());
  return PenElement({.id = QString(*pen.id()), .points = List<PathPoint>(std::move(points))});
}

// Bytes the allocator holds for live blocks: unlike the peak, it shows what
// the history keeps even when freed memory is reused.
double heapInUseMiB() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

}  // namespace

int main() {
  // The bloc logs every event and transition; not what is measured here.
  ScopedLogSink quiet([](LogLevel, const QString&, const QString&) {});
  std::vector<PadElement> content;
  content.reserve(kStrokes);
  for (int k = 0; k < kStrokes; ++k) content.push_back(strokeAt(k));
  const DocumentPage page({.layers = {DocumentLayer({.id = "ink", .content = List<PadElement>(content)})}});
  const NoteData data = NoteData().addPage(page, "Page").first;

  ManualScheduler scheduler;
  DocumentBloc bloc(nullptr, {}, nullptr, AssetLocation::local("/bench.qlet"), std::make_shared<AssetService>(),
                    {.data = data}, {.scheduler = &scheduler});

  int next = kStrokes;
  const double add =
      bench::medianSeconds(21, [&] { bloc.add(ElementsCreated({.elements = List<PadElement>{strokeAt(next++)}})); });
  const double undo = bench::medianSeconds(21, [&] { bloc.sendUndo(); });
  const double redo = bench::medianSeconds(21, [&] { bloc.sendRedo(); });
  scheduler.runDue();

  const double before = bench::peakMiB();
  const double heapBefore = heapInUseMiB();
  for (int i = 0; i < 1000; ++i) bloc.add(ElementsCreated({.elements = List<PadElement>{strokeAt(next++)}}));
  const double history = bench::peakMiB() - before;
  const double heldByHistory = heapInUseMiB() - heapBefore;
  // What the same 1,000 strokes weigh by themselves, outside any page.
  const double strokesBefore = heapInUseMiB();
  std::vector<PadElement> alone;
  for (int i = 0; i < 1000; ++i) alone.push_back(strokeAt(i));
  const double strokesAlone = heapInUseMiB() - strokesBefore;

  const double deep = bench::medianSeconds(5, [&] {
    std::vector<PadElement> copied;
    copied.reserve(content.size() + 1);
    for (const auto& element : content) copied.push_back(deepCopy(element));
    copied.push_back(strokeAt(next));
    const DocumentPage copy({.layers = {DocumentLayer({.id = "ink", .content = List<PadElement>(std::move(copied))})}});
    if (copy.layers().empty()) std::abort();
  });

  std::printf("page of %d strokes, history of %zu changes\n", kStrokes, bloc.undoCount());
  bench::figure("add one stroke", add * 1e6, "us");
  bench::figure("undo", undo * 1e6, "us");
  bench::figure("redo", redo * 1e6, "us");
  bench::figure("heap held by 1,000 strokes of history", heldByHistory, "MiB");
  bench::figure("heap of the same 1,000 strokes alone", strokesAlone, "MiB");
  bench::figure("peak memory added by 1,000 strokes of history", history, "MiB");
  bench::figure("reference, not a peer: deep copy of the page for one stroke", deep * 1e3, "ms");
  bench::budget(8.0, std::max({add, undo, redo}) * 1e3, "ms");
}
