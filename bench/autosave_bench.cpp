// The autosave of a document of 100 pages after one stroke, through the
// real editor (bloc, controller, save holder, local store), with Qt's event
// loop and a pool of workers: the UI thread's CPU time for it, its longest
// slice (which must stay under one frame, 16 ms: encoding runs in a worker)
// and in all and the total time from the stroke to the written file
// (medians of 7). The baseline is `zip` updating the changed page's entry
// in a copy of the same archive, in the same run (it copies the other entries
// without recompressing them and renames its temporary over the archive, as
// our save does), followed by an fsync of the archive and of its folder in
// this process, so that its result is as durable as ours; the ratio is its
// time over our total. Both include writing the whole archive; zip is one
// process, so its start-up (printed beside it) counts on its side. Ours also
// digests the whole file for its content key, which zip does not.

#include "bench_editor.h"
#include "bench_support.h"

#include <application/api/preferences/json_file_preferences_store.h>
#include <application/bloc/document_bloc.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_document.h>
#include <application/cubits/saving/document_save_cubit.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/services/quillet_file_system.h>
#include <async_state/core/log_sink.h>
#include <async_state/time/timer_scheduler.h>
#include <async_state/workers/pool_workers.h>
#include <quillet_api/helpers/note_transfer.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>
#include <quillet_api/protocol/document_event.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace quillet;

