#include <application/renderers/small_polygon_fill.h>

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// SSE2 is part of every x86-64 processor.
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#define QUILLET_SSE2 1
#include <emmintrin.h>
#else
#define QUILLET_SSE2 0
#endif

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

// Coverage is summed in fixed point, 2^16 to a pixel's area: sums of whole
// numbers come out the same in any order or grouping, so a pixel gets the
// same level whatever tile or clip it is painted through and however the
// compiler orders the sums, and the sweep may add four cells at once. The
// cells wrap as unsigned numbers do; a sum's true value stays inside the
// range of 32 bits while the winding stays under 2^15.
using Cell = std::uint32_t;
constexpr double kUnit = 1 << 16;
// A side per corner, and a winding of n takes 2n sides: no more than 2^14.
constexpr int kMostCorners = 1 << 15;

// The nearest whole number of units, ties to even.
inline Cell unitsOf(double area) {
#if QUILLET_SSE2
  return Cell(_mm_cvtsd_si32(_mm_set_sd(area * kUnit)));
#else
  return Cell(std::int32_t(std::lrint(area * kUnit)));
#endif
}

// The cells of the polygon's box, a row of `stride` per pixel row, and the
// columns of each row that sides reached: a sum along a row is zero before
// the first and after the last, so only those are swept. The clip's columns
// in the box are [shownFrom, shownTo).
struct Cells {
  Cell* area;
  int stride;
  int* from;
  int* to;
  int shownFrom, shownTo;
};

// Adds the part of a side within one row, from x to next across it, of the
// height d (signed by the side's direction), to that row's cells. A part
// wholly right of the clip changes no sum the clip shows, and one wholly
// left of it only the sums from the clip's first column on, by its whole
// height: whole numbers add up the same wherever they are added, so a tile
// that cuts a shape spreads only its own part of each row.
inline void addSpan(const Cells& cells, int y, double x, double next, double d) {
  const double lo = std::min(x, next), hi = std::max(x, next);
  const int loCell = floorOf(lo), hiCell = ceilOf(hi);
  int& reachedFrom = cells.from[y];
  int& reachedTo = cells.to[y];
  if (loCell >= cells.shownTo) {
    // Left out, the sum no longer comes back to zero after it: swept to
    // the clip's end.
    reachedTo = std::max(reachedTo, cells.shownTo);
    return;
  }
  Cell* row = cells.area + std::ptrdiff_t(y) * cells.stride;
  const Cell height = unitsOf(d);
  if (std::max(hiCell, loCell + 1) <= cells.shownFrom) {
    row[cells.shownFrom] += height;
    reachedFrom = std::min(reachedFrom, cells.shownFrom);
    reachedTo = std::max(reachedTo, cells.shownFrom + 1);
    return;
  }
  const double loFloor = loCell, hiCeil = hiCell;
  reachedFrom = std::min(reachedFrom, loCell);
  reachedTo = std::max(reachedTo, std::max(hiCell, loCell + 1) + 1);
  if (hiCell <= loCell + 1) {
    // Within one cell: the part right of the side's middle.
    const Cell right = unitsOf(d * (0.5 * (x + next) - loFloor));
    row[loCell] += height - right;
    row[loCell + 1] += right;
    return;
  }
  // Across cells: a triangle in the first and last, even steps between,
  // the one before the last what is left of the height.
  const double slope = 1 / (hi - lo);
  const double loPart = lo - loFloor;
  const double hiPart = hi - hiCeil + 1;
  const Cell firstArea = unitsOf(0.5 * d * slope * (1 - loPart) * (1 - loPart));
  const Cell lastArea = unitsOf(0.5 * d * slope * hiPart * hiPart);
  row[loCell] += firstArea;
  Cell rest = height - firstArea - lastArea;
  if (hiCell > loCell + 2) {
    const Cell second = unitsOf(d * slope * (1.5 - loPart)) - firstArea;
    const Cell step = unitsOf(d * slope);
    row[loCell + 1] += second;
    rest -= second;
    for (int c = loCell + 2; c < hiCell - 1; ++c) {
      row[c] += step;
      rest -= step;
    }
  }
  row[hiCell - 1] += rest;
  row[hiCell] += lastArea;
}

