/*
 * Checks the view and foreground painters by the pixels they leave on a small transparent image.
 * The painting tests set a painter's public fields, paint once or twice and read back single
 * points. The camera keeps its default transform there, so page coordinates and image pixels agree
 * and the expected points follow from the rectangles and the frame width. The repaint checks need
 * no image: they copy a painter, change one field and ask whether the copy must be painted again.
 */
#include <application/renderers/elements/pen_renderer.h>
#include <application/renderers/elements/texture_renderer.h>
#include <application/renderers/tests/render_test_support.h>
#include <application/renderers/view_painter.h>

#include <QPainter>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// The two corners of r become the element's positions, and the default of no layer keeps the box
// out of the layer filter.
std::shared_ptr<RendererBase> box(QRectF r, std::uint32_t color, std::optional<QString> layer = {},
                                  QString id = "box") {
  // A box width and height of 0 give both line families a step of 0, which is never drawable, so
  // the texture is a flat fill of one colour.
  return std::make_shared<TextureRenderer>(
      TextureElement({.id = id,
                      .texture = PatternTexture({.boxWidth = 0, .boxHeight = 0, .boxColor = SRGBColor(color)}),
                      .firstPosition = r.topLeft(),
                      .secondPosition = r.bottomRight()}),
      layer);
}

QImage paintView(const ViewPainter& view, int w = 100, int h = 100) {
  QImage image = test_support::transparentImage(w, h);
  QPainter painter(&image);
  view.paint(painter, QSizeF(w, h));
  return image;
}

// Lists the renderers both as unbaked and as visible, as the painter reads only the visible list.
// The first assignment has to copy, since the second one moves the argument away.
std::shared_ptr<CameraViewport> liveViewport(CameraViewport::Renderers renderers) {
  auto viewport = std::make_shared<CameraViewport>();
  viewport->unbakedElements = renderers;
  viewport->visibleUnbakedElements = std::move(renderers);
  return viewport;
}

// The box covers 10 to 30 on both axes, so (20, 20) lies inside and (60, 60) outside. The second
// paint shows that white comes from the background switch alone, as the viewport has no
// backgrounds of its own.
TEST(ViewPainter, WithoutBackgroundOnlyElementsArePainted) {
  ViewPainter view;
  view.renderBackground = false;
  view.cameraViewport = liveViewport({box(QRectF(10, 10, 20, 20), 0xFFFF0000)});
  const QImage image = paintView(view);
  EXPECT_EQ(image.pixel(20, 20), 0xFFFF0000u);
  EXPECT_EQ(qAlpha(image.pixel(60, 60)), 0);
  view.renderBackground = true;
  EXPECT_EQ(paintView(view).pixel(60, 60), 0xFFFFFFFFu);
}

// Box a is dropped by its layer and c by its state, while b and d share c's layer and still paint,
// so a state acts on one id and not on its layer.
TEST(ViewPainter, InvisibleLayersAndHiddenRenderersAreSkipped) {
  auto viewport = liveViewport({box(QRectF(0, 0, 20, 20), 0xFFFF0000, "hidden-layer", "a"),
                                box(QRectF(30, 0, 20, 20), 0xFF00FF00, "shown", "b"),
                                box(QRectF(60, 0, 20, 20), 0xFF0000FF, "shown", "c"),
                                box(QRectF(0, 40, 20, 20), 0xFFFFFF00, "shown", "d")});
  viewport->rendererStates.insert("c", RendererState::hidden);
  ViewPainter view;
  view.renderBackground = false;
  view.cameraViewport = viewport;
  view.invisibleLayers = {"hidden-layer"};
  const QImage image = paintView(view);
  EXPECT_EQ(qAlpha(image.pixel(10, 10)), 0);
  EXPECT_EQ(image.pixel(40, 10), 0xFF00FF00u);
  EXPECT_EQ(qAlpha(image.pixel(70, 10)), 0);
  EXPECT_EQ(image.pixel(10, 50), 0xFFFFFF00u);
  // Some of them, as a tile paints: only those, and of those only the ones
  // the whole view paints.
  const auto& all = viewport->visibleUnbakedElements;
  // Leaves out b, which the whole view does paint, and keeps a and c, which must stay filtered.
  // Only d is left to show. The raw pointers stay valid because viewport owns the boxes.
  view.someRenderers = std::make_shared<const std::vector<RendererBase*>>(
      std::vector<RendererBase*>{all[0].get(), all[2].get(), all[3].get()});
  const QImage some = paintView(view);
  EXPECT_EQ(qAlpha(some.pixel(10, 10)), 0);
  EXPECT_EQ(qAlpha(some.pixel(40, 10)), 0);
  EXPECT_EQ(qAlpha(some.pixel(70, 10)), 0);
  EXPECT_EQ(some.pixel(10, 50), 0xFFFFFF00u);
}

