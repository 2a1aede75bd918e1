#include <application/renderers/small_polygon_fill.h>

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillet {

namespace {

// The largest box, in pixels inside the clip, filled here. Larger shapes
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

// Adds a side lying inside the box (x in [0, columns], y in [0, rows]) to
// the cells: in each row it crosses, its height there (signed by its
// direction) spread over the cells of that row by the part of each cell
// to the side's right, as differences that a sum along the row turns into
// each pixel's winding-weighted coverage.
void addInsideSide(const Cells& cells, double x0, double y0, double x1, double y1) {
  if (y0 == y1) return;
  double direction = 1;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    direction = -1;
  }
  const double dxdy = (x1 - x0) / (y1 - y0);
  const int first = floorOf(y0), end = ceilOf(y1);
  double x = x0;
  for (int y = first; y < end; ++y) {
    float* row = cells.area + std::ptrdiff_t(y) * cells.stride;
    const double bottom = std::min(y + 1.0, y1);
    const double dy = bottom - std::max(double(y), y0);
    const double next = bottom == y1 ? x1 : x + dxdy * dy;
    const double d = dy * direction;
    const double lo = std::min(x, next), hi = std::max(x, next);
    const int loCell = floorOf(lo), hiCell = ceilOf(hi);
    const double loFloor = loCell, hiCeil = hiCell;
    cells.from[y] = std::min(cells.from[y], loCell);
    cells.to[y] = std::max(cells.to[y], std::max(hiCell, loCell + 1) + 1);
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
    x = next;
  }
}

// Adds a side given in the box's pixels, clipped to it: the parts above and
// below drop out, the parts left of it fold onto its left side (they cover
// the whole row after them), the parts right of it onto its right side.
void addSide(const Cells& cells, int columns, int rows, QPointF a, QPointF b) {
  double x0 = a.x(), y0 = a.y(), x1 = b.x(), y1 = b.y();
  if (y0 == y1 || (y0 <= 0 && y1 <= 0) || (y0 >= rows && y1 >= rows)) return;
  const double ax = x0, ay = y0, bx = x1, by = y1;
  auto xAt = [ax, ay, bx, by](double y) { return ax + (bx - ax) * ((y - ay) / (by - ay)); };
  if (y0 < 0 || y0 > rows) {
    y0 = std::clamp(y0, 0.0, double(rows));
    x0 = xAt(y0);
  }
  if (y1 < 0 || y1 > rows) {
    y1 = std::clamp(y1, 0.0, double(rows));
    x1 = xAt(y1);
  }
  // Where it crosses the box's left and right sides, in order along it.
  double cuts[2];
  int count = 0;
  for (const double side : {0.0, double(columns)})
    if ((x0 < side && side < x1) || (x1 < side && side < x0)) cuts[count++] = (side - x0) / (x1 - x0);
  if (count == 2 && cuts[0] > cuts[1]) std::swap(cuts[0], cuts[1]);
  auto clampX = [columns](double x) { return std::clamp(x, 0.0, double(columns)); };
  double fromX = x0, fromY = y0;
  for (int i = 0; i <= count; ++i) {
    const double t = i < count ? cuts[i] : 1;
    const double toX = i < count ? x0 + (x1 - x0) * t : x1, toY = i < count ? y0 + (y1 - y0) * t : y1;
    addInsideSide(cells, clampX(fromX), fromY, clampX(toX), toY);
    fromX = toX;
    fromY = toY;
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
  const int left = std::max(int(std::floor(minX)), area.left()), right = std::min(int(std::ceil(maxX)), area.right() + 1);
  const int top = std::max(int(std::floor(minY)), area.top()), bottom = std::min(int(std::ceil(maxY)), area.bottom() + 1);
  if (right <= left || bottom <= top) return true;
  const int columns = right - left, rows = bottom - top;
  if (columns > kMostColumns || columns * rows > kMostCells) return false;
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
  const QPointF origin(left, top);
  for (int i = 0; i < count; ++i)
    addSide(cells, columns, rows, grid[std::size_t(i)] - origin, grid[std::size_t((i + 1) % count)] - origin);

  const bool opaque = qAlpha(premultiplied) == 255;
  uchar* bits = const_cast<uchar*>(std::as_const(image).constBits());
  const qsizetype bytesPerLine = image.bytesPerLine();
  for (int y = 0; y < rows; ++y) {
    float* row = sums.data() + std::ptrdiff_t(y) * stride;
    const int from = cells.from[y], to = cells.to[y];
    if (from >= to) continue;
    auto* pixels = reinterpret_cast<quint32*>(bits + (top + y) * bytesPerLine) + left;
    float coverage = 0;
    const int last = std::min(to, columns);
    for (int x = from; x < last; ++x) {
      coverage += row[x];
      row[x] = 0;
      const int level = levelOf(coverage);
      if (level == 0) continue;
      if (level == 255 && opaque) {
        pixels[x] = premultiplied;
        continue;
      }
      const quint32 colour = level == 255 ? premultiplied : byteMul(premultiplied, quint32(level));
      pixels[x] = colour + byteMul(pixels[x], qAlpha(~colour));
    }
    std::fill(row + last, row + to, 0.0f);
  }
  return true;
}

}  // namespace quillet