// Adds a side, in the pixels of the polygon's whole box, to the cells of the
// rows [first, end) of that box (those in the clip): in each row it crosses,
// its height there (signed by its direction) spread over the cells of that
// row by the part of each cell to the side's right, as differences that a
// sum along the row turns into each pixel's winding-weighted coverage.
// Where it enters and leaves a row is worked out from its ends alone, and
// the box is the whole polygon's, so a pixel gets the same sum whatever
// clip (a tile, a band) it is painted through. A row's parts add up to its
// height exactly (a whole number of units: corners lie on a 64th of a
// pixel), so past the side the sum is exact and a pixel beside the shape
// is exactly clear.
void addSide(const Cells& cells, int first, int end, double x0, double y0, double x1, double y1) {
  if (y0 == y1) return;
  double direction = 1;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    direction = -1;
  }
  const int top = floorOf(y0), bottom = ceilOf(y1);
  const int from = std::max(top, first), to = std::min(bottom, end);
  // Most sides of a small shape lie within a row, where their ends are the
  // span's and no slope is needed.
  const double dxdy = bottom == top + 1 ? 0 : (x1 - x0) / (y1 - y0);
  for (int y = from; y < to; ++y) {
    const double upper = std::max(double(y), y0), lower = std::min(y + 1.0, y1);
    const double x = upper == y0 ? x0 : x0 + (upper - y0) * dxdy;
    const double next = lower == y1 ? x1 : x0 + (lower - y0) * dxdy;
    addSpan(cells, y - first, x, next, (lower - upper) * direction);
  }
}

// The raster painter's level for a winding-weighted coverage in units
// (nonzero rule): its fixed point shifted down (a floor, so a negative one
// rounds away from zero), 256 levels, a full pixel 255. The slack, about a
// hundredth of a level, keeps a coverage a hair below a level's edge (the
// rounding of its parts) on that level.
constexpr int kLevelShift = 8;
constexpr std::int32_t kSlack = 3;
[[maybe_unused]] inline int levelOf(Cell coverage) {
  const std::int32_t level = (std::int32_t(coverage) + kSlack) >> kLevelShift;
  return std::min(level < 0 ? -level : level, 255);
}

// The colour composed onto a pixel at a level above zero.
struct Blend {
  QRgb premultiplied;
  bool opaque;
  void operator()(quint32& pixel, int level) const {
    if (level == 255 && opaque) {
      pixel = premultiplied;
      return;
    }
    const quint32 colour = level == 255 ? premultiplied : byteMul(premultiplied, quint32(level));
    pixel = colour + byteMul(pixel, qAlpha(~colour));
  }
#if QUILLET_SSE2
  // The same for four pixels at the levels in the low four bytes, a channel
  // to 16 bits: the products and their rounding are byteMul's, a level of
  // 255 gives the colour itself and one of 0 leaves the pixel as it was, so
  // every pixel comes out as one at a time gives it (onto premultiplied
  // pixels, whose sums stay within a byte).
  void four(quint32* pixels, __m128i levels) const {
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(int(premultiplied)), zero);
    const __m128i full = _mm_set1_epi16(255);
    // Each level over its pixel's four channels.
    __m128i each = _mm_unpacklo_epi8(levels, zero);
    each = _mm_unpacklo_epi16(each, each);
    auto times = [](__m128i x, __m128i a) {
      const __m128i t = _mm_mullo_epi16(x, a);
      return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)), 8);
    };
    auto over = [&](__m128i under, __m128i level) {
      const __m128i c = times(colour, level);
      const __m128i alpha =
          _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
      return _mm_add_epi16(c, times(under, _mm_sub_epi16(full, alpha)));
    };
    auto* at = reinterpret_cast<__m128i*>(pixels);
    const __m128i under = _mm_loadu_si128(at);
    const __m128i low = over(_mm_unpacklo_epi8(under, zero), _mm_unpacklo_epi32(each, each));
    const __m128i high = over(_mm_unpackhi_epi8(under, zero), _mm_unpackhi_epi32(each, each));
    _mm_storeu_si128(at, _mm_packus_epi16(low, high));
  }
#endif
};

