// Pen strokes: the outline generator's throughput, and painting 10,000
// pressure strokes into a 1920×1080 image and encoding it as PNG, against
// Xournal++ rendering the same strokes to a PNG of the same pixel size (its
// process and virtual display start-up, measured on an empty page, taken
// off; it also reads its file, which our side does not).

#include "bench_support.h"

#include <application/models/transform.h>
#include <application/renderers/elements/pen_renderer.h>
#include <inkline/src/get_stroke.h>
#include <quillet_api/converter/xopp_gzip.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QCoreApplication>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace quillet;

namespace {

constexpr int kStrokes = 10000;
constexpr int kPointsPerStroke = 40;
constexpr int kWidth = 1920, kHeight = 1080;


// Handwriting-like strokes: short wavy arcs with changing pressure.
std::vector<std::vector<PathPoint>> makeStrokes() {
  QRandomGenerator random(24);
  std::vector<std::vector<PathPoint>> strokes;
  strokes.reserve(kStrokes);
  for (int s = 0; s < kStrokes; ++s) {
    const double x0 = random.bounded(kWidth - 80) + 20, y0 = random.bounded(kHeight - 40) + 20;
    const double phase = random.generateDouble() * 6.28;
    std::vector<PathPoint> points;
    for (int i = 0; i < kPointsPerStroke; ++i) {
      const double t = double(i) / (kPointsPerStroke - 1);
      points.emplace_back(x0 + 50 * t, y0 + 8 * std::sin(phase + 9 * t), 0.2 + 0.7 * std::sin(3.14 * t));
    }
    strokes.push_back(std::move(points));
  }
  return strokes;
}

QByteArray xoppOf(const std::vector<std::vector<PathPoint>>& strokes, double width) {
  QByteArray xml = "<?xml version=\"1.0\" standalone=\"no\"?>\n<xournal creator=\"bench\" fileversion=\"4\">\n";
  xml += "<page width=\"" + QByteArray::number(kWidth) + "\" height=\"" + QByteArray::number(kHeight) +
         "\"><background type=\"solid\" color=\"#ffffffff\" style=\"plain\"/><layer>\n";
  for (const auto& points : strokes) {
    QByteArray widths = QByteArray::number(width);
    QByteArray coordinates;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (i + 1 < points.size()) widths += " " + QByteArray::number(width * points[i].pressure() * 2, 'f', 3);
      coordinates += QByteArray::number(points[i].x(), 'f', 3) + " " + QByteArray::number(points[i].y(), 'f', 3) + " ";
    }
    xml += "<stroke tool=\"pen\" color=\"#000000ff\" width=\"" + widths + "\">" + coordinates + "</stroke>\n";
  }
  xml += "</layer></page>\n</xournal>\n";
  return xopp_export::gzipCompress(xml);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const auto strokes = makeStrokes();

  // Outline throughput: one long stroke of 10^6 points.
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

  // Painting: renderers made and set up once, as the editor does; each paint
  // builds the paths afresh (the cache is dropped), so outline generation counts.
  std::vector<std::unique_ptr<PenRenderer>> renderers;
  renderers.reserve(strokes.size());
  for (const auto& points : strokes) {
    auto renderer = std::make_unique<PenRenderer>(
        PenElement({.zoom = 1.0, .points = List<PathPoint>(points), .property = PenProperty({.strokeWidth = 2})}));
    QCoro::waitFor(renderer->setup(NoteData(), nullptr, DocumentPage()));
    renderers.push_back(std::move(renderer));
  }
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  const double ourSeconds = bench::bestSeconds(3, [&] {
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (auto& renderer : renderers) {
      renderer->onHidden();
      renderer->build(painter, QSizeF(kWidth, kHeight), CameraTransform(), nullptr);
    }
  });
  QByteArray encoded;
  const double pngSeconds = bench::bestSeconds(3, [&] {
    encoded.clear();
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
  });
  bench::figure("our paint of 10,000 strokes", ourSeconds * 1e3, "ms");
  bench::figure("our PNG encoding of the image", pngSeconds * 1e3, "ms");
  bench::figure("peak memory", bench::peakMiB(), "MiB");

  if (!bench::haveXournalppBaseline()) return 0;
  QTemporaryDir dir;
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
  };
  const QString full = write("strokes.xopp", xoppOf(strokes, 2));
  const QString empty = write("empty.xopp", xoppOf({}, 2));
  const QString home = dir.filePath("home");
  auto render = [&](const QString& file, const QString& png) {
    return bench::xournalppPngCommand(home.toStdString(), file.toStdString(), dir.filePath(png).toStdString(), kWidth);
  };
  const double emptySeconds = bench::commandSeconds(2, render(empty, "empty.png"));
  const double theirSeconds = bench::commandSeconds(2, render(full, "strokes.png"));
  const double baseline = theirSeconds - emptySeconds;
  bench::figure("xournalpp --create-img of the strokes", theirSeconds * 1e3, "ms");
  bench::figure("xournalpp --create-img of an empty page (start-up)", emptySeconds * 1e3, "ms");
  const QSize theirs = QImageReader(dir.filePath("strokes.png")).size();
  std::printf("pixels: ours %dx%d, theirs %dx%d\n", kWidth, kHeight, theirs.width(), theirs.height());
  std::printf("Xournal++ also reads and parses its file: ours does not; both encode a PNG\n");
  bench::ratio(baseline, ourSeconds + pngSeconds);
  return 0;
}
