// One stroke added, and undone, on a baked page of 1,000, 10,000 and 100,000
// strokes, all in view: the time from the event to the renderer runtime
// showing the change, through the real document bloc, editor controller and
// renderer runtime (medians of 15). The undo waits out the bloc's history
// debounce on the manual clock, so its figure is the work alone. Between the
// add and the undo the delayed bake merges the stroke into the baked image,
// as it does 100 ms after a stroke on screen. The first bake paints on the
// process's worker pool, as in the program; its figure is the time until the
// whole image is painted, and the time until its first tiles (those in view)
// are shown. The target is half a frame
// (8 ms) whatever the page holds; it guards the code against itself, so it
// prints a budget, not a ratio.

#include "bench_support.h"
#include "dense_page_stroke.h"

#include <application/api/preferences/json_file_preferences_store.h>
#include <application/bloc/document_bloc.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_document.h>
#include <application/cubits/editor_renderer.h>
#include <application/cubits/settings/package_version.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/cubits/settings/settings_window.h>
#include <application/services/quillet_file_system.h>
#include <async_state/core/log_sink.h>
#include <async_state/tests/event_wait.h>
#include <async_state/tests/task_probe.h>
#include <async_state/time/manual_scheduler.h>
#include <async_state/workers/inline_workers.h>
#include <async_state/workers/pool_workers.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/protocol/document_event.h>
#include <tov_file_system/models/password_storage.h>

#include <QApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

using namespace quillet;
using namespace std::chrono_literals;

namespace {

constexpr int kWidth = bench::kDenseViewWidth, kHeight = bench::kDenseViewHeight;

class NoVersion final : public PackageVersion {
 public:
  QCoro::Task<QString> version() override { co_return QStringLiteral("0"); }
};

PadElement strokeAt(QRandomGenerator& random, int id) { return bench::denseStroke(random, QString::number(id)); }

// The CPU time of every thread of the process: the work of a bake on a
// loaded machine, where its wall time is what the other processes leave.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Figures {
  double firstBake = 0, firstBakeCpu = 0, firstTiles = 0, add = 0, undo = 0;
};

class Bench {
 public:
  Bench()
      : store(dir.filePath("prefs.json"), clock, workers),
        settings(QuilletSettings().withAutosave(false), store, window, version),
        fs(std::make_shared<QuilletFileSystem>(
            settings, QuilletFileSystem::Options{.overrideDirectory = dir.filePath("data"),
                                                 .passwordStorage = std::make_shared<InMemoryPasswordStorage>(),
                                                 .workers = std::shared_ptr<Workers>(&workers, [](Workers*) {})})) {}

  // sleeping: between turns the thread sleeps while nothing is ready, as the
  // program's UI thread does during the first bake; a spinning wait would
  // take one of two cores from the workers painting.
  template <class T>
  T run(QCoro::Task<T> task, bool sleeping = false) {
    test_support::TaskProbe<T> probe(std::move(task));
    // A bake waits a moment on the clock before it paints.
    while (!probe.done()) {
      clock.advance(1ms);
      if (sleeping)
        test_support::turnEventLoop(1);
      else
        QCoreApplication::processEvents();
    }
    if (probe.failed()) std::rethrow_exception(probe.error());
    if constexpr (!std::is_void_v<T>) return *probe.value();
  }
  template <class Fn>
  void until(Fn done) {
    while (!done()) {
      clock.advance(1ms);
      QCoreApplication::processEvents();
    }
  }

