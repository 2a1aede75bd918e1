/*
 * Checks how a paint description becomes a Qt brush: solid colours, gradients fitted to a
 * reference rectangle, and tiled, tinted images. Building is synchronous and uses only what the
 * renderer already holds, so an image paint needs an awaited setup first; without one it comes out
 * as its plain tint. The counting asset service shows when a setup asks for the image again.
 */
#include <application/renderers/element_paint_renderer.h>
#include <application/renderers/tests/render_test_support.h>
#include <quillet_api/helpers/data_uri.h>
#include <quillet_api/models/paint/element_paint.h>

#include <QBuffer>
#include <QLinearGradient>
#include <QRadialGradient>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// A 2×2 PNG data URI: red, green / blue, white.
QString checkerSource() {
  QImage image(2, 2, QImage::Format_ARGB32);
  image.setPixel(0, 0, 0xFFFF0000);
  image.setPixel(1, 0, 0xFF00FF00);
  image.setPixel(0, 1, 0xFF0000FF);
  image.setPixel(1, 1, 0xFFFFFFFF);
  QByteArray png;
  // The buffer writes straight into png, and saving opens it for writing, so no explicit open is
  // needed.
  QBuffer buffer(&png);
  image.save(&buffer, "PNG");
  return makeBase64DataUri(png, "image/png");
}

TEST(ElementPaintRenderer, SolidPaintAndBlur) {
  ElementPaintRenderer renderer;
  const Paint plain = renderer.build(SolidElementPaint({.color = SRGBColor(0x80112233)}), QRectF(0, 0, 1, 1));
  // fromRgba keeps the alpha of 0x80; the QColor constructor that takes a plain QRgb ignores alpha
  // and would give an opaque colour.
  EXPECT_EQ(plain.brush.color(), QColor::fromRgba(0x80112233));
  EXPECT_EQ(plain.brush.style(), Qt::SolidPattern);
  EXPECT_EQ(plain.blur, 0);
  EXPECT_EQ(renderer.build(SolidElementPaint({.color = SRGBColor(0xFF000000), .blur = 3}), QRectF()).blur, 3);
}

TEST(ElementPaintRenderer, GradientsSpanTheReferenceRectangle) {
  ElementPaintRenderer renderer;
  const ElementPaint linear =
      GradientElementPaint({.gradient = LinearElementGradient({.start = QPointF(0, 0), .end = QPointF(1, 0)})});
  // Gradient points are fractions of the rectangle: x runs from 10 + 0 * 100 = 10 to 10 + 1 * 100
  // = 110, while y stays at the top edge, 20.
  const Paint a = renderer.build(linear, QRectF(QPointF(10, 20), QPointF(110, 70)));
  const auto* shader = static_cast<const QLinearGradient*>(a.brush.gradient());
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(shader->start(), QPointF(10, 20));
  EXPECT_EQ(shader->finalStop(), QPointF(110, 20));
  EXPECT_EQ(shader->spread(), QGradient::PadSpread);

  const ElementPaint radial = GradientElementPaint({.gradient = RadialElementGradient({.radius = 1})});
  const Paint b = renderer.build(radial, QRectF(0, 0, 30, 40));
  const auto* round = static_cast<const QRadialGradient*>(b.brush.gradient());
  ASSERT_NE(round, nullptr);
  // Radius 1 means half the diagonal: sqrt(30² + 40²) / 2 = 25, so the circle reaches the corners.
  EXPECT_DOUBLE_EQ(round->radius(), 25);
  EXPECT_EQ(round->center(), QPointF(15, 20));
}

TEST(ElementPaintRenderer, ImagePaintTilesFromTheOriginOnceLoaded) {
  test_support::ensureGuiApplication();
  test_support::CountingAssetService assets;
  ElementPaintRenderer renderer;
  const QString source = checkerSource();
  const ElementPaint paint = ImageElementPaint({.source = source, .tint = SRGBColor(0xFFFFFF00), .scale = 2});
  EXPECT_EQ(renderer.build(paint, QRectF(5, 5, 10, 10)).brush.style(), Qt::SolidPattern);  // not loaded: the tint
  EXPECT_EQ(renderer.build(paint, QRectF(5, 5, 10, 10)).brush.color(), QColor(0xFFFFFF00));

  test_support::await(renderer.setup(paint, NoteData(), &assets));
  const Paint loaded = renderer.build(paint, QRectF(5, 5, 10, 10));
  ASSERT_EQ(loaded.brush.style(), Qt::TexturePattern);
  EXPECT_EQ(loaded.brush.transform(), QTransform::fromScale(2, 2));  // no move to the element
  // Multiplied by the yellow tint: red stays red, blue goes black.
  const QImage tile = loaded.brush.textureImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(tile.pixel(0, 0), 0xFFFF0000);
  EXPECT_EQ(tile.pixel(0, 1), 0xFF000000);
  EXPECT_TRUE(renderer.uses(source));

  test_support::await(renderer.setup(paint, NoteData(), &assets));
  EXPECT_EQ(assets.requests, 1);  // same source: loaded once

  // Switching to a paint without an image must drop the loaded one, so that the renderer no longer
  // reports using its source.
  test_support::await(renderer.setup(SolidElementPaint(), NoteData(), &assets));
  EXPECT_FALSE(renderer.hasImage());
  EXPECT_FALSE(renderer.uses(source));
}

TEST(ElementPaintRenderer, UnreadableImageShowsTheTintAndRetries) {
  test_support::ensureGuiApplication();
  test_support::CountingAssetService assets;
  ElementPaintRenderer renderer;
  const ElementPaint paint = ImageElementPaint({.source = "images/missing.png", .tint = SRGBColor(0xFF00FF00)});
  test_support::await(renderer.setup(paint, NoteData(), &assets));
  EXPECT_EQ(renderer.build(paint, QRectF()).brush.color(), QColor(0xFF00FF00));
  test_support::await(renderer.setup(paint, NoteData(), &assets));
  // A failed load is not remembered as done: the second setup asks again, where a loaded source
  // stays at one request.
  EXPECT_EQ(assets.requests, 2);
}

}  // namespace
}  // namespace quillet
