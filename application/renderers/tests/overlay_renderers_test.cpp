#include <application/handlers/handler_mixins.h>
#include <application/renderers/foregrounds/grid_renderer.h>
#include <application/renderers/foregrounds/ruler_renderer.h>
#include <application/renderers/foregrounds/user_cursor.h>
#include <application/renderers/tests/render_test_support.h>
#include <application/renderers/view_painter.h>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillet {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

CameraTransform cameraAt(double zoom, QPointF position = {}) {
  CameraTransform camera;
  camera.size = zoom;
  camera.position = position;
  return camera;
}

// The renderer painted as the foreground layer paints it: under the camera.
QImage paintOverlay(RendererBase& renderer, QSize size, const CameraTransform& camera, QColor ground = Qt::white) {
  test_support::ensureGuiApplication();
  QImage image(size, QImage::Format_ARGB32);
  image.fill(ground);
  QPainter painter(&image);
  camera.applyToCanvas(painter);
  // As the foreground painter paints it, under the renderer's own canvas transform.
  const std::shared_ptr<RendererBase> unowned(&renderer, [](RendererBase*) {});
  paintRenderers(painter, QSizeF(size), camera, nullptr, {unowned});
  painter.end();
  return image;
}

bool darkColumn(const QImage& image, int x, int y) {
  for (int dx : {-1, 0})
    if (x + dx >= 0 && qGray(image.pixel(x + dx, y)) < 128) return true;
  return false;
}

TEST(GridRendererTest, LinesStayApartOnScreenOrScaleWithThePage) {
  struct Case {
    double zoom;
    bool zoomDependent;
    int gap;  // on the screen
  };
  for (const Case& c : std::vector<Case>{{0.5, false, 20}, {1, false, 20}, {2, false, 20}, {2, true, 40},
                                         {0.5, true, 10}}) {
    GridRenderer grid(GridTool({.xSize = 20, .ySize = 20, .zoomDependent = c.zoomDependent}));
    // The grid without position dependence keeps to the screen: an odd pan changes nothing.
    const QImage image = paintOverlay(grid, QSize(200, 120), cameraAt(c.zoom, QPointF(13, 7)));
    const int row = c.gap / 2 + 1;  // between two horizontal lines
    for (int x = c.gap; x < 200; x += c.gap)
      EXPECT_TRUE(darkColumn(image, x, row)) << "zoom " << c.zoom << " x " << x;
    for (int x = c.gap / 2; x < 200; x += c.gap)
      EXPECT_FALSE(darkColumn(image, x, row)) << "zoom " << c.zoom << " between lines at " << x;
  }
}

TEST(GridRendererTest, AGridFixedToThePageMovesWithIt) {
  GridRenderer grid(GridTool({.xSize = 20, .ySize = 20, .positionDependent = true}));
  // Panned by 5 document units: the lines sit 5 pixels left of the screen's multiples.
  const QImage image = paintOverlay(grid, QSize(100, 60), cameraAt(1, QPointF(5, 0)));
  EXPECT_TRUE(darkColumn(image, 15, 11));
  EXPECT_FALSE(darkColumn(image, 20, 11));
}

TEST(GridLinesTest, TinySpacingsAreThinnedToTwoPixelsOnScreen) {
  struct Case {
    double spacing, zoom, span;
  };
  for (const Case& c : std::vector<Case>{{1e-9, 1, 2000}, {0.01, 10, 200}, {1, 0.1, 20000}, {1e-300, 1, 1000}}) {
    const auto lines = gridLines(0, c.spacing, 0, c.span, c.zoom);
    ASSERT_TRUE(lines) << c.spacing;
    EXPECT_GE(lines->step * c.zoom, kGridMinimumGap - 1e-9) << c.spacing;
    EXPECT_LE(lines->count, int(c.span * c.zoom / kGridMinimumGap) + 2) << c.spacing;
    // Still lines of the grid: a whole number of spacings from the origin.
    const double n = lines->step / c.spacing;
    EXPECT_NEAR(n, std::round(n), 1e-6 * n) << c.spacing;
  }
  const auto normal = gridLines(5, 20, 0, 100, 1);
  ASSERT_TRUE(normal);
  EXPECT_DOUBLE_EQ(normal->first, -15);
  EXPECT_DOUBLE_EQ(normal->step, 20);
  EXPECT_EQ(normal->count, 6);  // -15 ... 85
}

TEST(GridLinesTest, SpacingsThatAreNotFinitePositiveNumbersDrawNothing) {
  for (double spacing : {0.0, -20.0, kNan, inf, -inf})
    EXPECT_FALSE(gridLines(0, spacing, 0, 100, 1)) << spacing;
  EXPECT_FALSE(gridLines(kNan, 20, 0, 100, 1));
  EXPECT_FALSE(gridLines(0, 20, 0, inf, 1));
  // The painter gets no line at all from such a grid, and no stroke of no width.
  GridRenderer broken(GridTool({.xSize = kNan, .ySize = inf, .stroke = kNan}));
  const QImage image = paintOverlay(broken, QSize(50, 50), cameraAt(1));
  for (int y = 0; y < 50; y += 7)
    for (int x = 0; x < 50; x += 7) ASSERT_EQ(image.pixel(x, y), QColor(Qt::white).rgba());
}

