/*
 * Checks a viewport's geometry, its move between baked and unbaked state, the release of its
 * images and its construction from a page. Small helpers make renderers and images, and results
 * are compared by element id or by shared storage. Baking puts elements into images; unbaking and
 * replacing return new viewports and leave the source usable for further checks. Images are held
 * through shared pointers, so two viewports can point at the same pixels, which is what disposal
 * has to respect.
 */
#include <application/models/viewport.h>
#include <application/renderers/elements/texture_renderer.h>
#include <application/renderers/renderer.h>
#include <application/renderers/tests/render_test_support.h>
#include <quillet_api/models/page/document_page.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

std::shared_ptr<RendererBase> box(QString id, QRectF r = QRectF(0, 0, 10, 10)) {
  return std::make_shared<TextureRenderer>(TextureElement({.id = id,
                                                           .texture = PatternTexture({.boxWidth = 0, .boxHeight = 0}),
                                                           .firstPosition = r.topLeft(),
                                                           .secondPosition = r.bottomRight()}));
}

QStringList ids(const CameraViewport::Renderers& list) {
  QStringList out;
  for (const auto& r : list) out << r->id();
  return out;
}

// Each call allocates a new image, so two viewports share pixels only when one was copied from the
// other.
BakedImage image(int w, int h) { return std::make_shared<QImage>(test_support::transparentImage(w, h)); }

TEST(CameraViewport, GeometryOfAnEmptyViewportIsZero) {
  CameraViewport viewport;
  viewport.x = 3;
  viewport.y = 4;
  // Width and height are still unset here and count as zero, while x and y are kept.
  EXPECT_EQ(viewport.toSize(), QSizeF(0, 0));
  EXPECT_EQ(viewport.toRect(), QRectF(3, 4, 0, 0));
  EXPECT_EQ(viewport.toImageSourceRect(QSizeF(10, 10)), QRectF());

  viewport.width = 100.4;
  viewport.height = 60;
  viewport.scale = 2;
  viewport.pixelRatio = 2;
  viewport.resolution = RenderResolution::high;
  // The source width is 100.4 doubled, 200.8, and is not rounded up to the image's 201. An image
  // only 150 wide caps it at 150.
  EXPECT_DOUBLE_EQ(viewport.toImageSourceRect(QSizeF(201, 121)).width(), 200.8);
  EXPECT_DOUBLE_EQ(viewport.toImageSourceRect(QSizeF(150, 121)).width(), 150);
  EXPECT_EQ(viewport.toRealSize(), QSizeF(50.2, 30));
  const QRectF real = viewport.toRealRect();
  // The real rect is shrunk around the centre of the plain rect, not from its top left corner:
  // 100.4 becomes 50.2 as real size and 25.1 here.
  EXPECT_EQ(real.center(), viewport.toRect().center());
  EXPECT_DOUBLE_EQ(real.width(), 25.1);
}

TEST(CameraViewport, UnbakingAndReplacing) {
  auto a = box("A"), b = box("B"), c = box("C");
  CameraViewport baked;
  baked.unbakedElements = {c};
  baked = baked.bake({.image = image(4, 4),
                      .belowLayerImage = image(4, 4),
                      .bakedElements = {a, b},
                      .visibleElements = {a},
                      .width = 40,
                      .height = 40});
  ASSERT_TRUE(baked.isBaked());
  // Baking clears the unbaked list, so C has to be put back by hand for the steps below.
  EXPECT_TRUE(baked.unbakedElements.empty());
  baked.unbakedElements = {c};

  const CameraViewport all = baked.unbake();
  EXPECT_FALSE(all.isBaked());
  // Without options the unbaked elements come first and the baked ones are appended. B becomes
  // visible too, although the bake listed only A as visible.
  EXPECT_EQ(ids(all.unbakedElements), QStringList({"C", "A", "B"}));
  EXPECT_EQ(ids(all.visibleElements), ids(all.unbakedElements));
  EXPECT_TRUE(all.visibleUnbakedElements.sharesWith(all.visibleElements));
  EXPECT_FALSE(all.image);
  EXPECT_EQ(all.width, 40);

  CameraViewport::UnbakeOptions only;
  only.unbakedElements = CameraViewport::Renderers{b};
  const CameraViewport some = baked.unbake(only);
  EXPECT_EQ(ids(some.visibleElements), QStringList({"B"}));
  EXPECT_TRUE(some.visibleUnbakedElements.sharesWith(some.unbakedElements));

  only.visibleElements = CameraViewport::Renderers{a, b, c};
  // The visible unbaked list is the overlap of the two given lists: A, B and C against B leaves B.
  EXPECT_EQ(ids(baked.unbake(only).visibleUnbakedElements), QStringList({"B"}));

  const CameraViewport replaced = baked.replaceUnbaked({c}, {c}, {c});
  // The image stays while the baked list is emptied, so being baked does not depend on that list
  // having entries.
  EXPECT_TRUE(replaced.isBaked());
  EXPECT_TRUE(replaced.bakedElements.empty());
  EXPECT_EQ(replaced.image, baked.image);
}

TEST(CameraViewport, DisposingKeepsTheImagesTheNextViewportShares) {
  CameraViewport old = CameraViewport().bake(
      {.image = image(4, 4), .belowLayerImage = image(4, 4), .aboveLayerImage = image(4, 4), .width = 4, .height = 4});
  CameraViewport next = old;
  next.image = image(4, 4);
  next.aboveLayerImage = nullptr;
  // Disposal empties the pixels in place, which every holder of the same pointer would see.
  // Passing the next viewport spares the lower layer image, the one pointer both still share.
  old.disposeImages(&next);
  EXPECT_TRUE(old.image->isNull());
  EXPECT_FALSE(old.belowLayerImage->isNull());
  EXPECT_TRUE(old.aboveLayerImage->isNull());
  EXPECT_FALSE(next.image->isNull());
}

TEST(CameraViewport, BuildOfAPage) {
  test_support::ensureGuiApplication();
  const auto empty = QCoro::waitFor(CameraViewport::build(NoteData(), nullptr, DocumentPage()));
  EXPECT_TRUE(empty.backgrounds.empty());
  EXPECT_TRUE(empty.unbakedElements.empty());
  EXPECT_FALSE(empty.width);

  // An element kind without a renderer becomes a placeholder, not a failure.
  const DocumentPage page(
      {.layers = List<DocumentLayer>({DocumentLayer(
           {.id = "l",
            .content = List<PadElement>({
                PadElement(
                    TextureElement({.id = "t", .firstPosition = QPointF(0, 0), .secondPosition = QPointF(10, 10)})),
                PadElement(
                    PdfElement({.id = "s", .position = QPointF(5, 5), .source = "a.pdf", .width = 20, .height = 10})),
            })})})});
  const auto viewport = QCoro::waitFor(CameraViewport::build(NoteData(), nullptr, page));
  ASSERT_EQ(viewport.unbakedElements.size(), 2u);
  EXPECT_TRUE(viewport.visibleElements.sharesWith(viewport.unbakedElements));
  EXPECT_EQ(viewport.unbakedElements[1]->id(), "s");
  // The document holds no "a.pdf", yet the rect is complete: it comes from the element's own
  // position and its declared 20 by 10 size.
  EXPECT_EQ(viewport.unbakedElements[1]->expandedRect(), QRectF(5, 5, 20, 10));
  EXPECT_FALSE(viewport.unbakedElements[1]->layer());
}

}  // namespace
}  // namespace quillet
