#include <application/renderers/banded_view_painter.h>
#include <application/renderers/elements/pen_renderer.h>
#include <application/renderers/tests/render_test_support.h>
#include <application/renderers/view_painter.h>

#include <QPainter>
#include <QRandomGenerator>
#include <QRegion>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace quillet {
namespace {

std::shared_ptr<RendererBase> scribble(QRandomGenerator& random, double x, double y, std::uint32_t color) {
  std::vector<PathPoint> points;
  const double phase = random.generateDouble() * 6.28;
  for (int i = 0; i < 24; ++i) {
    const double t = i / 23.0;
    points.emplace_back(x + 90 * t, y + 30 * std::sin(phase + 7 * t), 0.2 + 0.7 * t);
  }
  auto renderer = std::make_shared<PenRenderer>(
      PenElement({.zoom = 1.0,
                  .points = List<PathPoint>(std::move(points)),
                  .property = PenProperty({.strokeWidth = 3, .paint = SolidElementPaint({.color = SRGBColor(color)})})}));
  test_support::await(renderer->setup(NoteData(), nullptr, DocumentPage()));
  return renderer;
}

QImage painted(const ViewPainter& view, QSizeF size, double ratio, bool banded, const QImage* under) {
  QImage image = test_support::transparentImage(int(size.width() * ratio), int(size.height() * ratio));
  if (banded) {
    paintViewInto(image, ratio, view, size, under);
  } else {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (under) painter.drawImage(QPointF(0, 0), *under);
    painter.scale(ratio, ratio);
    view.paint(painter, size);
  }
  return image;
}

// Strokes across band edges, at a zoom and a pixel ratio that do not divide
// the rows evenly, over an old image: the bands paint what one painter does.
TEST(BandedViewPainter, PaintsTheSamePixelsAsOnePainter) {
  test_support::ensureGuiApplication();
  QRandomGenerator random(3);
  std::vector<std::shared_ptr<RendererBase>> renderers;
  for (int k = 0; k < 600; ++k)
    renderers.push_back(scribble(random, random.bounded(500), random.bounded(400), 0xFF000000u | random.generate()));
  auto viewport = std::make_shared<CameraViewport>();
  viewport->unbakedElements = CameraViewport::Renderers(renderers);
  viewport->visibleUnbakedElements = viewport->unbakedElements;
  ViewPainter view;
  view.renderBackground = false;
  view.renderBakedImage = false;
  view.cameraViewport = viewport;
  view.transform.position = QPointF(-13.3, 7.7);
  view.transform.size = 1.3;
  const QSizeF size(517, 433);
  QImage under = test_support::transparentImage(int(517 * 1.5), int(433 * 1.5));
  under.fill(QColor(0, 128, 0, 60));
  for (const QImage* old : std::vector<const QImage*>{nullptr, &under}) {
    const QImage one = painted(view, size, 1.5, false, old);
    const QImage bands = painted(view, size, 1.5, true, old);
    EXPECT_EQ(one, bands) << (old ? "over an old image" : "on a clear image");
  }
  // A one-off render keeps no stroke's paths, in bands or in one piece, and
  // paints the same pixels; strokes that kept theirs from before use them.
  ViewPainter once = view;
  once.keepPaths = false;
  for (const QImage* old : std::vector<const QImage*>{nullptr, &under}) {
    const QImage one = painted(view, size, 1.5, false, old);
    EXPECT_EQ(painted(once, size, 1.5, true, old), one) << "with every stroke's paths kept before";
    for (const bool banded : {true, false}) {
      for (const auto& r : renderers) r->onHidden();
      EXPECT_EQ(painted(once, size, 1.5, banded, old), one) << banded;
      EXPECT_TRUE(std::none_of(renderers.begin(), renderers.end(), [](const auto& r) {
        return static_cast<const PenRenderer&>(*r).hasCachedPaths();
      })) << banded;
    }
  }
  // Tiles of their own, put together, and across their edges too; in a
  // turned view each tile reaches a slanted part of the page.
  for (const double rotation : {0.0, 0.4}) {
    for (const auto& r : renderers) r->onHidden();
    ViewPainter turned = view;
    turned.transform.rotation = rotation;
    const QImage one = painted(turned, size, 1.5, false, nullptr);
    for (const auto& r : renderers) r->onHidden();
    QImage tiled = test_support::transparentImage(one.width(), one.height());
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    paintViewTiles(turned, 1.5, size, tilesNearestFirst(tiled.size(), QRect(100, 100, 200, 200), QSize(97, 97)),
                   [&](const QRect& at, QImage tile) {
                     std::lock_guard lock(mutex);
                     QPainter painter(&tiled);
                     painter.setCompositionMode(QPainter::CompositionMode_Source);
                     painter.drawImage(at.topLeft(), tile);
                   },
                   cancelled);
    EXPECT_EQ(one, tiled) << rotation;
  }
}

TEST(BandedViewPainter, TilesInViewComeFirstNearestItsCentre) {
  struct Case {
    QSize pixels;
    QRect first;
    QSize tile;
    std::size_t halved;
    std::vector<QRect> start;  // the order's beginning
    std::size_t count;
  };
  const std::vector<Case> cases = {
      // Cut at the edges: 250 = 100 + 100 + 50.
      {QSize(250, 100), QRect(0, 0, 250, 100), QSize(100, 100), 0, {QRect(100, 0, 100, 100), QRect(0, 0, 100, 100)}, 3},
      // The view in the bottom right corner of a larger image.
      {QSize(400, 400), QRect(300, 300, 100, 100), QSize(100, 100), 0,
       {QRect(300, 300, 100, 100), QRect(300, 200, 100, 100)}, 16},
      // A view that meets two tiles: both before any other, however near.
      {QSize(300, 100), QRect(90, 0, 20, 100), QSize(100, 100), 0, {QRect(0, 0, 100, 100), QRect(100, 0, 100, 100)}, 3},
      {QSize(0, 100), QRect(), QSize(100, 100), 0, {}, 0},
      // Wide tiles, the first two cut in two, the half nearer the view's
      // centre first; the rest whole, the one cut at the edge too.
      {QSize(500, 200), QRect(0, 0, 500, 200), QSize(200, 100), 2,
       {QRect(200, 0, 100, 100), QRect(300, 0, 100, 100), QRect(200, 100, 100, 100), QRect(300, 100, 100, 100),
        QRect(0, 0, 200, 100), QRect(0, 100, 200, 100)},
       8},
      // More to cut than there are tiles, and a tile one pixel wide stays whole.
      {QSize(201, 100), QRect(0, 0, 201, 100), QSize(200, 100), 5,
       {QRect(100, 0, 100, 100), QRect(0, 0, 100, 100), QRect(200, 0, 1, 100)}, 3},
  };
  for (const Case& c : cases) {
    const auto tiles = tilesNearestFirst(c.pixels, c.first, c.tile, c.halved);
    ASSERT_EQ(tiles.size(), c.count) << c.pixels.width() << "x" << c.pixels.height();
    for (std::size_t i = 0; i < c.start.size(); ++i) EXPECT_EQ(tiles[i], c.start[i]) << i;
    QRegion covered;
    int area = 0;
    for (const QRect& t : tiles) {
      covered += t;
      area += t.width() * t.height();
    }
    EXPECT_EQ(covered, c.pixels.isEmpty() ? QRegion() : QRegion(QRect(QPoint(), c.pixels)));
    // No pixel in two tiles.
    EXPECT_EQ(area, c.pixels.width() * c.pixels.height());
  }
}

}  // namespace
}  // namespace quillet