TEST(GridSnapTest, AnAxisWhoseSpacingIsNotFiniteIsLeftAlone) {
  const CameraTransform camera = cameraAt(1);
  struct Case {
    double xSize;
    QPointF expected;
  };
  for (const Case& c : std::vector<Case>{{inf, QPointF(13, 20)}, {kNan, QPointF(13, 20)}, {-inf, QPointF(13, 20)},
                                         {10, QPointF(10, 20)}}) {
    const QPointF snapped = snapToGrid(GridTool({.xSize = c.xSize, .ySize = 20}), QPointF(13, 17), camera);
    EXPECT_EQ(snapped, c.expected) << c.xSize;
  }
  // Halfway snaps away from the origin, on both sides of it.
  EXPECT_EQ(snapToGrid(GridTool({.xSize = 10, .ySize = 10}), QPointF(15, -15), camera), QPointF(20, -20));
}

TEST(RulerColorTest, MarksStandOutFromTheBody) {
  EXPECT_EQ(resolveRulerForegroundColor(RulerTool(), Qt::white), QColor(Qt::black));
  EXPECT_EQ(resolveRulerForegroundColor(RulerTool(), Qt::black), QColor(Qt::white));
  EXPECT_EQ(resolveRulerForegroundColor(RulerTool({.foreground = SRGBColor(0xFFFF0000)}), Qt::white),
            QColor(Qt::red));
}

// Centres of the runs of light pixels along a row.
std::vector<double> lightRuns(const QImage& image, int y) {
  std::vector<double> centres;
  int start = -1;
  for (int x = 0; x <= image.width(); ++x) {
    const bool light = x < image.width() && qGray(image.pixel(x, y)) > 100;
    if (light && start < 0) start = x;
    if (!light && start >= 0) {
      centres.push_back((start + x - 1) / 2.0);
      start = -1;
    }
  }
  return centres;
}

TEST(RulerRendererTest, DrawnInViewPixelsWithTicksEveryFiftyPageUnits) {
  for (const double zoom : {0.5, 1.0, 2.0}) {
    RulerRenderer ruler(RulerTool({.color = SRGBColor(0xFF203060), .size = 40}), QPointF(0, 0), 0);
    // The camera is undone: the band sits across the middle of the view at any camera.
    const QImage image = paintOverlay(ruler, QSize(400, 200), cameraAt(zoom, QPointF(30, 10)), Qt::gray);
    EXPECT_EQ(QColor(image.pixel(100, 110)), QColor(0x20, 0x30, 0x60)) << zoom;
    EXPECT_EQ(QColor(image.pixel(100, 70)), QColor(Qt::gray)) << "above the band, zoom " << zoom;
    EXPECT_GT(qGray(image.pixel(200, 100)), 200) << "the centre dot, zoom " << zoom;
    // Ticks hang from the top edge (y 80) in the marks' colour.
    const std::vector<double> ticks = lightRuns(image, 82);
    ASSERT_GE(ticks.size(), 3u) << zoom;
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i] - ticks[i - 1], 50 / zoom, 1.01) << zoom;
  }
}

TEST(RulerRendererTest, ARulerMovedAndTurnedLeavesTheMiddle) {
  RulerRenderer ruler(RulerTool({.color = SRGBColor(0xFF203060), .size = 40}), QPointF(0, -60), 90);
  const QImage image = paintOverlay(ruler, QSize(400, 200), cameraAt(1), Qt::gray);
  // Turned upright about its centre (200, 40): a column through x = 200.
  EXPECT_EQ(QColor(image.pixel(100, 110)), QColor(Qt::gray));
  EXPECT_EQ(QColor(image.pixel(190, 150)), QColor(0x20, 0x30, 0x60));
}

// The screen pixels a paint changed from the white ground.
QRect paintedBounds(const QImage& image) {
  QRect bounds;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) bounds |= QRect(x, y, 1, 1);
  return bounds;
}

TEST(UserCursorTest, APeersPointerKeepsItsScreenSizeAtEveryZoomWithItsNameBeside) {
  const CollaboratorPointer pointer{.peerId = 7, .position = QPointF(10, 10)};
  UserCursor atOne(pointer);
  const QRect one = paintedBounds(paintOverlay(atOne, QSize(200, 100), cameraAt(1)));
  ASSERT_FALSE(one.isEmpty());
  // Centred on the point it marks.
  const int half = int(UserCursor::glyphSize / 2);
  EXPECT_GE(one.left(), 10 - half - 1);
  EXPECT_GE(one.top(), 10 - half - 1);
  EXPECT_LE(one.right(), 10 + half);
  EXPECT_NEAR(one.center().x(), 10, 2);
  EXPECT_NEAR(one.center().y(), 10, 2);
  // At zoom 2 the same document point lies at (20, 20) on the screen; the
  // glyph is as large as before.
  UserCursor atTwo(pointer);
  const QRect two = paintedBounds(paintOverlay(atTwo, QSize(200, 100), cameraAt(2)));
  EXPECT_NEAR(two.left(), one.left() + 10, 1);
  EXPECT_NEAR(two.width(), one.width(), 1);
  // The name goes on a tag to the right of the glyph.
  UserCursor named({.peerId = 7, .position = QPointF(10, 10), .name = "Ada"});
  const QRect withName = paintedBounds(paintOverlay(named, QSize(200, 100), cameraAt(1)));
  EXPECT_GT(withName.right(), one.right() + 15);
  // A pointer that is no number draws nothing.
  UserCursor lost({.peerId = 7, .position = QPointF(kNan, 0)});
  EXPECT_TRUE(paintedBounds(paintOverlay(lost, QSize(50, 50), cameraAt(1))).isEmpty());
}

}  // namespace
}  // namespace quillet
