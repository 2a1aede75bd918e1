// Viewport baking on pages of 10,000 and 100,000 pressure strokes, at pixel
// ratios 1 and 2: a full bake after a zoom, an incremental bake after one new
// stroke, and the visible-set query after a pan. The baseline is Xournal++
// rendering the 10,000-stroke screen to a PNG of the same pixels (its
// start-up, measured on an empty page, taken off), against the same work of
// ours: reading the .xopp, importing it, building its renderers, baking the
// screen at pixel ratio 1 and encoding the baked image as a PNG.

#include "bench_support.h"

#include <application/cubits/editor_renderer.h>
#include <application/cubits/transform_cubit.h>
#include <application/renderers/renderer.h>
#include <async_state/core/log_sink.h>
#include <async_state/time/manual_scheduler.h>
#include <quillet_api/converter/xopp_gzip.h>
#include <quillet_api/converter/xopp_import.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace quillet;
using namespace std::chrono_literals;

namespace {

// The page built by makeStrokes, the viewport baked by each rig, the page size in the .xopp and
// the width asked of xournalpp all come from these two numbers. Change them together, or the two
// sides no longer draw the same pixels.
constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
// Must be at least 2, because strokeAt divides by this count minus one.
constexpr int kPointsPerStroke = 40;

// The document stays empty until a benchmark assigns one, and isDisposed always answers false, so
// the runtime treats its host as alive for the whole run.
class BenchHost : public RendererRuntimeHost {
 public:
  bool isDisposed() const override { return false; }
  TransformCubit& transformCubit() override { return camera; }
  std::optional<RuntimeDocument> activeDocument() const override { return document; }
  TransformCubit camera{1};
  std::optional<RuntimeDocument> document;
};

// Draws one random number, the phase, and derives every point from it. A stroke runs exactly 50
// units to the right of x0 and stays within 8 units of y0. Pressure rises from 0.2 to about 0.9 in
// the middle and falls back.
std::vector<PathPoint> strokeAt(QRandomGenerator& random, double x0, double y0) {
  const double phase = random.generateDouble() * 6.28;
  std::vector<PathPoint> points;
  for (int i = 0; i < kPointsPerStroke; ++i) {
    // Dividing by the count minus one makes the last point reach t = 1: with 40 points, i = 39
    // gives 39 / 39.
    const double t = double(i) / (kPointsPerStroke - 1);
    points.emplace_back(x0 + 50 * t, y0 + 8 * std::sin(phase + 9 * t), 0.2 + 0.7 * std::sin(3.14 * t));
  }
  return points;
}

// Handwriting-like strokes, 10,000 per screen: the page grows with the count.
std::vector<std::vector<PathPoint>> makeStrokes(int count) {
  // The fixed seed gives the same strokes for the same count, so the page that measure bakes and
  // the one main writes for Xournal++ match.
  QRandomGenerator random(24);
  // Both sides grow by the square root of the count, which keeps the density constant. 100,000
  // strokes give a factor of about 3.16 and a page of about 6071 by 3415, so one screen still
  // covers roughly 10,000 strokes.
  const double screens = std::sqrt(count / 10000.0);
  const double width = kScreenWidth * screens, height = kScreenHeight * screens;
  std::vector<std::vector<PathPoint>> strokes;
  strokes.reserve(count);
  // The margins keep strokes on the page. At a width of 1920, x0 lies in 20 to 1859, and the
  // 50-unit stroke ends at 1909 at the latest.
  for (int s = 0; s < count; ++s)
    strokes.push_back(strokeAt(random, random.bounded(int(width) - 80) + 20, random.bounded(int(height) - 40) + 20));
  return strokes;
}

PadElement penOf(const std::vector<PathPoint>& points) {
  return PadElement(
      PenElement({.zoom = 1.0, .points = List<PathPoint>(points), .property = PenProperty({.strokeWidth = 2})}));
}

// Runs the task to its end on the manual clock.
void drive(ManualScheduler& scheduler, QCoro::Task<> task) {
  bool done = false;
  // The lambda captures nothing and takes the task and the flag as parameters, which live in the
  // coroutine's own frame across suspensions.
  auto body = [](QCoro::Task<> inner, bool* finished) -> QCoro::Task<> {
    co_await inner;
    *finished = true;
  };
  // The wrapper must stay alive until the loop ends, since it holds the running coroutine. The
  // loop has no time limit, so the task has to be able to finish as the manual clock advances.
  auto wrapper = body(std::move(task), &done);
  while (!done) scheduler.advance(1ms);
}

// A renderer runtime over one screen, on a manual clock.
struct Rig {
  static std::shared_ptr<const CameraViewport> screen() {
    CameraViewport start;
    start.viewportSize = QSizeF(kScreenWidth, kScreenHeight);
    return std::make_shared<const CameraViewport>(start);
  }
  Rig() { runtime.bindController(host); }
  // Order matters: the scheduler and the host are constructed before the runtime that uses them,
  // and destroyed after it.
  ManualScheduler scheduler;
  BenchHost host;
  RendererCubit runtime{scheduler, [] { return RenderResolution::performance; },
                        RendererRuntimeState{screen(), {}, {}}};
};

struct Figures {
  double fullSeconds = 0, incrementalSeconds = 0, querySeconds = 0;
};

// Loading happens before the first timing and is not counted. The later timings build on the
// earlier ones: the incremental bakes need the full bake's result, and the queries run over the
// strokes added by then.
Figures measure(int count, double pixelRatio) {
  Rig rig;
  ManualScheduler& scheduler = rig.scheduler;
  BenchHost& host = rig.host;
  RendererCubit& runtime = rig.runtime;
  std::vector<PadElement> elements;
  for (const auto& points : makeStrokes(count)) elements.push_back(penOf(points));
  host.document = RuntimeDocument{
      NoteData(),
      DocumentPage(
          {.layers = List<DocumentLayer>({DocumentLayer({.id = "l", .content = List<PadElement>(elements)})})}),
      nullptr,
      {},
      QString("l")};
  drive(scheduler, runtime.loadElements(*host.document));
  RendererCubit::BakeOptions options{QSizeF(kScreenWidth, kScreenHeight), pixelRatio, false, false};

  Figures figures;
  bool zoomedIn = false;
  figures.fullSeconds = bench::medianSeconds(3, [&] {
    zoomedIn = !zoomedIn;
    // Successive calls use 1.0, 1.0001 and 1.0 again, so each bake follows a change of scale while
    // the visible content stays practically the same.
    host.camera.teleport(QPointF(), zoomedIn ? 1.0 : 1.0001);
    drive(scheduler, runtime.bake(*host.document, options));
  });
  QRandomGenerator random(7);
  figures.incrementalSeconds = bench::medianSeconds(5, [&] {
    // Creating the renderer and setting it up are inside the timed part. The start position keeps
    // the stroke within the screen's width: 1799 + 50 is 1849, below 1920.
    auto stroke = RendererBase::fromInstance(penOf(strokeAt(random, random.bounded(1800), random.bounded(1000))), "l");
    QCoro::waitFor(stroke->setup(host.document->data, nullptr, host.document->page));
    drive(scheduler, runtime.addUnbaked(*host.document, {stroke}));
    drive(scheduler, runtime.bake(*host.document, options));
  });
  // The grid is built once per renderer-list change; queries follow pans.
  runtime.visibleRenderers(QRectF(0, 0, 1, 1));
  // Summed over every query and printed, so the queries' results are used and their calls cannot
  // be optimised away.
  std::size_t found = 0;
  int step = 0;
  figures.querySeconds =
      bench::medianSeconds(5,
                           [&] {
                             for (int i = 0; i < 100; ++i, ++step) {
                               // The step carries on between timed calls. Offsets reach 49 * 37 =
                               // 1813 across and 29 * 23 = 667 down, and the pair repeats after
                               // 150 steps.
                               host.camera.teleport(QPointF((step % 50) * 37.0, (step % 30) * 23.0));
                               found += runtime.visibleRenderers(runtime.getViewportRect(host.camera)).size();
                             }
                           }) /
      100;
  std::printf("visible renderers found: %zu\n", found);
  runtime.close();
  return figures;
}

// What Xournal++ does for its PNG, done here: the file read and imported,
// its page's renderers built, the screen baked and the image encoded.
double fileToPng(const QString& file, const QString& png) {
  // One rig serves all the timed runs, so its construction is not counted. Any failure ends the
  // program with status 2, so no figure is printed for a run that produced no image.
  Rig rig;
  ManualScheduler& scheduler = rig.scheduler;
  BenchHost& host = rig.host;
  RendererCubit& runtime = rig.runtime;
  qsizetype pngBytes = 0;
  const double seconds = bench::medianSeconds(3, [&] {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) std::exit(2);
    const NoteData note = xoppMigrator(in.readAll());
    const std::optional<DocumentPage> page = note.getFirstPage();
    if (!page || page->layers().empty()) std::exit(2);
    // The first layer becomes the active one; the files written by xoppOf have exactly one.
    host.document = RuntimeDocument{note, *page, nullptr, {}, page->layers().front().id()};
    drive(scheduler, runtime.loadElements(*host.document));
    drive(scheduler, runtime.bake(*host.document, {QSizeF(kScreenWidth, kScreenHeight), 1.0, true, true}));
    const BakedImage& image = runtime.state().cameraViewport->image;
    if (!image || !image->save(png, "PNG")) std::exit(2);
    pngBytes = QFileInfo(png).size();
  });
  runtime.close();
  return pngBytes > 0 ? seconds : 0;
}

