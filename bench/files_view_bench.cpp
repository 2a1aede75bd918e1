// The files view over a folder of 10,000 documents, each with a thumbnail,
// in a 1280 by 800 page that scrolls, through the real view, local store,
// settings and workers: the time from asking for the folder to its first
// screen of entries (target 200 ms), then to that screen's thumbnails, and
// the median and slowest frame while the page scrolls a wheel step at a
// time through the first 400 entries and then jumps a page at a time (one
// frame is 16.7 ms; each frame lays out and paints the page). Beside them,
// for reference, reading every document's bytes as a listing that carried
// the thumbnails would (the same store, in this run). It guards the code
// against itself: the budget is 200 ms over the first screen.

#include "bench_settings.h"
#include "bench_support.h"

#include <application/api/preferences/json_file_preferences_store.h>
#include <application/cubits/settings/package_version.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/cubits/settings/settings_window.h>
#include <application/models/document_defaults.h>
#include <application/services/quillet_file_system.h>
#include <application/views/files/file_entity_display.h>
#include <application/views/files/files_listing.h>
#include <application/views/files/files_view.h>
#include <async_state/async/ready_task.h>
#include <async_state/core/log_sink.h>
#include <async_state/time/timer_scheduler.h>
#include <async_state/workers/pool_workers.h>
#include <quillet_api/models/document/note_data.h>
#include <tov_file_system/api/typed_directory_file_system.h>
#include <tov_file_system/models/password_storage.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

using namespace quillet;