// At zoom 1 a frame is a band 5 wide just outside its area. The current area spans 20 to 60, so
// its left band covers 15 to 20 and holds x = 18. The touching area ends at 90, which puts its
// right band at 90 to 95 and x = 92 in it.
TEST(ViewPainter, AreaFramesAndClip) {
  auto area = [](QString name, QRectF r) {
    return Area({.name = std::move(name), .width = r.width(), .height = r.height(), .position = r.topLeft()});
  };
  const Area current = area("current", QRectF(20, 20, 40, 40));
  ViewPainter view;
  view.renderBackground = false;
  view.page =
      DocumentPage({.areas = List<Area>(
                        {current, area("touching", QRectF(60, 20, 30, 30)), area("overlapping", QRectF(50, 50, 30, 30)),
                         area("apart", QRectF(10, 70, 5, 5)), area("away", QRectF(500, 500, 10, 10))})});
  view.currentArea = current;
  // Covers the whole image, so a transparent pixel outside the area proves the clip, and the grey
  // and green pixels prove that the frames are not painted over.
  view.cameraViewport = liveViewport({box(QRectF(0, 0, 100, 100), 0xFF000000)});
  const QImage image = paintView(view);
  EXPECT_EQ(image.pixel(18, 40), 0xFF4CAF50u);  // current frame: green without a colour scheme
  EXPECT_EQ(image.pixel(40, 40), 0xFF000000u);  // the element, clipped to the area
  EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
  EXPECT_EQ(image.pixel(92, 35), 0xFF9E9E9Eu);  // touching only along an edge: framed grey
  EXPECT_EQ(image.pixel(7, 72), 0xFF9E9E9Eu);   // apart from the current area
  EXPECT_EQ(qAlpha(image.pixel(82, 65)), 0);    // overlapping the current area: no frame
}

TEST(ViewPainter, BakedPictureIsDrawnIntoItsRectangle) {
  auto viewport = std::make_shared<CameraViewport>();
  viewport->width = 50;
  viewport->height = 50;
  viewport->x = 50;
  // Never painted, as it is not in the visible unbaked list. It only makes the baked list
  // non-empty, without which the painter would leave the picture out.
  viewport->bakedElements = {box(QRectF(), 0)};
  QImage baked(50, 50, QImage::Format_ARGB32_Premultiplied);
  baked.fill(Qt::blue);
  viewport->image = std::make_shared<QImage>(baked);
  ViewPainter view;
  view.renderBackground = false;
  view.cameraViewport = viewport;
  const QImage image = paintView(view);
  EXPECT_EQ(image.pixel(75, 25), 0xFF0000FFu);
  EXPECT_EQ(qAlpha(image.pixel(25, 25)), 0);
}

