// The memory one event of a peer adds to a host: the largest events the
// budget of a peer's change accepts (the most points, the most elements,
// the largest image), one over it that the transport still carries (sent
// three times, to show that refusals do not add up) and the 94 MB stroke of
// 3,000,000 points, which the transport cuts off. Each is sent by a
// participant over a direct session on loopback to a host of its own, a
// child process running the real editor runtime (bloc, controller,
// renderers, a bake after the change). The host takes its resident memory
// once it is serving and joined, resets its peak, and reports the peak and
// the resident memory once the event is applied and baked, refused or cut
// off (and once more after malloc_trim: what the allocator kept only for
// reuse). The sender builds and seals the event in this process, so none of
// that counts. The target is the code's own: no accepted event adds more
// than 512 MiB at its peak; the budget line is that target over the worst
// peak of an accepted one.

#include "bench_support.h"

#include <application/api/preferences/json_file_preferences_store.h>
#include <application/bloc/document_bloc.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_document.h>
#include <application/cubits/settings/package_version.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/cubits/settings/settings_window.h>
#include <application/services/networking/networking_service.h>
#include <application/services/networking/peer_budget.h>
#include <application/services/quillet_file_system.h>
#include <async_state/core/log_sink.h>
#include <async_state/tests/task_probe.h>
#include <async_state/time/manual_scheduler.h>
#include <async_state/workers/inline_workers.h>
#include <netweave/pipe/delivery_queue.h>
#include <netweave/rpc/rpc_netweave_pipe.h>
#include <netweave_socket/netweave_socket_client.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>
#include <tov_file_system/models/password_storage.h>

#include <QApplication>
#include <malloc.h>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

using namespace quillet;
using namespace std::chrono_literals;