namespace {

constexpr int kDocuments = 10000;
constexpr double kFirstScreenBudgetMs = 200;
constexpr double kFrameMs = 1000.0 / 60.0;

QByteArray thumbnail() {
  QImage image(640, 360, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// Turns the event loop until done holds; false after 60 s.
bool turnUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 60000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

bool screenDescribed(const FilesView& files) {
  const QList<FileEntityItem*> items = files.items();
  return !items.isEmpty() &&
         std::all_of(items.begin(), items.end(), [](FileEntityItem* item) { return item->isDescribed(); });
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ScopedLogSink quiet([](LogLevel, const QString&, const QString&) {});

  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("data"));
  const QString folder = data + QStringLiteral("/Documents/big");
  QDir().mkpath(folder);
  const QByteArray bytes = DocumentDefaults::createDocument(QStringLiteral("Bench")).setThumbnail(thumbnail()).exportAsBytes();
  for (int i = 0; i < kDocuments; ++i) {
    QFile out(folder + QStringLiteral("/note %1.qlet").arg(i, 5, 10, QLatin1Char('0')));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return 2;
  }

  TimerScheduler scheduler;
  PoolWorkers workers;
  JsonFilePreferencesStore prefs(dir.filePath(QStringLiteral("prefs.json")), scheduler, workers);
  bench::NoWindow window;
  bench::FixedVersion version;
  SettingsCubit settings(QuilletSettings().withShowThumbnails(true), prefs, window, version);
  QuilletFileSystem fileSystem(settings, QuilletFileSystem::Options{
                                             .overrideDirectory = data,
                                             .passwordStorage = std::make_shared<InMemoryPasswordStorage>(),
                                             .workers = std::shared_ptr<Workers>(&workers, [](Workers*) {})});

  QScrollArea page;
  page.setWidgetResizable(true);
  page.resize(1280, 800);
  page.show();
  QApplication::processEvents();

  const FileEntityContext context{.settings = &settings, .fileSystem = &fileSystem, .workers = &workers};
  double firstScreen = 0;
  double thumbnails = 0;
  std::unique_ptr<FilesView> kept;
  // The store is warmed once (its folders made), then each run lists afresh.
  for (int run = 0; run < 3; ++run) {
    FilesViewOptions options;
    options.initialPath = QStringLiteral("big");
    QElapsedTimer clock;
    clock.start();
    auto* files = new FilesView(FilesViewEnvironment{context, nullptr}, std::move(options));
    page.setWidget(files);
    if (!turnUntil([&] { return files->isListed() && !files->items().isEmpty(); })) return 2;
    const double listed = clock.nsecsElapsed() / 1e6;
    if (!turnUntil([&] { return screenDescribed(*files); })) return 2;
    const double described = clock.nsecsElapsed() / 1e6;
    if (files->entries().size() != static_cast<std::size_t>(kDocuments)) {
      std::fprintf(stderr, "listed %zu entries, not %d\n", files->entries().size(), kDocuments);
      return 2;
    }
    if (run == 0 || listed < firstScreen) firstScreen = listed;
    if (run == 0 || described < thumbnails) thumbnails = described;
  }
  auto* files = static_cast<FilesView*>(page.widget());
  const int made = files->items().size();
  const int reads = files->displays()->reads();

  // Scrolling: each step moves the page, makes what comes into view and
  // paints. Wheel steps over the first 400 rows (what the frame rate is
  // about), then page jumps to the end (a dragged scroll bar: a whole new
  // screen of rows each time).
  QScrollBar* bar = page.verticalScrollBar();
  const auto frame = [&](int value) {
    QElapsedTimer clock;
    clock.start();
    bar->setValue(value);
    QApplication::processEvents();
    // What the running event loop does between frames: items scrolled far
    // away were handed to deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    page.viewport()->repaint();
    return clock.nsecsElapsed() / 1e6;
  };
  const auto median = [](std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  };
  std::vector<double> wheelFrames;
  std::vector<double> pageFrames;
  const int wheel = bar->singleStep() * 3;
  for (int value = 0; value < 400 * kFileRowHeight; value += wheel) wheelFrames.push_back(frame(value));
  for (int value = bar->value(); value < bar->maximum(); value += bar->pageStep()) pageFrames.push_back(frame(value));
  pageFrames.push_back(frame(bar->maximum()));
  const double medianFrame = median(wheelFrames);
  const double slowestFrame = *std::max_element(wheelFrames.begin(), wheelFrames.end());
  const double medianPage = median(pageFrames);
  const int madeAtEnd = files->items().size();
  const double viewPeak = bench::peakMiB();

  // For reference: the store's listing alone (the share of the first screen
  // that is not the view's), and every document's bytes, as a listing that
  // carried them.
  std::shared_ptr<QuilletFileSystem::DocumentSystem> store = fileSystem.buildDocumentSystem();
  const auto list = [&](bool readData) {
    bool done = false;
    auto reading = [](std::shared_ptr<QuilletFileSystem::DocumentSystem> store, bool readData,
                      bool* done) -> QCoro::Task<> {
      auto listing = store->getAsset(QStringLiteral("big"), FetchOptions{.listLevel = 1, .readData = readData});
      co_await listing;
      *done = true;
    };
    auto task = reading(store, readData, &done);
    turnUntil([&] { return done; });
  };
  const double namesOnly = bench::bestSeconds(3, [&] { list(false); });
  const double eager = bench::bestSeconds(1, [&] { list(true); });

  bench::figure("documents in the folder", kDocuments, "");
  bench::figure("first screen of entries", firstScreen, "ms");
  bench::figure("first screen with its thumbnails", thumbnails, "ms");
  bench::figure("items made for the first screen", made, "");
  bench::figure("documents read for it", reads, "");
  bench::figure("wheel scrolling frame, median", medianFrame, "ms");
  bench::figure("wheel scrolling frame, slowest", slowestFrame, "ms");
  bench::figure("wheel frames measured", static_cast<double>(wheelFrames.size()), "");
  bench::figure("page jump frame, median", medianPage, "ms");
  bench::figure("page jumps measured", static_cast<double>(pageFrames.size()), "");
  bench::figure("items alive at the end", madeAtEnd, "");
  bench::figure("one frame", kFrameMs, "ms");
  bench::figure("the store's listing of names alone", namesOnly * 1000, "ms");
  bench::figure("every document read with the listing (reference, same store)", eager * 1000, "ms");
  bench::figure("peak memory of the view, before the reference", viewPeak, "MiB");
  bench::figure("peak memory", bench::peakMiB(), "MiB");
  bench::budget(kFirstScreenBudgetMs, firstScreen, "ms");
  return firstScreen < kFirstScreenBudgetMs && medianFrame < kFrameMs ? 0 : 1;
}
