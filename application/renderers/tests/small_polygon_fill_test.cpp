#include <application/renderers/small_polygon_fill.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quillet {
namespace {

constexpr int kWidth = 40, kHeight = 30;
// Rows and columns around the image that no fill may touch.
constexpr int kGuard = 8;
constexpr QRgb kGuardValue = 0x5a5a5a5a;

// An image inside a larger buffer, its border a known value.
struct GuardedImage {
  std::vector<QRgb> buffer =
      std::vector<QRgb>(std::size_t((kWidth + 2 * kGuard) * (kHeight + 2 * kGuard)), kGuardValue);
  QImage image{reinterpret_cast<uchar*>(buffer.data() + kGuard * (kWidth + 2 * kGuard) + kGuard), kWidth, kHeight,
               (kWidth + 2 * kGuard) * 4, QImage::Format_ARGB32_Premultiplied};

  bool guardIntact() const {
    const int stride = kWidth + 2 * kGuard;
    for (int y = 0; y < kHeight + 2 * kGuard; ++y)
      for (int x = 0; x < stride; ++x) {
        const bool inside = x >= kGuard && x < kGuard + kWidth && y >= kGuard && y < kGuard + kHeight;
        if (!inside && buffer[std::size_t(y * stride + x)] != kGuardValue) return false;
      }
    return true;
  }
};

// A background to blend over: half-transparent stripes.
void paintBackground(QImage& image) {
  image.fill(Qt::transparent);
  QPainter painter(&image);
  for (int x = 0; x < kWidth; x += 6) painter.fillRect(x, 0, 3, kHeight, QColor(30, 120, 200, 128));
}

QImage qtFill(const std::vector<QPointF>& polygon, const QColor& colour) {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  paintBackground(image);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawPolygon(polygon.data(), int(polygon.size()), Qt::WindingFill);
  return image;
}

struct Difference {
  int pixels = 0;
  int largest = 0;
};

Difference differenceOf(const QImage& a, const QImage& b) {
  Difference d;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (p == q) continue;
      ++d.pixels;
      for (int shift = 0; shift < 32; shift += 8)
        d.largest = std::max(d.largest, std::abs(int(p >> shift & 0xff) - int(q >> shift & 0xff)));
    }
  return d;
}

// A ribbon along a wave, as a pen stroke's outline is: `sides` steps along
// 50 pixels each way, `width` across.
std::vector<QPointF> ribbon(QPointF start, double phase, double width, int sides) {
  std::vector<QPointF> corners;
  for (int i = 0; i <= sides; ++i) {
    const double t = double(i) / sides;
    corners.emplace_back(start.x() + 50 * t, start.y() + 8 * std::sin(phase + 9 * t) - width / 2);
  }
  for (int i = sides; i >= 0; --i) {
    const double t = double(i) / sides;
    corners.emplace_back(start.x() + 50 * t, start.y() + 8 * std::sin(phase + 9 * t) + width / 2);
  }
  return corners;
}

struct FillCase {
  const char* name;
  std::vector<QPointF> polygon;
  QColor colour = QColor(20, 20, 20);
};

