// Painting tables into a 1920×1080 image: a plain 30×10 table, and hostile
// stored tables (1,000 rows of 100 columns, every other segment a different
// hair-thin dotted border) seen whole and zoomed far in. Each paint must fit
// the budget of one frame at 60 Hz (16 ms); the hostile ones are what a
// damaged or malicious document may hold.

#include "bench_support.h"

#include <application/models/transform.h>
#include <application/renderers/elements/table_renderer.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <vector>

using namespace quillet;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

double paintSeconds(const TableElement& table, double zoom) {
  TableRenderer renderer(table);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  return bench::medianSeconds(5, [&] {
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(zoom, zoom);
    renderer.build(painter, QSizeF(kWidth, kHeight), CameraTransform(), nullptr);
  });
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const TableElement plain({.firstPosition = {0, 0}, .secondPosition = {1800, 1000}, .rows = 30, .columns = 10});
  const TableBorderProperty thin({.width = 1e-9, .strokeStyle = StrokeStyle::dotted, .dashMultiplier = 0});
  std::vector<TableBorderProperty> alternating;
  for (int i = 0; i < 1001 * 100; ++i)
    alternating.push_back(i % 2 ? thin : TableBorderProperty({.width = 0.5 + (i % 7) * 0.1}));
  std::vector<TableCellProperty> cells;
  for (int i = 0; i < 1000 * 100; ++i) cells.push_back(TableCellProperty({.fillColor = SRGBColor(0xFF000000u | i)}));
  const TableElement hostile = TableElement({.firstPosition = {0, 0}, .secondPosition = {1800, 1000}, .rows = 1000, .columns = 100})
                                   .withBorder(thin)
                                   .withHorizontalBorders(List<TableBorderProperty>(alternating))
                                   .withCells(List<TableCellProperty>(cells));
  const double plainSeconds = paintSeconds(plain, 1);
  const double wholeSeconds = paintSeconds(hostile, 1);
  const double zoomedSeconds = paintSeconds(hostile, 1000);
  bench::figure("plain 30x10 table, one frame", plainSeconds * 1e3, "ms");
  bench::figure("hostile 1000x100 table seen whole, one frame", wholeSeconds * 1e3, "ms");
  bench::figure("hostile table zoomed 1000 times, one frame", zoomedSeconds * 1e3, "ms");
  bench::figure("peak memory", bench::peakMiB(), "MiB");
  bench::budget(16.0, std::max({plainSeconds, wholeSeconds, zoomedSeconds}) * 1e3, "ms");
  return 0;
}
