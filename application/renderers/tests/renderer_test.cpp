/*
 * Tests what the renderers share, mostly with a texture element because its rectangle is easy to
 * follow: the class the factory picks, bounds and visibility, moving, scaling and flipping, and
 * the area an element belongs to. ProbeRenderer sits between transform() and the element's copy,
 * so a test can check both the arguments the base class worked out and the rectangle that results.
 * The last test covers free functions for polygon bounds and triangle corners.
 */
#include <application/renderers/backgrounds/image_background_renderer.h>
#include <application/renderers/backgrounds/svg_background_renderer.h>
#include <application/renderers/backgrounds/texture_background_renderer.h>
#include <application/renderers/elements/pen_renderer.h>
#include <application/renderers/elements/shape_renderer.h>
#include <application/renderers/elements/texture_renderer.h>
#include <application/renderers/shape_points.h>
#include <application/renderers/tests/render_test_support.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/models/page/document_page.h>

#include <QPainter>

#include <application/renderers/elements/markdown_renderer.h>
#include <application/renderers/elements/pdf_renderer.h>

#include <gtest/gtest.h>

#include <cmath>

namespace quillet {
namespace {

TextureElement texture(QPointF a, QPointF b, double rotation = 0, double shear = 0) {
  return TextureElement(
      {.rotation = rotation, .shear = shear, .id = QStringLiteral("t1"), .firstPosition = a, .secondPosition = b});
}

// Records what transform() hands to the element's copy.
struct TransformCall {
  QPointF position;
  double rotation, scaleX, scaleY, shear, strokeScale;
};

// Overrides the hook that transform() calls, notes the arguments and then lets TextureRenderer
// build the real copy. The record is mutable because the hook is const, and it holds the latest
// call, so it must be read before the next transform().
class ProbeRenderer : public TextureRenderer {
 public:
  using TextureRenderer::TextureRenderer;
  mutable std::optional<TransformCall> call;