TEST(SmallPolygonFillTest, FillsAsQPainterDoesWithinALevelOrTwo) {
  const std::vector<FillCase> cases = {
      {"a stroke-like shape inside", {{3.3, 4.1}, {30.7, 6.2}, {31.4, 9.9}, {18.2, 12.6}, {2.9, 8.8}}},
      {"across the left side", {{-6.4, 3.2}, {12.5, 5.1}, {11.2, 14.7}, {-9.1, 12.3}}},
      {"across the right side", {{30.3, 2.2}, {52.5, 9.1}, {47.2, 18.7}, {28.1, 13.3}}},
      {"across the top", {{5.5, -7.3}, {22.5, -3.1}, {20.2, 8.7}, {7.1, 6.3}}},
      {"across the bottom", {{5.5, 22.3}, {22.5, 26.1}, {20.2, 41.7}, {7.1, 36.3}}},
      {"over every side", {{-10.2, -10.7}, {55.1, -8.3}, {49.9, 45.2}, {-12.4, 40.6}}},
      {"a figure of eight", {{4.2, 4.4}, {24.6, 20.3}, {24.8, 4.1}, {4.1, 20.7}}},
      {"a reversed loop", {{2.9, 8.8}, {18.2, 12.6}, {31.4, 9.9}, {30.7, 6.2}, {3.3, 4.1}}},
      {"a loop wound twice",
       {{5.2, 5.1}, {25.3, 5.6}, {25.1, 22.4}, {5.6, 22.2}, {7.3, 7.4}, {23.1, 7.2}, {23.4, 20.1}, {7.2, 20.3}}},
      {"a sliver thinner than a pixel", {{2.1, 10.1}, {36.7, 14.2}, {36.7, 14.45}, {2.1, 10.3}}},
      {"corners on pixel edges", {{4, 4}, {20, 4}, {20, 12}, {12, 20}, {4, 12}}},
      {"a small triangle in one pixel", {{10.2, 10.1}, {10.9, 10.3}, {10.4, 10.8}}},
      {"half-transparent", {{3.3, 4.1}, {30.7, 6.2}, {31.4, 19.9}, {2.9, 18.8}}, QColor(200, 40, 90, 100)},
      {"a stroke's end cap turning one and a half times",
       {{5, 10}, {20, 9}, {24, 11}, {22, 15}, {18, 13}, {21, 8}, {25, 12}, {20, 14}, {5, 13}}},
      // Where a side crosses into the next row is worked out a hair past
      // its end, one cell beyond the box: the sums must not run into the
      // next row's cells.
      {"a stroke's outline reaching past the image", ribbon({10.0027, 15.1732}, 0.2453, 1.2437, 20),
       QColor(166, 59, 167)},
      {"a thin stroke's outline", ribbon({-3.71, 11.06}, 2.1, 0.31, 33)},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedImage ours;
    paintBackground(ours.image);
    ASSERT_TRUE(fillSmallPolygon(ours.image, ours.image.rect(), c.polygon.data(), int(c.polygon.size()),
                                 c.colour.rgba64().premultiplied().toArgb32()));
    EXPECT_TRUE(ours.guardIntact());
    const QImage theirs = qtFill(c.polygon, c.colour);
    const Difference d = differenceOf(ours.image, theirs);
    // QPainter splits sides at cell edges in whole 256ths of a pixel: its
    // levels stray from the exact coverage by about one.
    EXPECT_LE(d.largest, 2) << d.pixels << " pixels differ";
  }
}

