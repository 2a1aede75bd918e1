// The navigator's pages page of a stored 1,000-page handwritten document
// (30 strokes a page): the time from opening the page to its first preview
// on screen, and to every preview on screen; how many previews a scroll to
// the middle renders beside how many rows it shows; and after a scroll
// through the whole list, the previews the cache holds, the bytes of their
// pictures and the process's peak memory. It guards the code against its
// own target: the first preview within 300 ms of opening (the budget).

#include "bench_support.h"

#include <application/bloc/document_bloc.h>
#include <application/cubits/editor_view.h>
#include <application/cubits/transform_cubit.h>
#include <application/renderers/asset_service.h>
#include <application/services/page_preview_cache.h>
#include <application/views/navigator/page_preview_view.h>
#include <application/views/navigator/pages_view.h>
#include <application/widgets/lists/reorderable_list.h>
#include <async_state/core/log_sink.h>
#include <async_state/time/manual_scheduler.h>
#include <async_state/workers/pool_workers.h>
#include <quillet_api/models/document/note_data.h>
#include <tov_file_system_api/location/asset_location.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>
#include <memory>

using namespace quillet;

namespace {

constexpr int kPages = 1000;
constexpr int kStrokes = 30;

DocumentPage handwrittenPage(int seed) {
  std::vector<PadElement> strokes;
  for (int s = 0; s < kStrokes; ++s) {
    std::vector<PathPoint> points;
    const double y = 40 + s * 25;
    for (int p = 0; p < 60; ++p)
      points.emplace_back(40 + p * 8, y + 6 * std::sin((p + seed + s) * 0.7), 0.5 + 0.4 * std::sin(p * 0.3));
    strokes.push_back(PenElement({.id = QStringLiteral("s%1-%2").arg(seed).arg(s), .points = List<PathPoint>(points)}));
  }
  return DocumentPage({.layers = {DocumentLayer({.id = QStringLiteral("l"), .content = List<PadElement>(strokes)})}});
}

// The previews of the page view: how many are ready, how many on screen.
struct Shown {
  int ready = 0;
  int onScreen = 0;
  int onScreenReady = 0;
};
Shown shown(PagesView& view) {
  Shown counts;
  auto* scroll = view.findChild<QScrollArea*>();
  if (!scroll) return counts;
  const QRect port = scroll->viewport()->rect();
  for (auto* preview : view.findChildren<PagePreviewView*>()) {
    const bool ready = preview->status() == PagePreviewStatus::ready;
    // By geometry: the widget's visible region costs too much to ask a thousand times a turn.
    const QRect at(preview->mapTo(scroll->viewport(), QPoint()), preview->size());
    const bool visible = preview->isVisible() && port.intersects(at);
    counts.ready += ready;
    counts.onScreen += visible;
    counts.onScreenReady += visible && ready;
  }
  return counts;
}

// Runs the loop until done, for at most ten seconds; false when it never was.
bool spinUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 10000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ScopedLogSink quiet([](LogLevel, const QString&, const QString&) {});

  // Written and read back, so that the pages are stored entries as in a file opened from disk.
  NoteData built;
  for (int i = 0; i < kPages; ++i) built = built.addPage(handwrittenPage(i), QStringLiteral("Page %1").arg(i + 1)).first;
  const NoteData data = NoteData::fromArchiveBytes(built.exportAsBytes());

  ManualScheduler scheduler;
  PoolWorkers workers;
  DocumentBloc bloc(nullptr, {}, nullptr, AssetLocation::local("/bench.qlet"), std::make_shared<AssetService>(),
                    {.data = data}, {.scheduler = &scheduler, .workers = &workers});
  {
    auto loading = bloc.load();
    scheduler.runDue();
  }
  TransformCubit transform(1.0);
  EditorViewCubit view;
  const double baseline = bench::peakMiB();
  PagePreviewCache& cache = PagePreviewCache::instance();

  QElapsedTimer clock;
  clock.start();
  PagesView page({.bloc = bloc, .transform = transform, .view = view, .workers = &workers});
  page.resize(350, 800);
  page.show();
  const double built_ms = clock.nsecsElapsed() / 1e6;
  if (!spinUntil([&] { return shown(page).ready > 0; })) {
    std::fprintf(stderr, "no preview was shown\n");
    return 2;
  }
  const double first = clock.nsecsElapsed() / 1e6;
  if (!spinUntil([&] { const Shown s = shown(page); return s.onScreen > 0 && s.onScreenReady == s.onScreen; })) {
    std::fprintf(stderr, "the previews on screen never all rendered\n");
    return 2;
  }
  const double all = clock.nsecsElapsed() / 1e6;
  const int onScreen = shown(page).onScreen;
  // The later rows are built in later turns of the loop.
  if (!spinUntil([&] { return page.list() && page.list()->count() == kPages; })) {
    std::fprintf(stderr, "the list never held every page\n");
    return 2;
  }
  const double rows_ms = clock.nsecsElapsed() / 1e6;

  auto* scroll = page.findChild<QScrollArea*>();
  if (!scroll) {
    std::fprintf(stderr, "the page list has no scroll area\n");
    return 2;
  }
  QScrollBar* bar = scroll->verticalScrollBar();
  const std::uint64_t before = cache.rendersStarted();
  bar->setValue(bar->maximum() / 2);
  if (!spinUntil([&] { const Shown s = shown(page); return s.onScreenReady == s.onScreen && !cache.running() && cache.queued() == 0; })) {
    std::fprintf(stderr, "the middle of the list never rendered\n");
    return 2;
  }
  const std::uint64_t middleRenders = cache.rendersStarted() - before;
  const int middleShown = shown(page).onScreen;

  // A fling through the whole list, a screen a step, as fast as the loop goes.
  for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
    bar->setValue(value);
    QApplication::processEvents();
  }
  spinUntil([&] { return !cache.running() && cache.queued() == 0; });
  const std::uint64_t total = cache.rendersStarted() - before;

  bench::figure("pages page shown", built_ms, "ms");
  bench::figure("all 1,000 rows built", rows_ms, "ms");
  bench::figure("first preview on screen", first, "ms");
  bench::figure("every preview on screen", all, "ms");
  bench::figure("rows on screen", onScreen, "");
  bench::figure("renders for a scroll to the middle", double(middleRenders), "");
  bench::figure("rows on screen there", middleShown, "");
  bench::figure("renders for a fling through 1,000 rows", double(total), "");
  bench::figure("previews kept", double(cache.size()), "");
  bench::figure("their pictures", cache.imageBytes() / 1024.0 / 1024.0, "MiB");
  bench::figure("peak memory before the page opened", baseline, "MiB");
  bench::figure("peak memory at 1,000 pages", bench::peakMiB(), "MiB");
  bench::budget(300, first, "ms");
  return first < 300 ? 0 : 1;
}
