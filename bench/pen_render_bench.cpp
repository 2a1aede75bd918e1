// Pen strokes: the outline generator's throughput, then a page of 10,000
// pressure strokes of 40 points and one of 100,000 of 12 points rendered to
// PNG, each as one whole process
// started afresh (this program run again), against Xournal++ rendering the
// same page to PNG at the same pixels (`--create-img` at the width of our
// image), also as one whole process, on a virtual display started once for
// the run. Both sides read their own file of the same page (ours the .qlet
// our import of Xournal++'s file writes, read where it lies), draw its white
// background and strokes at Xournal++'s 300 dpi and encode the PNG. Wall
// time and peak memory are the median of three runs on each side; the ratio
// printed is the worse of the two pages. (A page of 100,000 strokes of 40
// points is not among them: its 244 MB of JSON are more than the reader's
// memory budget lets it read.)

#include "bench_support.h"

#include <application/cubits/editor_renderer.h>
#include <application/models/viewport.h>
#include <async_state/time/manual_scheduler.h>
#include <inkline/src/get_stroke.h>
#include <quillet_api/converter/xopp_gzip.h>
#include <quillet_api/converter/xopp_import.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/export/export_options.h>
#include <quillet_api/models/page/area.h>
#include <quillet_api/models/page/document_page.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace quillet;

namespace {

// An A4 page in points, as Xournal++ writes it, at its 300 dpi.
constexpr double kPageWidth = 595.27559, kPageHeight = 841.88976;
constexpr int kPixelWidth = 2480;

std::string quoted(const QString& text) { return "'" + text.toStdString() + "'"; }

// Handwriting-like strokes over the page: short wavy arcs with changing
// pressure, as Xournal++ stores them (a width per point).
QByteArray xoppOf(int strokes, int pointsPerStroke) {
  QRandomGenerator random(24);
  QByteArray xml = "<?xml version=\"1.0\" standalone=\"no\"?>\n<xournal creator=\"bench\" fileversion=\"4\">\n";
  xml += "<page width=\"" + QByteArray::number(kPageWidth, 'f', 5) + "\" height=\"" +
         QByteArray::number(kPageHeight, 'f', 5) +
         "\"><background type=\"solid\" color=\"#ffffffff\" style=\"plain\"/><layer>\n";
  for (int s = 0; s < strokes; ++s) {
    const double x0 = random.bounded(int(kPageWidth) - 40) + 5, y0 = random.bounded(int(kPageHeight) - 20) + 5;
    const double phase = random.generateDouble() * 6.28;
    QByteArray widths = "0.8";
    QByteArray coordinates;
    for (int i = 0; i < pointsPerStroke; ++i) {
      const double t = double(i) / (pointsPerStroke - 1);
      const double pressure = 0.2 + 0.7 * std::sin(3.14 * t);
      if (i + 1 < pointsPerStroke) widths += " " + QByteArray::number(0.8 * pressure * 2, 'f', 3);
      coordinates += QByteArray::number(x0 + 25 * t, 'f', 3) + " " +
                     QByteArray::number(y0 + 4 * std::sin(phase + 9 * t), 'f', 3) + " ";
    }
    xml += "<stroke tool=\"pen\" color=\"#000000ff\" width=\"" + widths + "\">" + coordinates.trimmed() +
           "</stroke>\n";
  }
  xml += "</layer></page>\n</xournal>\n";
  return xopp_export::gzipCompress(xml);
}

// With QUILLET_BENCH_TRACE set, the measured process tells the time since
// it started and its resident memory (now and at most) at each step.
void trace(const char* step) {
  static const QElapsedTimer started = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  if (!qEnvironmentVariableIsSet("QUILLET_BENCH_TRACE")) return;
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return;
  QByteArray rss, peak;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) rss = line.mid(6).trimmed();
    if (line.startsWith("VmHWM:")) peak = line.mid(6).trimmed();
  }
  std::fprintf(stderr, "%s at %lld ms: resident %s, at most %s\n", step, started.elapsed(), rss.constData(),
               peak.constData());
}

// Our measured process: opens the document, renders its first page's area
// "Page" at `pixels` across through the export's renderer and writes the PNG.
int renderPage(const QString& in, const QString& out, int pixels) {
  // Read where it lies, as the editor opens a large document.
  trace("started");
  const NoteData note = NoteData::fromArchiveFile(in);
  const std::optional<DocumentPage> page = note.getFirstPage();
  trace("page read");
  if (!page || page->areas().empty()) return 4;
  const Area& area = page->areas()[0];
  auto viewport = std::make_shared<const CameraViewport>(QCoro::waitFor(CameraViewport::build(note, nullptr, *page)));
  trace("renderers made");
  ManualScheduler clock;
  RendererCubit renderer(
      clock, [] { return RenderResolution::performance; },
      RendererRuntimeState{std::make_shared<const CameraViewport>(), {}, {}});
  const ImageExportOptions options({.width = area.width(),
                                    .height = area.height(),
                                    .x = area.position().x(),
                                    .y = area.position().y(),
                                    .quality = pixels / area.width(),
                                    .renderBackground = true});
  const std::optional<QByteArray> png = QCoro::waitFor(
      renderer.render(RuntimeDocument{.data = note, .page = *page}, options, viewport, QSet<QString>()));
  renderer.close();
  trace("rendered and encoded");
  if (!png) return 5;
  QSaveFile saved(out);
  if (!saved.open(QIODevice::WriteOnly) || saved.write(*png) != png->size() || !saved.commit()) return 3;
  return 0;
}