TEST(SmallPolygonFillTest, LeavesWhatItCannotFillToQPainterAndNothingOutsideTouched) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<QPointF> polygon;
    bool filled;  // whether it is done here (possibly as nothing)
  };
  const std::vector<Case> cases = {
      {"no corners", {}, true},
      {"two corners", {{1, 1}, {20, 20}}, true},
      {"wholly outside", {{-30, -30}, {-5, -30}, {-5, -5}}, true},
      {"wholly below", {{3, 31}, {30, 31}, {20, 60}}, true},
      {"a corner not a number", {{3, 3}, {nan, 10}, {20, 20}}, false},
      {"an infinite corner", {{3, 3}, {inf, 10}, {20, 20}}, false},
      {"a corner far off", {{3, 3}, {1e30, 10}, {20, 20}}, false},
      {"far off across the image", {{-1e9, 5}, {1e9, 6}, {1e9, 9}, {-1e9, 10}}, false},
      {"a flat line", {{3, 5}, {30, 5}, {12, 5}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedImage image;
    paintBackground(image.image);
    const QImage before = image.image.copy();
    EXPECT_EQ(fillSmallPolygon(image.image, image.image.rect(), c.polygon.data(), int(c.polygon.size()), 0xff000000),
              c.filled);
    EXPECT_TRUE(image.guardIntact());
    EXPECT_EQ(differenceOf(image.image, before).pixels, 0);
  }
  // A box larger than the fill takes.
  QImage large(1200, 900, QImage::Format_ARGB32_Premultiplied);
  large.fill(Qt::transparent);
  const std::vector<QPointF> wide = {{10, 10}, {1100, 20}, {1000, 800}};
  EXPECT_FALSE(fillSmallPolygon(large, large.rect(), wide.data(), int(wide.size()), 0xff000000));
  QImage other(kWidth, kHeight, QImage::Format_RGB32);
  EXPECT_FALSE(fillSmallPolygon(other, other.rect(), wide.data(), int(wide.size()), 0xff000000));
}

TEST(SmallPolygonFillTest, ClipsToTheGivenRectangle) {
  // A clip of the image's upper left: what it fills there is what it
  // fills with the whole image, and nothing beyond the clip changes.
  const std::vector<QPointF> polygon = {{-3.3, 2.1}, {33.7, 6.2}, {31.4, 27.9}, {2.9, 24.8}};
  GuardedImage whole, clipped;
  paintBackground(whole.image);
  paintBackground(clipped.image);
  const QRect clip(5, 4, 17, 13);
  ASSERT_TRUE(fillSmallPolygon(whole.image, whole.image.rect(), polygon.data(), int(polygon.size()), 0xff102030));
  ASSERT_TRUE(fillSmallPolygon(clipped.image, clip, polygon.data(), int(polygon.size()), 0xff102030));
  QImage background(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  paintBackground(background);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      ASSERT_EQ(clipped.image.pixel(x, y), clip.contains(x, y) ? whole.image.pixel(x, y) : background.pixel(x, y))
          << x << "," << y;
}

TEST(SmallPolygonFillTest, TilesPutTogetherAreTheWholeImage) {
  // The editor paints a page in tiles, each an image of its own with the
  // corners moved by its origin: the tiles put together must be the image
  // painted whole, to the bit, wherever their edges cut a shape.
  std::vector<QPointF> wave, star;
  for (int i = 0; i <= 30; ++i) wave.emplace_back(1.3 + i * 1.21, 9.7 + 6.1 * std::sin(i * 0.43));
  for (int i = 30; i >= 0; --i) wave.emplace_back(1.3 + i * 1.21, 12.9 + 6.1 * std::sin(i * 0.43) + 0.05 * i);
  for (int i = 0; i < 14; ++i) {
    const double angle = i * 0.4487989505, radius = i % 2 ? 5.3 : 14.2;
    star.emplace_back(20.4 + radius * std::cos(angle), 15.2 + radius * std::sin(angle));
  }
  for (const auto* polygon : {&wave, &star}) {
    QImage whole(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    paintBackground(whole);
    QImage tiled = whole.copy();
    ASSERT_TRUE(fillSmallPolygon(whole, whole.rect(), polygon->data(), int(polygon->size()), 0xff203040));
    for (const int left : {0, 13, 27})
      for (const int top : {0, 11, 19}) {
        const QRect at(left, top, (left == 27 ? kWidth : left == 13 ? 27 : 13) - left,
                       (top == 19 ? kHeight : top == 11 ? 19 : 11) - top);
        QImage tile = tiled.copy(at);
        std::vector<QPointF> moved;
        for (const QPointF& p : *polygon) moved.push_back(p - QPointF(at.topLeft()));
        ASSERT_TRUE(fillSmallPolygon(tile, tile.rect(), moved.data(), int(moved.size()), 0xff203040));
        QPainter painter(&tiled);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(at.topLeft(), tile);
      }
    EXPECT_EQ(differenceOf(whole, tiled).pixels, 0) << (polygon == &wave ? "wave" : "star");
  }
}

}  // namespace
}  // namespace quillet