// Three strokes 20 wide at y = 45, 50 and 55 all cover (50, 50) with alpha 0x80. Painted one over
// the other they reach about 0xDF, as 1 - 0.498 * 0.498 * 0.498 is about 0.88. With a shared
// combine id the alpha stays near 0x80.
TEST(ViewPainter, CombinedStrokesDoNotDarkenEachOther) {
  test_support::ensureGuiApplication();
  auto pen = [](double y, std::optional<QString> combine) {
    return std::make_shared<PenRenderer>(PenElement(
        {.zoom = 1.0,
         .combineId = combine,
         .points = List<PathPoint>({PathPoint(10, y), PathPoint(50, y), PathPoint(90, y)}),
         .property = PenProperty({.strokeWidth = 20, .paint = SolidElementPaint({.color = SRGBColor(0x800000FF)})})}));
  };
  auto overlapAlpha = [&](std::optional<QString> combine) {
    std::vector<std::shared_ptr<PenRenderer>> strokes = {pen(45, combine), pen(50, combine), pen(55, combine)};
    std::vector<std::shared_ptr<RendererBase>> renderers;
    for (auto& s : strokes) {
      test_support::await(s->setup(NoteData(), nullptr, DocumentPage()));
      renderers.push_back(s);
    }
    // Puts another renderer between the first and second stroke, so the group must be gathered
    // across a gap. The box lies in the corner, away from the pixel that is read.
    renderers.insert(renderers.begin() + 1, box(QRectF(0, 0, 5, 5), 0xFFFF0000));
    ViewPainter view;
    view.renderBackground = false;
    view.cameraViewport = liveViewport(CameraViewport::Renderers(std::move(renderers)));
    return qAlpha(paintView(view).pixel(50, 50));
  };
  EXPECT_NEAR(overlapAlpha(QStringLiteral("pen-1")), 0x80, 2);
  EXPECT_GT(overlapAlpha(std::nullopt), 0xD0);
}

// Equal values set anew are no change, but the shared pointers count by identity: a fresh empty
// viewport, or an empty list in place of null, asks for a repaint.
TEST(ViewPainter, RepaintsOnlyForRealChanges) {
  ViewPainter a;
  a.invisibleLayers = {"x"};
  ViewPainter b = a;
  b.transform = CameraTransform();
  b.invisibleLayers = QSet<QString>{"x"};
  EXPECT_FALSE(b.shouldRepaint(a));
  b.transform.size = 2;
  EXPECT_TRUE(b.shouldRepaint(a));
  ViewPainter c = a;
  c.cameraViewport = std::make_shared<CameraViewport>();
  EXPECT_TRUE(c.shouldRepaint(a));
  ViewPainter d = a;
  d.someRenderers = std::make_shared<const std::vector<RendererBase*>>();
  EXPECT_TRUE(d.shouldRepaint(a));
}

TEST(ForegroundPainter, SelectionFrameSkipsTheNavigator) {
  ForegroundPainter foreground;
  ColorScheme magenta;
  magenta.primary = QColor(0xFF, 0, 0xFF);
  foreground.colorScheme = magenta;
  foreground.selection = QRectF(5, 20, 40, 40);
  auto paintForeground = [&] {
    QImage image = test_support::transparentImage(200, 100);
    QPainter painter(&image);
    foreground.paint(painter, QSizeF(200, 100));
    return image;
  };
  // The frame's line is 5 wide and centred on the selection's left edge at x = 5, so this pixel is
  // in it. The navigator on the right leaves 0 to 128 usable, which holds the whole selection.
  EXPECT_EQ(paintForeground().pixel(5, 40), 0xFFFF00FFu);
  foreground.navigatorPosition = ForegroundPainter::NavigatorPosition::left;
  const QImage hidden = paintForeground();
  // With the navigator on the left only 72 to 200 is usable. The selection ends at 45, so nothing
  // is left to frame, not even a line along the navigator's edge.
  for (int x = 0; x < 200; ++x) EXPECT_EQ(qAlpha(hidden.pixel(x, 40)), 0) << x;

  ForegroundPainter same = foreground;
  EXPECT_FALSE(same.shouldRepaint(foreground));
  same.renderers = std::make_shared<std::vector<std::shared_ptr<RendererBase>>>();
  EXPECT_TRUE(same.shouldRepaint(foreground));
}

}  // namespace
}  // namespace quillet
