// The fill of a dense page's polygons, one thread: the outlines of
// page_edit_bench's 100,000 strokes (12 points, width 2, about 50×16 px
// each, in a 1920×1080 view at zoom 1) filled in black onto one image by
// the renderers' own small-polygon fill, against QPainter::drawPolygon
// (antialiased, winding rule) filling the same polygons onto the same
// image. Prints both times, the pixels that differ and the largest
// difference of a channel.
// ratio: QPainter's time over ours, the same polygons and image.

#include "bench_support.h"
#include "dense_page_stroke.h"
#include <application/renderers/elements/pen_renderer.h>
#include <application/renderers/small_polygon_fill.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace quillet;

namespace {

constexpr int kWidth = bench::kDenseViewWidth, kHeight = bench::kDenseViewHeight;

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  bench::printLoad("before");
  QRandomGenerator random(43);
  std::vector<std::vector<QPointF>> polygons;
  polygons.reserve(std::size_t(count));
  for (int k = 0; k < count; ++k) polygons.push_back(PenRenderer(bench::denseStroke(random, QString::number(k))).outlinePoints());

  // Tile by tile, as the bake paints: each tile gets the polygons whose box
  // reaches it, drawn in the page's pixels moved to the tile's.
  constexpr int kTile = 256;
  std::vector<QRect> tiles;
  for (int y = 0; y < kHeight; y += kTile)
    for (int x = 0; x < kWidth; x += kTile) tiles.emplace_back(x, y, std::min(kTile, kWidth - x), std::min(kTile, kHeight - y));
  std::vector<std::vector<std::size_t>> reaching(tiles.size());
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    QRectF box;
    for (const QPointF& p : polygons[i]) box |= QRectF(p, QSizeF(0.001, 0.001));
    for (std::size_t t = 0; t < tiles.size(); ++t)
      if (box.adjusted(-1, -1, 1, 1).intersects(QRectF(tiles[t]))) reaching[t].push_back(i);
  }
  QImage theirs(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied), ours = theirs;
  const QRgb black = 0xff000000;
  using Fill = std::function<void(QImage&, QPointF, const std::vector<std::size_t>&)>;
  auto paintTiles = [&](QImage& page, const Fill& fill) {
    page.fill(Qt::transparent);
    QPainter onPage(&page);
    for (std::size_t t = 0; t < tiles.size(); ++t) {
      QImage tile(tiles[t].size(), QImage::Format_ARGB32_Premultiplied);
      tile.fill(Qt::transparent);
      fill(tile, -QPointF(tiles[t].topLeft()), reaching[t]);
      onPage.drawImage(tiles[t].topLeft(), tile);
    }
  };
  const double qtSeconds = bench::medianSeconds(3, [&] {
    paintTiles(theirs, [&](QImage& tile, QPointF shift, const std::vector<std::size_t>& indices) {
      QPainter painter(&tile);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor::fromRgba(black));
      painter.translate(shift);
      for (const std::size_t i : indices)
        painter.drawPolygon(polygons[i].data(), int(polygons[i].size()), Qt::WindingFill);
    });
  });
  int fallbacks = 0;
  std::vector<QPointF> moved;
  const double ourSeconds = bench::medianSeconds(3, [&] {
    fallbacks = 0;
    paintTiles(ours, [&](QImage& tile, QPointF shift, const std::vector<std::size_t>& indices) {
      for (const std::size_t i : indices) {
        const std::vector<QPointF>& polygon = polygons[i];
        moved.resize(polygon.size());
        for (std::size_t k = 0; k < polygon.size(); ++k) moved[k] = polygon[k] + shift;
        if (!fillSmallPolygon(tile, tile.rect(), moved.data(), int(moved.size()), black)) ++fallbacks;
      }
    });
  });
  long differing = 0;
  int largest = 0;
  for (int y = 0; y < kHeight; ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(theirs.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(ours.constScanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      if (a[x] == b[x]) continue;
      ++differing;
      for (int shift = 0; shift < 32; shift += 8)
        largest = std::max(largest, std::abs(int(a[x] >> shift & 0xff) - int(b[x] >> shift & 0xff)));
    }
  }
  if (const char* dump = std::getenv("SMALL_FILL_BENCH_IMAGES")) {
    theirs.save(QString::fromUtf8(dump) + "/qt.png");
    ours.save(QString::fromUtf8(dump) + "/ours.png");
  }
  std::size_t corners = 0;
  for (const auto& polygon : polygons) corners += polygon.size();
  std::printf("%d polygons of %.1f corners on average, %d left to QPainter\n", count,
              count ? double(corners) / count : 0.0, fallbacks);
  bench::figure("QPainter::drawPolygon", qtSeconds * 1e3, "ms");
  bench::figure("small polygon fill", ourSeconds * 1e3, "ms");
  std::printf("pixels differing: %ld of %d, largest difference of a channel: %d\n", differing, kWidth * kHeight,
              largest);
  bench::ratio(qtSeconds, ourSeconds);
  return 0;
}