namespace {

constexpr int kPages = 100;
constexpr int kStrokesPerPage = 200;
constexpr int kRuns = 7;

PadElement strokeAt(int page, int k) {
  std::vector<PathPoint> points;
  for (int p = 0; p < 30; ++p) points.emplace_back(k * 3 + p, page + p * 0.7, 0.4 + p * 0.01);
  return PenElement({.id = QStringLiteral("%1-%2").arg(page).arg(k), .points = List<PathPoint>(std::move(points))});
}

NoteData sampleDocument() {
  NoteData data;
  for (int page = 0; page < kPages; ++page) {
    std::vector<PadElement> content;
    for (int k = 0; k < kStrokesPerPage; ++k) content.push_back(strokeAt(page, k));
    data = data.addPage(DocumentPage({.layers = {DocumentLayer({.id = "ink", .content = List<PadElement>(content)})}}),
                        QStringLiteral("Page %1").arg(page))
               .first;
  }
  return data.setMetadata(FileMetadata({.type = NoteFileType::document, .name = "Bench"}));
}

// CPU time of the calling thread, in seconds: the UI thread's own work,
// without the time it sleeps waiting for the workers.
double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Turns the event loop until done() holds, sleeping while nothing is due;
// each turn's CPU time is UI-thread time.
struct Slices {
  double longest = 0;
  double total = 0;
  void add(double took) {
    longest = std::max(longest, took);
    total += took;
  }
};
template <class Done>
void turnUntil(Done done, Slices* slices = nullptr) {
  while (!done()) {
    const double start = threadSeconds();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (slices) slices->add(threadSeconds() - start);
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ScopedLogSink quiet([](LogLevel, const QString&, const QString&) {});
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("data"));
  const QString file = data + QStringLiteral("/Documents/bench.qlet");
  QDir().mkpath(data + QStringLiteral("/Documents"));
  {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return 2;
    out.write(toFile(sampleDocument()).data());
  }
  const QString original = dir.filePath(QStringLiteral("original.qlet"));
  QFile::copy(file, original);

  TimerScheduler scheduler;
  PoolWorkers workers;
  JsonFilePreferencesStore prefs(dir.filePath(QStringLiteral("prefs.json")), scheduler, workers);
  bench::NoWindow window;
  bench::FixedVersion version;
  SettingsCubit settings(QuilletSettings().withAutosave(true).withDelayedAutosave(false), prefs, window, version);
  auto fileSystem = bench::dataFileSystem(settings, data, workers);

  std::unique_ptr<EditorDocument> doc;
  {
    bool opened = false;
    auto open = [&]() -> QCoro::Task<> {
      auto opening = bench::openInto(&doc, &settings, fileSystem, &scheduler, &workers);
      co_await opening;
      opened = true;
    };
    auto task = open();
    turnUntil([&] { return opened; });
  }
  DocumentSaveCubit& saver = doc->controller().saveCubit();

  std::vector<double> longest, uiTotal, total;
  for (int run = 0; run < kRuns; ++run) {
    Slices slices;
    const auto start = std::chrono::steady_clock::now();
    const double stroked = threadSeconds();
    doc->bloc().add(ElementsCreated({.elements = List<PadElement>({strokeAt(-1, run)})}));
    slices.add(threadSeconds() - stroked);
    bool started = false;
    turnUntil(
        [&] {
          started = started || saver.state().saved() != SaveState::saved;
          return started && saver.state().saved() == SaveState::saved;
        },
        &slices);
    total.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    longest.push_back(slices.longest);
    uiTotal.push_back(slices.total);
  }
  {
    bool closed = false;
    auto close = [&]() -> QCoro::Task<> {
      auto closing = doc->close();
      co_await closing;
      closed = true;
    };
    auto task = close();
    turnUntil([&] { return closed; });
  }

  const QString extracted = dir.filePath(QStringLiteral("extracted"));
  const std::string unzip = "unzip -q -o '" + file.toStdString() + "' -d '" + extracted.toStdString() + "'";
  if (std::system(unzip.c_str()) != 0) return 2;
  // The entries whose bytes the autosaves changed: what zip updates.
  const auto crcs = [](const QString& archive) {
    QHash<QString, QString> byName;
    const std::string listing = bench::commandOutput("unzip -Z -v '" + archive.toStdString() + "'");
    // Each entry: its heading, a rule, its name, then its fields.
    QString name;
    int stage = 0;
    for (const QString& line : QString::fromStdString(listing).split('\n')) {
      const QString trimmed = line.trimmed();
      if (trimmed.startsWith(QStringLiteral("Central directory entry #"))) {
        stage = 1;
      } else if (stage == 1 && trimmed.startsWith('-')) {
        stage = 2;
      } else if (stage == 2 && !trimmed.isEmpty()) {
        name = trimmed;
        stage = 3;
      } else if (stage == 3 && trimmed.startsWith(QStringLiteral("32-bit CRC value"))) {
        byName.insert(name, trimmed.section(':', 1).trimmed());
        stage = 0;
      }
    }
    return byName;
  };
  const auto before = crcs(original);
  const auto after = crcs(file);
  std::string changed;
  for (auto it = after.begin(); it != after.end(); ++it)
    if (before.value(it.key()) != it.value()) changed += " '" + it.key().toStdString() + "'";
  if (changed.empty()) {
    std::fprintf(stderr, "no entry changed\n");
    return 2;
  }
  const QString baseline = dir.filePath("baseline.zip");
  const std::string copy = "cp '" + original.toStdString() + "' '" + baseline.toStdString() + "'";
  const std::string update = "cd '" + extracted.toStdString() + "' && zip -q ../baseline.zip" + changed;
  // What our save does after its rename: the file and then its folder to disk.
  const auto durable = [](const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) std::exit(2);
    ::close(fd);
  };
  std::vector<double> zipRuns;
  for (int i = 0; i < 5; ++i) {
    if (std::system(copy.c_str()) != 0) return 2;
    ::sync();
    zipRuns.push_back(bench::bestSeconds(1, [&] {
      if (std::system(update.c_str()) != 0) std::exit(2);
      durable(baseline);
      durable(dir.path());
    }));
  }
  const double zipSeconds = median(zipRuns);
  const double zipStart = bench::commandSeconds(5, "zip -h > /dev/null");

  std::printf("autosave ui longest slice ms: %.2f\n", median(longest) * 1000);
  std::printf("autosave ui total ms: %.2f\n", median(uiTotal) * 1000);
  std::printf("autosave total ms: %.2f\n", median(total) * 1000);
  std::printf("zip updating the changed entries of the archive, then fsync of it and its folder ms: %.2f\n", zipSeconds * 1000);
  std::printf("zip start-up alone ms: %.2f\n", zipStart * 1000);
  std::printf("ratio: %.2f\n", zipSeconds / median(total));
  return 0;
}