bench::ProcessRun median(std::vector<bench::ProcessRun> runs) {
  std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
  return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc == 5 && std::string(argv[1]) == "render") {
    QGuiApplication app(argc, argv);
    return renderPage(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
  }
  QGuiApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  // Outline throughput: one long stroke of 10^6 points.
  {
    std::vector<inkline::PointVector> million;
    million.reserve(1000000);
    for (int i = 0; i < 1000000; ++i)
      million.emplace_back(i * 0.7, 30 * std::sin(i * 0.01), 0.3 + 0.4 * std::sin(i * 0.003));
    inkline::StrokeOptions options;
    options.size = 50;
    options.simulatePressure = false;
    std::size_t outlineSize = 0;
    const double outlineSeconds =
        bench::bestSeconds(3, [&] { outlineSize = inkline::getStroke(million, options).size(); });
    bench::figure("outline generation", 1e6 / outlineSeconds / 1e6, "million points/s");
    std::printf("outline points: %zu\n", outlineSize);
  }

  QTemporaryDir dir;
  // Kept for a closer look at the measured processes.
  if (qEnvironmentVariableIsSet("QUILLET_BENCH_KEEP")) {
    dir.setAutoRemove(false);
    std::printf("files kept in %s\n", qPrintable(dir.path()));
  }
  const std::optional<bench::VirtualDisplay> display =
      bench::haveXournalppBaseline() ? std::make_optional<bench::VirtualDisplay>() : std::nullopt;
  const bool baseline = display && !display->name().empty();
  const QString home = dir.filePath("home");
  const std::string self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath().toStdString();
  double worst = 0;
  for (const auto& [strokes, points] : {std::pair{10000, 40}, std::pair{100000, 12}}) {
    const QString xopp = dir.filePath(QStringLiteral("page%1.xopp").arg(strokes));
    const QString qlet = dir.filePath(QStringLiteral("page%1.qlet").arg(strokes));
    {
      const QByteArray bytes = xoppOf(strokes, points);
      QFile out(xopp);
      if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return 1;
      const QByteArray archive = xoppMigrator(bytes).exportAsBytes();
      QFile saved(qlet);
      if (!saved.open(QIODevice::WriteOnly) || saved.write(archive) != archive.size()) return 1;
    }
    const QString ourPng = dir.filePath(QStringLiteral("ours%1.png").arg(strokes));
    std::vector<bench::ProcessRun> ours;
    for (int run = 0; run < 3; ++run)
      ours.push_back(bench::commandRun("'" + self + "' render " + quoted(qlet) + " " + quoted(ourPng) + " " +
                                       std::to_string(kPixelWidth)));
    const bench::ProcessRun our = median(ours);
    const QSize ourSize = QImageReader(ourPng).size();
    std::printf("%d strokes of %d points: .xopp %.2f MB, .qlet %.2f MB\n", strokes, points, double(QFileInfo(xopp).size()) / 1e6,
                double(QFileInfo(qlet).size()) / 1e6);
    std::printf("%d strokes: ours, open and render to PNG %.1f ms, peak %.1f MiB, %dx%d\n", strokes,
                our.seconds * 1e3, our.peakMiB, ourSize.width(), ourSize.height());
    if (!baseline) continue;
    const QString theirPng = dir.filePath(QStringLiteral("theirs%1.png").arg(strokes));
    std::vector<bench::ProcessRun> theirs;
    for (int run = 0; run < 3; ++run)
      theirs.push_back(bench::commandRun("mkdir -p " + quoted(home) + " && DISPLAY=" + display->name() +
                                         " HOME=" + quoted(home) + " xournalpp --export-png-width=" +
                                         std::to_string(ourSize.width()) + " --create-img=" + quoted(theirPng) +
                                         " " + quoted(xopp) + " > /dev/null 2>&1"));
    const bench::ProcessRun their = median(theirs);
    const QSize theirSize = QImageReader(theirPng).size();
    std::printf("%d strokes: xournalpp --create-img %.1f ms, peak %.1f MiB, %dx%d\n", strokes, their.seconds * 1e3,
                their.peakMiB, theirSize.width(), theirSize.height());
    const double ratio = their.seconds / our.seconds;
    std::printf("%d strokes: ratio %.2f, peak memory ours over theirs %.2f\n", strokes, ratio,
                our.peakMiB / their.peakMiB);
    worst = worst == 0 ? ratio : std::min(worst, ratio);
  }
  if (baseline) std::printf("ratio: %.2f\n", worst);
  return 0;
}