  Figures measure(int strokes) {
    QRandomGenerator random(7);
    std::vector<PadElement> content;
    for (int k = 0; k < strokes; ++k) content.push_back(strokeAt(random, k));
    const DocumentPage page({.layers = {DocumentLayer({.id = "l", .content = List<PadElement>(std::move(content))})}});
    const NoteData data =
        NoteData()
            .addPage(page, "Page")
            .first.setInfo(DocumentInfo({.tools = List<Tool>({Tool(PenTool({.id = "pen"}))})}))
            .setMetadata(FileMetadata({.type = NoteFileType::document, .name = "Dense"}));
    std::unique_ptr<EditorDocument> doc;
    run([](std::unique_ptr<EditorDocument>* out, Bench* b, NoteData d) -> QCoro::Task<> {
      auto creating = EditorDocument::create(b->settings, b->fs, std::move(d),
                                             {.scheduler = &b->clock, .workers = &b->workers});
      *out = co_await creating;
    }(&doc, this, data));
    EditorController& controller = doc->controller();
    RendererCubit& renderer = controller.rendererCubit();
    auto count = [&renderer] {
      const CameraViewport& v = renderer.viewport();
      return v.bakedElements.size() + v.unbakedElements.size();
    };
    auto baked = [&renderer] { return renderer.viewport().isBaked() && renderer.viewport().unbakedElements.empty(); };

    // The document's own work stays inline, so the edits are timed alone.
    renderer.setWorkers(&pool);
    Figures f;
    auto start = std::chrono::steady_clock::now();
    const double cpuAtStart = cpuSeconds();
    std::optional<double> firstTiles;
    // Tiles reach the screen once the image being painted is shown.
    auto shown = renderer.subscribeRepaint([&] {
      if (!firstTiles && renderer.viewport().isBaked()) firstTiles = secondsSince(start);
    });
    run(controller.bake(doc->bloc().state() ? std::static_pointer_cast<const DocumentLoaded>(doc->bloc().state())
                                            : nullptr,
                        QSizeF(kWidth, kHeight), 1.0, false),
        true);
    f.firstBake = secondsSince(start);
    f.firstBakeCpu = cpuSeconds() - cpuAtStart;
    f.firstTiles = firstTiles.value_or(f.firstBake);
    shown = Subscription();
    if (!baked()) {
      std::fprintf(stderr, "the page did not bake\n");
      std::exit(2);
    }

    // One stroke kept first: after its first change the page's list shares
    // its blocks with the versions before and after, as in use.
    int next = strokes;
    doc->bloc().add(ElementsCreated({.elements = List<PadElement>{strokeAt(random, next++)}}));
    run(doc->bloc().idle());
    run(renderer.bake(RuntimeDocument::of(std::static_pointer_cast<const DocumentLoaded>(doc->bloc().state())), {}));
    std::vector<double> adds, undos;
    for (int i = 0; i < 15; ++i) {
      const std::size_t before = count();
      start = std::chrono::steady_clock::now();
      doc->bloc().add(ElementsCreated({.elements = List<PadElement>{strokeAt(random, next++)}}));
      run(doc->bloc().idle());
      adds.push_back(secondsSince(start));
      if (count() != before + 1) {
        std::fprintf(stderr, "the stroke did not reach the renderers\n");
        std::exit(2);
      }
      // The bake after the stroke merges it into the image, as on screen.
      run(renderer.bake(RuntimeDocument::of(std::static_pointer_cast<const DocumentLoaded>(doc->bloc().state())), {}));
      if (!baked()) {
        std::fprintf(stderr, "the stroke was not baked\n");
        std::exit(2);
      }

      start = std::chrono::steady_clock::now();
      doc->bloc().sendUndo();
      clock.advance(60ms);
      until([&] { return count() == before; });
      run(doc->bloc().idle());
      undos.push_back(secondsSince(start));
    }
    f.add = median(adds);
    f.undo = median(undos);
    run(doc->close());
    return f;
  }

  QTemporaryDir dir;
  ManualScheduler clock;
  InlineWorkers workers;
  PoolWorkers pool;
  JsonFilePreferencesStore store;
  NoSettingsWindow window;
  NoVersion version;
  SettingsCubit settings;
  std::shared_ptr<QuilletFileSystem> fs;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ScopedLogSink quiet([](LogLevel level, const QString& message, const QString& detail) {
    if (level <= LogLevel::Warning) std::fprintf(stderr, "%s %s\n", qPrintable(message), qPrintable(detail));
  });
  // Each figure as soon as it is known.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<int> counts = {1000, 10000, 100000};
  if (argc > 1) counts = {std::atoi(argv[1])};
  Bench bench;
  double worst = 0;
  for (int strokes : counts) {
    const Figures f = bench.measure(strokes);
    std::printf("%d strokes in view\n", strokes);
    bench::figure("  first bake", f.firstBake * 1e3, "ms");
    bench::figure("  its first tiles on screen", f.firstTiles * 1e3, "ms");
    bench::figure("  its CPU time, all threads", f.firstBakeCpu * 1e3, "ms");
    bench::figure("  add one stroke to the renderers", f.add * 1e3, "ms");
    bench::figure("  undo it, from the merged image", f.undo * 1e3, "ms");
    worst = std::max({worst, f.add, f.undo});
  }
  bench::figure("peak memory", bench::peakMiB(), "MiB");
  bench::budget(8.0, worst * 1e3, "ms");
  return 0;
}