// Sums the row's cells [from, to) into coverage, clearing them, and blends
// the pixels of the columns [shownFrom, last) (pixels[0] is shownFrom's).
// Up to three cells past `to` are read and cleared too: they are zero.
void sweepRow(Cell* row, int from, int to, int shownFrom, int last, quint32* pixels, const Blend& blend) {
#if QUILLET_SSE2
  // Four cells at a time: their running sums by two shifted adds, the
  // levels packed to bytes (the packs saturate, as the limit of 255 does),
  // four clear pixels passed over at once.
  const __m128i slack = _mm_set1_epi32(kSlack), zero = _mm_setzero_si128();
  __m128i carry = zero;
  for (int x = from; x < to; x += 4) {
    auto* at = reinterpret_cast<__m128i*>(row + x);
    __m128i sum = _mm_loadu_si128(at);
    _mm_storeu_si128(at, zero);
    sum = _mm_add_epi32(sum, _mm_slli_si128(sum, 4));
    sum = _mm_add_epi32(sum, _mm_slli_si128(sum, 8));
    sum = _mm_add_epi32(sum, carry);
    carry = _mm_shuffle_epi32(sum, _MM_SHUFFLE(3, 3, 3, 3));
    if (x + 4 <= shownFrom || x >= last) continue;
    __m128i level = _mm_srai_epi32(_mm_add_epi32(sum, slack), kLevelShift);
    const __m128i sign = _mm_srai_epi32(level, 31);
    level = _mm_sub_epi32(_mm_xor_si128(level, sign), sign);
    level = _mm_packs_epi32(level, level);
    level = _mm_packus_epi16(level, level);
    auto levels = quint32(_mm_cvtsi128_si32(level));
    if (levels == 0) continue;
    if (x >= shownFrom && x + 4 <= last) {
      blend.four(pixels + (x - shownFrom), level);
      continue;
    }
    for (int k = x; levels != 0; ++k, levels >>= 8)
      if ((levels & 0xff) != 0 && k >= shownFrom && k < last) blend(pixels[k - shownFrom], int(levels & 0xff));
  }
#else
  Cell coverage = 0;
  for (int x = from; x < to; ++x) {
    coverage += row[x];
    row[x] = 0;
    if (x < shownFrom || x >= last) continue;
    if (const int level = levelOf(coverage)) blend(pixels[x - shownFrom], level);
  }
#endif
}

}  // namespace

bool fillSmallPolygon(QImage& image, const QRect& clip, const QPointF* corners, int count, QRgb premultiplied) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied) return false;
  const QRect area = clip.intersected(image.rect());
  if (count < 3 || area.isEmpty()) return true;
  if (count > kMostCorners) return false;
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
  // Past the box's last column a row reaches two cells more (a side on its
  // right edge adds to the next, one whose end is worked out a hair beyond
  // the edge to the one after), and the sweep's groups of four read up to
  // three past the last reached.
  const int stride = columns + 5;
  // Kept per thread between polygons, every cell back at zero.
  thread_local std::vector<Cell> sums;
  thread_local std::vector<int> reached;
  if (sums.size() < std::size_t(stride) * std::size_t(rows)) sums.resize(std::size_t(stride) * std::size_t(rows));
  reached.resize(2 * std::size_t(rows));
  std::fill_n(reached.begin(), rows, stride);
  std::fill_n(reached.begin() + rows, rows, 0);
  // Columns of the box inside the clip; what lies left of it still counts.
  const int shownFrom = left - boxLeft, shownTo = right - boxLeft;
  const Cells cells{sums.data(), stride, reached.data(), reached.data() + rows, shownFrom, shownTo};
  const int firstRow = top - boxTop, endRow = bottom - boxTop;
  for (int i = 0; i < count; ++i) {
    const QPointF& a = grid[std::size_t(i)];
    const QPointF& b = grid[i + 1 == count ? 0 : std::size_t(i) + 1];
    addSide(cells, firstRow, endRow, a.x() - boxLeft, a.y() - boxTop, b.x() - boxLeft, b.y() - boxTop);
  }

  const Blend blend{premultiplied, qAlpha(premultiplied) == 255};
  uchar* bits = const_cast<uchar*>(std::as_const(image).constBits());
  const qsizetype bytesPerLine = image.bytesPerLine();
  for (int y = 0; y < rows; ++y) {
    const int from = cells.from[y], to = cells.to[y];
    if (from >= to) continue;
    quint32* pixels = reinterpret_cast<quint32*>(bits + (top + y) * bytesPerLine) + left;
    sweepRow(sums.data() + std::ptrdiff_t(y) * stride, from, to, shownFrom, std::min(to, shownTo), pixels, blend);
  }
  return true;
}

}  // namespace quillet