// The page size in the file equals the screen size in pixels, so one document unit maps to one
// pixel at a width of 1920. An empty list gives a page with an empty layer, used to measure
// start-up.
QByteArray xoppOf(const std::vector<std::vector<PathPoint>>& strokes) {
  QByteArray xml = "<?xml version=\"1.0\" standalone=\"no\"?>\n<xournal creator=\"bench\" fileversion=\"4\">\n";
  xml += "<page width=\"" + QByteArray::number(kScreenWidth) + "\" height=\"" + QByteArray::number(kScreenHeight) +
         "\"><background type=\"solid\" color=\"#ffffffff\" style=\"plain\"/><layer>\n";
  for (const auto& points : strokes) {
    QByteArray widths = "2";
    QByteArray coordinates;
    for (std::size_t i = 0; i < points.size(); ++i) {
      // The nominal width comes first, then one width per segment, so the last point adds none: 40
      // points give 1 + 39 numbers. A pressure of 0.5 is written as 2.000.
      if (i + 1 < points.size()) widths += " " + QByteArray::number(2 * points[i].pressure() * 2, 'f', 3);
      coordinates += QByteArray::number(points[i].x(), 'f', 3) + " " + QByteArray::number(points[i].y(), 'f', 3) + " ";
    }
    xml += "<stroke tool=\"pen\" color=\"#000000ff\" width=\"" + widths + "\">" + coordinates + "</stroke>\n";
  }
  xml += "</layer></page>\n</xournal>\n";
  return xopp_export::gzipCompress(xml);
}


}  // namespace

