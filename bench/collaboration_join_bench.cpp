// A collaboration session on loopback between two editors' collaboration
// services and document blocs, as the program runs them (one event loop
// here for both): a client joins a host whose document has 100 pages of
// handwriting and is live, that is its document is open from the received
// archive and bound to the session, so the next event applies. Then strokes
// drawn on the host until each is in the client's document, the state the
// client's canvas paints from (median and p90 of 50). Targets of the code's
// own, not of a peer: 2 s for the join, 50 ms for a stroke; the budget line
// is the tighter of the two.

#include "bench_support.h"

#include <application/bloc/document_bloc.h>
#include <application/renderers/asset_service.h>
#include <application/services/networking/networking_service.h>
#include <async_state/core/log_sink.h>
#include <async_state/time/timer_scheduler.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/protocol/document_event.h>
#include <tov_file_system_api/location/asset_location.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace quillet;

namespace {

constexpr int kPages = 100;
constexpr int kStrokesPerPage = 120;
constexpr int kPointsPerStroke = 24;
constexpr int kStrokes = 50;

PadElement strokeAt(const QString& id, int k) {
  std::vector<PathPoint> points;
  for (int p = 0; p < kPointsPerStroke; ++p) points.emplace_back(k % 40 * 20 + p * 1.5, k / 40 * 30 + p * 0.7, 0.5);
  return PenElement({.id = id, .points = List<PathPoint>(std::move(points))});
}

NoteData handwrittenDocument() {
  NoteData data;
  for (int page = 0; page < kPages; ++page) {
    std::vector<PadElement> content;
    for (int k = 0; k < kStrokesPerPage; ++k) content.push_back(strokeAt(QString("%1.%2").arg(page).arg(k), k));
    data = data.addPage(DocumentPage({.layers = {DocumentLayer({.id = "ink", .content = List<PadElement>(content)})}}),
                        QString("Page %1").arg(page))
               .first;
  }
  return data;
}

bool spinUntil(const std::function<bool()>& condition) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > 60000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return true;
}

template <class T>
bool runTask(QCoro::Task<T> task, T* out = nullptr) {
  bool done = false, failed = false;
  auto runner = [](QCoro::Task<T> task, T* out, bool* done, bool* failed) -> QCoro::Task<> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await task;
      } else {
        T value = co_await task;
        if (out) *out = std::move(value);
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      *failed = true;
    }
    *done = true;
  };
  auto running = runner(std::move(task), out, &done, &failed);
  return spinUntil([&] { return done; }) && !failed;
}

// One editor's side: its service and, once it has a document, its bloc.
struct Participant {
  void open(NoteData data) {
    DocumentPorts ports;
    ports.collaboration = &service;
    bloc = std::make_unique<DocumentBloc>(nullptr, ports, nullptr, AssetLocation::local("/bench.qlet"),
                                          std::make_shared<AssetService>(),
                                          DocumentBloc::Opening{.data = std::move(data)},
                                          DocumentBloc::Options{.scheduler = &scheduler});
  }
  bool holds(const QString& id) const {
    const auto editing = asEditing(bloc->state());
    if (!editing) return false;
    for (const DocumentLayer& layer : editing->page().layers())
      for (const PadElement& element : layer.content())
        if (element.id() && *element.id() == id) return true;
    return false;
  }
  TimerScheduler scheduler;
  NetworkingService service;
  std::unique_ptr<DocumentBloc> bloc;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  ScopedLogSink quiet([](LogLevel, const QString&, const QString&) {});
  Participant host;
  host.open(handwrittenDocument());
  if (!runTask(host.bloc->load())) return 2;
  host.service.setup(*host.bloc, nullptr, QStringLiteral("Host"));
  if (!runTask(host.service.createSocketServer("127.0.0.1", 0))) {
    std::fprintf(stderr, "the host did not start\n");
    return 2;
  }
  const QUrl address = host.service.shareAddress();

  Participant guest;
  const auto start = std::chrono::steady_clock::now();
  QByteArray archive;
  if (!runTask(guest.service.createClient(address), &archive)) return 2;
  guest.open(NoteData::fromArchiveBytes(archive));
  if (!runTask(guest.bloc->load())) return 2;
  guest.service.setup(*guest.bloc, nullptr, QStringLiteral("Guest"));
  const double joinMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!asEditing(guest.bloc->state()) || asEditing(guest.bloc->state())->data().getPages().size() != kPages) {
    std::fprintf(stderr, "the guest did not get the document\n");
    return 2;
  }

  std::vector<double> latencies;
  for (int i = 0; i < kStrokes; ++i) {
    const QString id = QString("live %1").arg(i);
    const auto drawn = std::chrono::steady_clock::now();
    host.bloc->add(ElementsCreated({.elements = List<PadElement>{strokeAt(id, i)}}));
    if (!spinUntil([&] { return guest.holds(id); })) {
      std::fprintf(stderr, "a stroke did not arrive\n");
      return 2;
    }
    latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - drawn).count());
  }
  std::sort(latencies.begin(), latencies.end());

  bench::figure("document_archive", archive.size() / (1024.0 * 1024.0), "MiB");
  bench::figure("join_until_live", joinMs, "ms");
  bench::figure("stroke_to_peer_median", median(latencies), "ms");
  bench::figure("stroke_to_peer_p90", latencies[latencies.size() * 9 / 10], "ms");
  const double joinBudget = 2000 / joinMs;
  const double strokeBudget = 50 / latencies[latencies.size() * 9 / 10];
  bench::figure("join_budget", joinBudget, "(2 s over ours)");
  bench::figure("stroke_budget", strokeBudget, "(50 ms over our p90)");
  std::printf("budget: %.2f (the tighter of the join's and the stroke's)\n", std::min(joinBudget, strokeBudget));
  runTask(guest.service.close());
  runTask(host.service.close());
  return 0;
}