 protected:
  std::shared_ptr<RendererBase> transformElement(QPointF position, double rotation, double scaleX, double scaleY,
                                                 double shear, double strokeScale) const override {
    call = TransformCall{position, rotation, scaleX, scaleY, shear, strokeScale};
    return TextureRenderer::transformElement(position, rotation, scaleX, scaleY, shear, strokeScale);
  }
};

TEST(RendererFactory, MapsElementsAndBackgroundsToTheirRenderers) {
  const auto pen = RendererBase::fromInstance(PadElement(PenElement()), QStringLiteral("layer-1"));
  EXPECT_NE(dynamic_cast<PenRenderer*>(pen.get()), nullptr);
  EXPECT_EQ(pen->layer(), "layer-1");
  const auto tex = RendererBase::fromInstance(PadElement(TextureElement()), QStringLiteral("layer-2"));
  EXPECT_NE(dynamic_cast<TextureRenderer*>(tex.get()), nullptr);
  EXPECT_EQ(tex->layer(), "layer-2");

  const auto paper = RendererBase::fromInstance(Background(TextureBackground({.texture = PatternTexture()})));
  EXPECT_NE(dynamic_cast<TextureBackgroundRenderer*>(paper.get()), nullptr);
  EXPECT_FALSE(paper->layer());
  EXPECT_NE(
      dynamic_cast<ImageBackgroundRenderer*>(
          RendererBase::fromInstance(Background(ImageBackground({.source = "a.png", .width = 1, .height = 1}))).get()),
      nullptr);
  EXPECT_NE(
      dynamic_cast<SvgBackgroundRenderer*>(
          RendererBase::fromInstance(Background(SvgBackground({.source = "a.svg", .width = 1, .height = 1}))).get()),
      nullptr);
  EXPECT_NE(dynamic_cast<ShapeRenderer*>(RendererBase::fromInstance(PadElement(ShapeElement()), "l").get()), nullptr);
  EXPECT_NE(dynamic_cast<PdfRenderer*>(
                RendererBase::fromInstance(PadElement(PdfElement({.source = "a.pdf", .width = 1, .height = 1}))).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<MarkdownRenderer*>(RendererBase::fromInstance(PadElement(MarkdownElement({.text = "# a"}))).get()),
            nullptr);
}

TEST(RendererBase, IdsAndVisibility) {
  const auto paper = RendererBase::fromInstance(Background(TextureBackground({.texture = PatternTexture()})));
  // Two calls in a row give different ids for this background, so its id can't serve as a lasting
  // key.
  EXPECT_NE(paper->id(), paper->id());
  EXPECT_TRUE(paper->isVisible(QRectF(0, 0, 1, 1)));  // no bounds: always visible
  ProbeRenderer element(texture(QPointF(0, 0), QPointF(10, 10)));
  EXPECT_EQ(element.id(), "t1");
  EXPECT_FALSE(element.isVisible(QRectF(10, 0, 5, 5)));  // touches the edge only
  EXPECT_TRUE(element.isVisible(QRectF(9, 0, 5, 5)));
}

TEST(RendererBase, RotatedBoundsAndCanvasTransform) {
  ProbeRenderer plain(texture(QPointF(0, 0), QPointF(10, 20)));
  EXPECT_EQ(plain.expandedRect(), QRectF(0, 0, 10, 20));
  QImage image = test_support::transparentImage(4, 4);
  QPainter painter(&image);
  // The result tells the caller whether there is a painter state to restore: none here, one for
  // the turned element below.
  EXPECT_FALSE(plain.transformCanvas(painter));

  ProbeRenderer turned(texture(QPointF(0, 0), QPointF(10, 20), 90));
  // A 10 by 20 rectangle turned by 90 degrees about (5, 10) covers 20 by 10: left is 5 - 10 = -5,
  // top is 10 - 5 = 5.
  const QRectF bounds = *turned.expandedRect();
  EXPECT_NEAR(bounds.left(), -5, 1e-9);
  EXPECT_NEAR(bounds.top(), 5, 1e-9);
  EXPECT_NEAR(bounds.width(), 20, 1e-9);
  EXPECT_TRUE(turned.transformCanvas(painter));
  // The canvas maps like transformPoint: the corner (0, 0) turns about the centre (5, 10).
  const QPointF mapped = painter.transform().map(QPointF(0, 0));
  const QPointF expected = turned.transformPoint(QPointF(0, 0));
  EXPECT_NEAR(mapped.x(), expected.x(), 1e-9);
  EXPECT_NEAR(mapped.y(), expected.y(), 1e-9);
  painter.restore();

  const QRectF r(0, 0, 10, 20);
  const QRectF sheared = RendererBase::expandedAabbFor(r, 0.3, 0.5);
  const QRectF back = RendererBase::inverseAabbFor(sheared, r.center(), 0.3, 0.5);
  // Going to the bounds and back can enlarge the rectangle, so containment is checked and not
  // equality; the inset of 0.01 absorbs rounding.
  EXPECT_TRUE(back.contains(r.adjusted(0.01, 0.01, -0.01, -0.01)));
}

TEST(RendererTransform, ZeroScaleIsTinyAndKeepsItsSign) {
  ProbeRenderer r(texture(QPointF(0, 0), QPointF(10, 10)));
  // A scale of exactly 0 would collapse the element, and no later scaling could bring its size
  // back. As -0.0 compares equal to 0, the sign has to come from the sign bit.
  ASSERT_TRUE(r.transform({.scaleX = 0}));
  EXPECT_DOUBLE_EQ(r.call->scaleX, 1e-9);
  ASSERT_TRUE(r.transform({.scaleX = -0.0}));
  EXPECT_DOUBLE_EQ(r.call->scaleX, -1e-9);
}

TEST(RendererTransform, RotationWrapsAround) {
  ProbeRenderer r(texture(QPointF(0, 0), QPointF(10, 10), 350));
  // The rotation is added to the element's own: 350 + 20 = 370, which wraps to 10.
  ASSERT_TRUE(r.transform({.rotation = 20}));
  EXPECT_NEAR(r.call->rotation, 10, 1e-9);
}

TEST(RendererTransform, FlipMirrorsAboutTheSelection) {
  ProbeRenderer r(texture(QPointF(0, 0), QPointF(10, 10)));
  // Mirroring in a selection from 0 to 30 maps x to 30 - x. The left edge goes from 0 to 30 and is
  // handed on as the position; with scaleX -1 the element reaches back from there to 20, and
  // rect() reports the edges in order again.
  const auto flipped = r.flip(Qt::Horizontal, QRectF(0, 0, 30, 10));
  ASSERT_TRUE(flipped);
  EXPECT_NEAR(r.call->position.x(), 30, 1e-9);
  EXPECT_NEAR(r.call->position.y(), 0, 1e-9);
  EXPECT_EQ(r.call->rotation, 0);
  EXPECT_EQ(r.call->scaleX, -1);
  EXPECT_EQ(r.call->scaleY, 1);
  EXPECT_EQ(flipped->rect(), QRectF(QPointF(20, 0), QPointF(30, 10)));
}

TEST(RendererTransform, CenterMoveAndStrokeScale) {
  ProbeRenderer r(texture(QPointF(0, 0), QPointF(10, 10)));
  const auto centred = r.transform({.center = QPointF(100, 100), .scaleX = 2});
  EXPECT_EQ(centred->rect()->center(), QPointF(100, 100));
  EXPECT_EQ(centred->rect()->size(), QSizeF(20, 10));

  const auto moved = r.transform({.position = QPointF(5, -5)});
  EXPECT_EQ(moved->rect(), QRectF(5, -5, 10, 10));

  // The stroke follows the geometric mean of the two factors, sqrt(2 * 8) = 4, and keeps its width
  // without the flag.
  r.transform({.scaleStrokeWidth = true, .scaleX = 2, .scaleY = 8});
  EXPECT_DOUBLE_EQ(r.call->strokeScale, 4);
  r.transform({.scaleX = 2, .scaleY = 8});
  EXPECT_DOUBLE_EQ(r.call->strokeScale, 1);
}

TEST(RendererTransform, ScaleKeepsRotatedBoundsCorner) {
  ProbeRenderer r(texture(QPointF(0, 0), QPointF(10, 20), 30));
  // Turned by 30 degrees, the bounds are about 18.66 wide and start at x = 5 - 9.33 = -4.33.
  // Doubling the sides from the unrotated corner (0, 0) would put that edge at 10 - 18.66 = -8.66,
  // because the rotation centre moves too; the transform has to make up for it.
  const QPointF before = r.expandedRect()->topLeft();
  const auto scaled = r.transform({.scaleX = 2, .scaleY = 2});
  ASSERT_TRUE(scaled);
  EXPECT_NEAR(scaled->rotation(), 30, 1e-9);
  EXPECT_NEAR(scaled->expandedRect()->left(), before.x(), 1e-9);
  EXPECT_NEAR(scaled->expandedRect()->top(), before.y(), 1e-9);
}

TEST(RendererArea, FirstOverlappingAreaInPageOrder) {
  test_support::ensureGuiApplication();
  auto area = [](QString name, double x, double w) {
    return Area({.name = std::move(name), .width = w, .height = 100, .position = QPointF(x, 0)});
  };
  // The element covers x from 0 to 10. "edge" starts at 10 and merely touches it; "first" and
  // "second" both overlap, so the list order decides, although "second" covers more of the
  // element.
  const DocumentPage page({.areas = List<Area>({area("edge", 10, 50), area("first", 5, 50), area("second", 0, 50)})});
  ProbeRenderer r(texture(QPointF(0, 0), QPointF(10, 10)));
  test_support::await(r.setup(NoteData(), nullptr, page));
  ASSERT_TRUE(r.area());
  EXPECT_EQ(r.area()->name(), "first");

  EXPECT_FALSE(r.onAreaUpdate(std::nullopt));
  EXPECT_EQ(r.area()->name(), "first");
  EXPECT_FALSE(r.onAreaUpdate(area("edge", 10, 50)));  // touching only
  EXPECT_EQ(r.area()->name(), "first");

  const DocumentPage touching({.areas = List<Area>({area("edge", 10, 50)})});
  // Setting up again replaces the area found before; without an overlap it is cleared.
  test_support::await(r.setup(NoteData(), nullptr, touching));
  EXPECT_FALSE(r.area());
}

TEST(RendererLibrary, PolygonRectAndTrianglePoints) {
  EXPECT_EQ(calculatePolygonRect({}), QRectF());
  const List<PolygonPoint> points({PolygonPoint(0, 0), PolygonPoint(10, 10, SimplePoint(-5, 2), SimplePoint(12, 20))});
  // The handles widen the bounds: -5 comes from one of them, 12 and 20 from the other.
  EXPECT_EQ(calculatePolygonRect(points), QRectF(QPointF(-5, 0), QPointF(12, 20)));

  const QRectF box(0, 0, 10, 20);
  const auto level =
      trianglePoints(box, ShapeElement({.firstPosition = QPointF(0, 5), .secondPosition = QPointF(10, 5)}));
  // Index 2 is the tip. Equal y values leave it at the top middle; with the first position below
  // the second, the triangle is turned over and the tip goes to y = 20.
  EXPECT_EQ(level[2], QPointF(5, 0));
  EXPECT_EQ(level[0], QPointF(0, 20));
  const auto upwards =
      trianglePoints(box, ShapeElement({.firstPosition = QPointF(0, 20), .secondPosition = QPointF(10, 0)}));
  EXPECT_EQ(upwards[2], QPointF(5, 20));
  EXPECT_EQ(upwards[1], QPointF(10, 0));
}

}  // namespace
}  // namespace quillet