int main(int argc, char** argv) {
  // Has to be set before the application object is constructed, because Qt picks its platform
  // plugin there.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Each bake logs at verbose level; only problems belong in the figures.
  setLogSink([](LogLevel level, const QString& message, const QString& detail) {
    if (level <= LogLevel::Warning) std::fprintf(stderr, "%s %s\n", qPrintable(message), qPrintable(detail));
  });
  double ourScreen = 0;
  for (int count : {10000, 100000})
    for (double ratio : {1.0, 2.0}) {
      const Figures f = measure(count, ratio);
      const std::string label = std::to_string(count) + " strokes, pixel ratio " + std::to_string(int(ratio));
      bench::figure(("full bake after a zoom, " + label).c_str(), f.fullSeconds * 1e3, "ms");
      bench::figure(("incremental bake after one stroke, " + label).c_str(), f.incrementalSeconds * 1e3, "ms");
      bench::figure(("visible-set query after a pan, " + label).c_str(), f.querySeconds * 1e6, "us");
      bench::figure(("incremental over full, " + label).c_str(), f.incrementalSeconds / f.fullSeconds, "");
      // Keeps the case that matches the file given to Xournal++: the same 10,000 strokes at pixel
      // ratio 1.
      if (count == 10000 && ratio == 1.0) ourScreen = f.fullSeconds;
    }
  bench::figure("peak memory", bench::peakMiB(), "MiB");

  // Without Xournal++ the run still succeeds, with only our own figures printed.
  if (!bench::haveXournalppBaseline()) return 0;
  QTemporaryDir dir;
  // The file closes when the lambda returns, so its bytes are flushed before another process opens
  // it.
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
  };
  const QString full = write("strokes.xopp", xoppOf(makeStrokes(10000)));
  const QString empty = write("empty.xopp", xoppOf({}));
  const QString home = dir.filePath("home");
  auto render = [&](const QString& file, const QString& png) {
    return bench::xournalppPngCommand(home.toStdString(), file.toStdString(), dir.filePath(png).toStdString(),
                                      kScreenWidth);
  };
  const double emptySeconds = bench::commandSeconds(2, render(empty, "empty.png"));
  const double theirSeconds = bench::commandSeconds(2, render(full, "strokes.png"));
  bench::figure("xournalpp --create-img of the 10,000-stroke screen", theirSeconds * 1e3, "ms");
  bench::figure("xournalpp --create-img of an empty page (start-up)", emptySeconds * 1e3, "ms");
  const double ourPng = fileToPng(full, dir.filePath("ours.png"));
  bench::figure("our .xopp read, imported, baked and written as a PNG", ourPng * 1e3, "ms");
  // Printed so that a reader can check that both programs produced images of the same size,
  // without which the ratio means little.
  const QSize ours = QImageReader(dir.filePath("ours.png")).size();
  const QSize theirs = QImageReader(dir.filePath("strokes.png")).size();
  std::printf("pixels: ours %dx%d, theirs %dx%d\n", ours.width(), ours.height(), theirs.width(), theirs.height());
  // Against that screen's full bake alone, for scale.
  bench::figure("their PNG over our full bake alone", (theirSeconds - emptySeconds) / ourScreen, "");
  // Start-up is taken off their side only: 900 ms for the full page and 300 ms for the empty one
  // would enter as 600 ms.
  bench::ratio(theirSeconds - emptySeconds, ourPng);
  return 0;
}