namespace {

constexpr double kTargetMiB = 512;

// This process's resident memory and its peak since the last reset, in MiB.
double statusMiB(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ')[0].toDouble() / 1024;
  return 0;
}
void resetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

bool spinUntil(const std::function<bool()>& done, int ms = 120000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// --- the events, built as text -----------------------------------------

QByteArray strokesEvent(const QString& prefix, int strokes, int points) {
  const QByteArray point = R"({"x":1.5,"y":2.5,"pressure":0.5})";
  QByteArray text = R"({"type":"elementsCreated","elements":[)";
  text.reserve(text.size() + qsizetype(strokes) * (qsizetype(points) * (point.size() + 1) + 64));
  for (int s = 0; s < strokes; ++s) {
    if (s > 0) text += ',';
    text += R"({"type":"pen","id":")" + prefix.toUtf8() + QByteArray::number(s) + R"(","points":[)";
    for (int p = 0; p < points; ++p) {
      if (p > 0) text += ',';
      text += point;
    }
    text += "]}";
  }
  return text + "]}";
}

// An image of noise (PNG keeps it as large as it is) in an event of its own.
QByteArray imageEvent(const QString& id, int side) {
  QImage image(side, side, QImage::Format_RGB888);
  QRandomGenerator random(3);
  for (int y = 0; y < side; ++y) {
    auto* line = image.scanLine(y);
    for (int x = 0; x < side * 3; ++x) line[x] = uchar(random.bounded(256));
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  const ImageElement element({.id = id, .source = QStringLiteral("noise.png"), .width = double(side), .height = double(side)});
  return QByteArray::fromStdString(
      DocumentEvent(ElementsCreated({.elements = List<PadElement>{PadElement(element)}, .assets = Map<QByteArray>({{QStringLiteral("noise.png"), png}})}))
          .toJsonText());
}

bool withinBudget(const QByteArray& text) {
  const PeerMessageBudget budget;
  if (overPeerBudget(text, budget)) return false;
  try {
    (void)readPeerEvent(text, budget);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The most of `grow` that the budget still accepts, from 1 up.
int largestAccepted(const std::function<QByteArray(int)>& make, int from, int step) {
  int best = 0;
  for (int n = from; withinBudget(make(n)); n += step) best = n;
  return best;
}

// --- the host, a child process -------------------------------------------

class NoWindow final : public SettingsWindow {
 public:
  void setBrightness(WindowBrightness) override {}
  QCoro::Task<> applyNativeTitleBar(bool) override { co_return; }
};
class NoVersion final : public PackageVersion {
 public:
  QCoro::Task<QString> version() override { co_return QStringLiteral("0"); }
};

void run(ManualScheduler& clock, QCoro::Task<> task) {
  test_support::TaskProbe<void> probe(std::move(task));
  while (!probe.done()) {
    clock.advance(1ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  if (probe.failed()) std::rethrow_exception(probe.error());
}

bool holds(EditorDocument& doc, const QString& id) {
  const auto editing = asEditing(doc.bloc().state());
  if (!editing) return false;
  for (const DocumentLayer& layer : editing->page().layers())
    for (const PadElement& element : layer.content())
      if (element.id() && *element.id() == id) return true;
  return false;
}

// Serves a page of 2,000 strokes; prints its address, then "baseline" once
// the guest's first stroke ("ready0") is in, then "done BEFORE PEAK AFTER MS"
// once `until` holds: "applied" the probe is in (and baked), "refused N" N
// changes were refused, "cut" the sender's connection is gone.
int host(const QString& probe, const QString& until) {
  QTemporaryDir dir;
  ManualScheduler clock;
  InlineWorkers workers;
  JsonFilePreferencesStore store(dir.filePath("prefs.json"), clock, workers);
  NoWindow window;
  NoVersion version;
  SettingsCubit settings(QuilletSettings().withAutosave(false), store, window, version);
  auto fs = std::make_shared<QuilletFileSystem>(
      settings, QuilletFileSystem::Options{.overrideDirectory = dir.filePath("data"),
                                           .passwordStorage = std::make_shared<InMemoryPasswordStorage>(),
                                           .workers = std::shared_ptr<Workers>(&workers, [](Workers*) {})});
  NetworkingService service({.settingsCubit = &settings, .noticeInterval = 0ms});
  int refused = 0;
  auto told = service.subscribeNotice([&](const NetworkingService::Notice& notice) {
    refused += notice.kind == NetworkingService::Notice::Kind::refused;
  });
  std::vector<PadElement> strokes;
  for (int k = 0; k < 2000; ++k) {
    std::vector<PathPoint> points;
    for (int p = 0; p < 40; ++p) points.emplace_back(k % 50 * 20 + p, k / 50 * 20 + p * 0.5, 0.5);
    strokes.push_back(PenElement({.id = QString::number(k), .points = List<PathPoint>(std::move(points))}));
  }
  const DocumentPage page({.layers = {DocumentLayer({.id = "ink", .content = List<PadElement>(std::move(strokes))})}});
  const NoteData data = NoteData()
                            .addPage(page, "Page")
                            .first.setMetadata(FileMetadata({.type = NoteFileType::document, .name = "Hosted"}));
  std::unique_ptr<EditorDocument> doc;
  // Named, not a temporary in the awaited call: g++ 12 destroys those twice.
  run(clock, [](std::unique_ptr<EditorDocument>* out, SettingsCubit* settings, std::shared_ptr<QuilletFileSystem> fs,
                NoteData data, EditorDocumentOptions options) -> QCoro::Task<> {
    auto creating = EditorDocument::create(*settings, std::move(fs), std::move(data), std::move(options));
    *out = co_await creating;
  }(&doc, &settings, fs, data, {.scheduler = &clock, .workers = &workers, .collaboration = &service}));
  service.setup(doc->bloc(), &settings, QStringLiteral("Host"));
  const auto bake = [&] {
    run(clock, doc->controller().bake(std::static_pointer_cast<const DocumentLoaded>(doc->bloc().state()),
                                      QSizeF(1280, 800), 1.0, false));
  };
  bake();
  run(clock, service.createSocketServer(QStringLiteral("127.0.0.1"), 0));
  std::printf("%s\n", service.shareAddress().toString(QUrl::FullyEncoded).toUtf8().constData());
  std::fflush(stdout);
  if (!spinUntil([&] { return holds(*doc, QStringLiteral("ready0")); })) return 2;
  run(clock, doc->bloc().idle());
  bake();
  const double before = statusMiB("VmRSS:");
  resetPeak();
  std::printf("baseline\n");
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const QStringList words = until.split(' ');
  const auto reached = [&] {
    if (words[0] == QStringLiteral("refused")) return refused >= words.value(1).toInt();
    if (words[0] == QStringLiteral("cut")) return service.connections().empty();
    return holds(*doc, probe);
  };
  if (!spinUntil(reached)) return 3;
  run(clock, doc->bloc().idle());
  bake();
  // What is still queued for the listeners goes before anything is read.
  QCoreApplication::processEvents();
  runPendingDeliveries();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double peak = statusMiB("VmHWM:"), after = statusMiB("VmRSS:");
  // What of that the allocator holds only for reuse, given back.
  malloc_trim(0);
  std::printf("done %.1f %.1f %.1f %.0f %.1f\n", before, peak, after, ms, statusMiB("VmRSS:"));
  std::fflush(stdout);
  run(clock, doc->close());
  run(clock, service.close());
  return 0;
}

// --- the sender, this process --------------------------------------------

struct Measured {
  double peakAdded = 0, keptAdded = 0, ms = 0, liveAdded = 0;
};

QByteArray lineOf(QProcess& child) {
  if (!spinUntil([&] { return child.canReadLine() || child.state() == QProcess::NotRunning; })) return {};
  return child.readLine().trimmed();
}

std::optional<Measured> measure(const char* self, const QString& probe, const QString& until, const QByteArray& event,
                                int times) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QString::fromLocal8Bit(self), {QStringLiteral("host"), probe, until});
  const QByteArray address = lineOf(child);
  if (address.isEmpty()) return std::nullopt;
  NetweaveSocketClient client(QUrl(QString::fromUtf8(address)));
  RpcClientNetweavePipe rpc(RpcConfig{.channelField = true});
  client.applicationPipe().connect(rpc);
  bool joined = false;
  auto joining = [](NetweaveSocketClient* c, bool* done) -> QCoro::Task<> {
    co_await c->init();
    *done = true;
  }(&client, &joined);
  if (!spinUntil([&] { return joined; })) return std::nullopt;
  rpc.sendFunction(int(NetworkEvent::event), strokesEvent(QStringLiteral("ready"), 1, 2));
  if (lineOf(child) != "baseline") return std::nullopt;
  for (int i = 0; i < times; ++i) rpc.sendFunction(int(NetworkEvent::event), event);
  const QList<QByteArray> done = lineOf(child).split(' ');
  child.waitForFinished(60000);
  if (done.size() != 6 || done[0] != "done") return std::nullopt;
  return Measured{done[2].toDouble() - done[1].toDouble(), done[3].toDouble() - done[1].toDouble(),
                  done[4].toDouble(), done[5].toDouble() - done[1].toDouble()};
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ScopedLogSink quiet([](LogLevel, const QString&, const QString&) {});
  if (argc > 3 && std::strcmp(argv[1], "host") == 0)
    return host(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  const PeerMessageBudget budget;
  const int perStroke = int(budget.maxPointsPerElement);
  const int longStrokes =
      largestAccepted([&](int n) { return strokesEvent(QStringLiteral("probe"), n, perStroke); }, 1, 1);
  const int pointsOfMany =
      largestAccepted([&](int n) { return strokesEvent(QStringLiteral("probe"), int(budget.maxElements), n); }, 1, 1);
  const int imageSide = largestAccepted([&](int n) { return imageEvent(QStringLiteral("probe"), n); }, 1000, 100);
  struct Case {
    QString name;
    QString probe;
    QString until;
    QByteArray event;
    int times = 1;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("%1 strokes of %2 points").arg(longStrokes).arg(perStroke), QStringLiteral("probe0"),
       QStringLiteral("applied"), strokesEvent(QStringLiteral("probe"), longStrokes, perStroke)},
      {QStringLiteral("%1 strokes of %2 points").arg(budget.maxElements).arg(pointsOfMany), QStringLiteral("probe0"),
       QStringLiteral("applied"), strokesEvent(QStringLiteral("probe"), int(budget.maxElements), pointsOfMany)},
      {QStringLiteral("an image of %1 by %1 pixels").arg(imageSide), QStringLiteral("probe"), QStringLiteral("applied"),
       imageEvent(QStringLiteral("probe"), imageSide)},
      {QStringLiteral("refused, 3 times: 1 stroke of 900,000 points"), QStringLiteral("probe0"),
       QStringLiteral("refused 3"), strokesEvent(QStringLiteral("probe"), 1, 900'000), 3},
      {QStringLiteral("cut off: 1 stroke of 3,000,000 points"), QStringLiteral("probe0"), QStringLiteral("cut"),
       strokesEvent(QStringLiteral("probe"), 1, 3'000'000)},
  };
  double worstPeak = 0;
  for (const Case& c : cases) {
    const auto m = measure(argv[0], c.probe, c.until, c.event, c.times);
    if (!m) {
      std::fprintf(stderr, "%s: the host did not get to \"%s\"\n", qPrintable(c.name), qPrintable(c.until));
      return 2;
    }
    std::printf("%s, %.1f MiB of JSON\n", qPrintable(c.name), c.event.size() / double(1 << 20));
    bench::figure("  peak memory added", m->peakAdded, "MiB");
    bench::figure("  memory kept", m->keptAdded, "MiB");
    bench::figure("  of it in use (after malloc_trim)", m->liveAdded, "MiB");
    bench::figure("  until done", m->ms, "ms");
    if (c.until == QStringLiteral("applied")) worstPeak = std::max(worstPeak, m->peakAdded);
  }
  bench::figure("largest peak of an accepted event", worstPeak, "MiB");
  bench::budget(kTargetMiB, worstPeak, "MiB");
  return 0;
}
