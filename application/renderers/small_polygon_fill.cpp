#include <application/renderers/small_polygon_fill.h>

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillet {

namespace {

// The largest box of a polygon, in pixels, filled here. Larger shapes
// (a wide stroke at a high zoom) go to QPainter, whose set-up then costs
// little beside their pixels.
constexpr int kMostColumns = 512;
constexpr int kMostCells = 1 << 15;
// Corners farther off go to QPainter: the grid of 1/64 pixel must stay
// exact in the arithmetic below.
constexpr double kFarthest = 1 << 22;

// x·a/255 on each byte of x, rounded as the raster painter's blend does.
inline quint32 byteMul(quint32 x, quint32 a) {
  quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
  t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
  t &= 0x00ff00ff00ff00ffULL;
  return quint32(t) | quint32(t >> 24);
}

// Floor and ceiling of a number not below zero, by a cut.
inline int floorOf(double v) { return int(v); }
inline int ceilOf(double v) {
  const int i = int(v);
  return i + (i < v);
}

// The cells of the polygon's box, a row of `stride` per pixel row, and the
// columns of each row that sides reached: a sum along a row is zero before
// the first and after the last, so only those are swept.
struct Cells {
  float* area;
  int stride;
  int* from;
  int* to;
};

// Adds a side, in the pixels of the polygon's whole box, to the cells of the
// rows [first, end) of that box (those in the clip): in each row it crosses,
// its height there (signed by its direction) spread over the cells of that
// row by the part of each cell to the side's right, as differences that a
// sum along the row turns into each pixel's winding-weighted coverage.
// Where it enters and leaves a row is worked out from its ends alone, and
// the box is the whole polygon's, so a pixel gets the same sum whatever
// clip (a tile, a band) it is painted through.
void addSide(const Cells& cells, int first, int end, double x0, double y0, double x1, double y1) {
  if (y0 == y1) return;
  double direction = 1;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    direction = -1;
  }
  const double dxdy = (x1 - x0) / (y1 - y0);
  const int from = std::max(floorOf(y0), first), to = std::min(ceilOf(y1), end);
  for (int y = from; y < to; ++y) {
    float* row = cells.area + std::ptrdiff_t(y - first) * cells.stride;
    const double upper = std::max(double(y), y0), lower = std::min(y + 1.0, y1);
    const double x = upper == y0 ? x0 : x0 + (upper - y0) * dxdy;
    const double next = lower == y1 ? x1 : x0 + (lower - y0) * dxdy;
    const double d = (lower - upper) * direction;
    const double lo = std::min(x, next), hi = std::max(x, next);
    const int loCell = floorOf(lo), hiCell = ceilOf(hi);
    const double loFloor = loCell, hiCeil = hiCell;
    int& reachedFrom = cells.from[y - first];
    int& reachedTo = cells.to[y - first];
    reachedFrom = std::min(reachedFrom, loCell);
    reachedTo = std::max(reachedTo, std::max(hiCell, loCell + 1) + 1);
    if (hiCell <= loCell + 1) {
      // Within one cell: the part right of the side's middle.
      const double middle = 0.5 * (x + next) - loFloor;
      row[loCell] += float(d - d * middle);
      row[loCell + 1] += float(d * middle);
    } else {
      // Across cells: a triangle in the first and last, even steps between.
      const double slope = 1 / (hi - lo);
      const double loPart = lo - loFloor;
      const double firstArea = 0.5 * slope * (1 - loPart) * (1 - loPart);
      const double hiPart = hi - hiCeil + 1;
      const double lastArea = 0.5 * slope * hiPart * hiPart;
      row[loCell] += float(d * firstArea);
      if (hiCell == loCell + 2) {
        row[loCell + 1] += float(d * (1 - firstArea - lastArea));
      } else {
        const double second = slope * (1.5 - loPart);
        row[loCell + 1] += float(d * (second - firstArea));
        for (int c = loCell + 2; c < hiCell - 1; ++c) row[c] += float(d * slope);
        const double beforeLast = second + (hiCell - loCell - 3) * slope;
        row[hiCell - 1] += float(d * (1 - beforeLast - lastArea));
      }
      row[hiCell] += float(d * lastArea);
    }
  }
}

// The raster painter's level for a winding-weighted coverage (nonzero
// rule): its fixed point shifted down (a floor, so a negative one rounds
// away from zero), 256 levels, a full pixel 255. The slack absorbs the
// float sums' error: a pixel beside the shape sums to a hair off zero.
inline int levelOf(float coverage) {
  // A floor by a shift into the positive numbers, where a cut is one; no
  // winding reaches this far.
  constexpr float kShift = 4096;
  const float scaled = std::clamp(coverage * 256 + 0.01f, 1 - kShift, kShift);
  return std::min(std::abs(int(scaled + kShift) - int(kShift)), 255);
}

}  // namespace

