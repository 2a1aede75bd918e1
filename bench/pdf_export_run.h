#pragma once

// The measured process of the benchmarks that write a PDF as Xournal++
// --create-pdf does: the real editor (bloc, controller, renderer runtime)
// opens /bench.qlet of a data folder and exports every page through the
// export dialog's pipeline (one PDF page each, painted as vectors), and the
// file is written.

#include "bench_editor.h"

#include <application/api/preferences/json_file_preferences_store.h>
#include <application/bloc/document_bloc.h>
#include <application/bloc/document_state.h>
#include <application/cubits/editor_document.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/services/export/batch_export.h>
#include <application/services/export/export_source.h>
#include <async_state/core/log_sink.h>
#include <async_state/time/timer_scheduler.h>
#include <async_state/workers/pool_workers.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quillet::bench {

// Turns Qt's event loop until done() holds.
template <class Done>
void turnUntil(Done done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

inline QCoro::Task<> exportAll(EditorDocument* doc, Workers* workers, QByteArray* pdf, int* pages,
                               std::function<void(const char*)> mark) {
  const auto state = std::static_pointer_cast<const DocumentLoaded>(doc->bloc().state());
  DocumentExportSource source(&doc->bloc(), state, ImageExportOptions({.width = 1280, .height = 720}));
  source.readPagesOn(workers);
  auto listing = source.items(ExportScope::allPages);
  std::vector<ExportItem> items = co_await listing;
  *pages = int(items.size());
  mark("list");
  auto building = buildExport(source, std::move(items), ExportFormat::pdf, {}, workers);
  const ExportOutput output = co_await building;
  *pdf = output.bytes;
}

// Exports /bench.qlet of the data folder as the PDF at pdfPath; exits 0 only
// when every one of its `expectedPages` pages is in the written file.
// prepare, when given, runs first, once the application exists (false
// fails the run). With PDF_BENCH_PHASES set, where the time goes, on stderr.
inline int exportToPdf(int argc, char** argv, const QString& data, const QString& pdfPath, int expectedPages,
                       const std::function<bool()>& prepare = {}) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ScopedLogSink quiet([](LogLevel, const QString&, const QString&) {});
  QElapsedTimer clock;
  clock.start();
  std::vector<std::pair<const char*, qint64>> marks;
  auto mark = [&](const char* phase) { marks.emplace_back(phase, clock.elapsed()); };
  if (prepare) {
    if (!prepare()) return 3;
    mark("prepare");
  }
  TimerScheduler scheduler;
  PoolWorkers workers;
  JsonFilePreferencesStore prefs(data + QStringLiteral("/prefs.json"), scheduler, workers);
  NoWindow window;
  FixedVersion version;
  SettingsCubit settings(QuilletSettings(), prefs, window, version);
  auto fileSystem = dataFileSystem(settings, data, workers);
  std::unique_ptr<EditorDocument> doc;
  QByteArray pdf;
  int pages = 0;
  bool done = false;
  auto run = [&]() -> QCoro::Task<> {
    auto opening = openInto(&doc, &settings, fileSystem, &scheduler, &workers);
    co_await opening;
    mark("open");
    auto exporting = exportAll(doc.get(), &workers, &pdf, &pages, mark);
    co_await exporting;
    mark("export");
    auto closing = doc->close();
    co_await closing;
    mark("close");
    done = true;
  };
  auto task = run();
  turnUntil([&] { return done; });
  QSaveFile out(pdfPath);
  if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size() || !out.commit()) return 3;
  mark("write");
  if (qEnvironmentVariableIsSet("PDF_BENCH_PHASES")) {
    qint64 last = 0;
    for (const auto& [phase, at] : marks) {
      std::fprintf(stderr, "phase %s: %lld ms\n", phase, static_cast<long long>(at - last));
      last = at;
    }
  }
  return pages == expectedPages ? 0 : 4;
}

}  // namespace quillet::bench