bool fillSmallPolygon(QImage& image, const QRect& clip, const QPointF* corners, int count, QRgb premultiplied) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied) return false;
  const QRect area = clip.intersected(image.rect());
  if (count < 3 || area.isEmpty()) return true;
  // On the grid of the painter's outlines: a 64th of a pixel.
  thread_local std::vector<QPointF> grid;
  grid.resize(std::size_t(count));
  double minX = kFarthest, maxX = -kFarthest, minY = kFarthest, maxY = -kFarthest;
  for (int i = 0; i < count; ++i) {
    const QPointF& c = corners[i];
    if (!(std::abs(c.x()) < kFarthest) || !(std::abs(c.y()) < kFarthest)) return false;
    const QPointF onGrid(qRound(c.x() * 64) / 64.0, qRound(c.y() * 64) / 64.0);
    grid[std::size_t(i)] = onGrid;
    minX = std::min(minX, onGrid.x());
    maxX = std::max(maxX, onGrid.x());
    minY = std::min(minY, onGrid.y());
    maxY = std::max(maxY, onGrid.y());
  }
  // The whole polygon's box decides, not its part in the clip, so a shape
  // is filled the same way in every tile it crosses.
  const int boxLeft = int(std::floor(minX)), boxTop = int(std::floor(minY));
  const int columns = int(std::ceil(maxX)) - boxLeft, boxRows = int(std::ceil(maxY)) - boxTop;
  if (columns <= 0 || boxRows <= 0) return true;
  if (columns > kMostColumns || double(columns) * boxRows > kMostCells) return false;
  const int left = std::max(boxLeft, area.left()), right = std::min(boxLeft + columns, area.right() + 1);
  const int top = std::max(boxTop, area.top()), bottom = std::min(boxTop + boxRows, area.bottom() + 1);
  if (right <= left || bottom <= top) return true;
  const int rows = bottom - top;
  // Two cells more per row: a side on the box's right side adds there.
  const int stride = columns + 2;
  // Kept per thread between polygons, every cell back at zero.
  thread_local std::vector<float> sums;
  thread_local std::vector<int> reached;
  if (sums.size() < std::size_t(stride) * std::size_t(rows)) sums.resize(std::size_t(stride) * std::size_t(rows));
  reached.resize(2 * std::size_t(rows));
  std::fill_n(reached.begin(), rows, stride);
  std::fill_n(reached.begin() + rows, rows, 0);
  const Cells cells{sums.data(), stride, reached.data(), reached.data() + rows};
  const int firstRow = top - boxTop, endRow = bottom - boxTop;
  for (int i = 0; i < count; ++i) {
    const QPointF& a = grid[std::size_t(i)];
    const QPointF& b = grid[std::size_t((i + 1) % count)];
    addSide(cells, firstRow, endRow, a.x() - boxLeft, a.y() - boxTop, b.x() - boxLeft, b.y() - boxTop);
  }

  const bool opaque = qAlpha(premultiplied) == 255;
  uchar* bits = const_cast<uchar*>(std::as_const(image).constBits());
  const qsizetype bytesPerLine = image.bytesPerLine();
  // Columns of the box inside the clip; the sum runs over the cells before
  // them too, so that what lies left of the clip still counts.
  const int shownFrom = left - boxLeft, shownTo = right - boxLeft;
  for (int y = 0; y < rows; ++y) {
    float* row = sums.data() + std::ptrdiff_t(y) * stride;
    const int from = cells.from[y], to = cells.to[y];
    if (from >= to) continue;
    quint32* pixels = reinterpret_cast<quint32*>(bits + (top + y) * bytesPerLine) + left;
    float coverage = 0;
    const int last = std::min(to, shownTo);
    int x = from;
    for (; x < shownFrom && x < last; ++x) {
      coverage += row[x];
      row[x] = 0;
    }
    for (; x < last; ++x) {
      coverage += row[x];
      row[x] = 0;
      const int level = levelOf(coverage);
      if (level == 0) continue;
      if (level == 255 && opaque) {
        pixels[x - shownFrom] = premultiplied;
        continue;
      }
      const quint32 colour = level == 255 ? premultiplied : byteMul(premultiplied, quint32(level));
      pixels[x - shownFrom] = colour + byteMul(pixels[x - shownFrom], qAlpha(~colour));
    }
    std::fill(row + std::max(last, from), row + to, 0.0f);
  }
  return true;
}

}  // namespace quillet
