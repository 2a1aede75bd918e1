#include <application/cubits/tests/renderer_runtime_fixture.h>

namespace quillet {
namespace {

using namespace std::chrono_literals;
using test_support::boxElement;
using test_support::layer;
using test_support::blue;
using test_support::green;
using test_support::ProbeRenderer;
using test_support::red;
using test_support::samePixels;

// Set in an image where no change may paint, so that a pass over it shows.
constexpr QRgb kMarker = 0xFF123456;

QStringList idsOf(const CameraViewport::Renderers& list) {
  QStringList ids;
  for (const auto& r : list) ids << r->id();
  return ids;
}

// Changes of a baked page mend the image shown where they land, in place:
// no new image, nothing else painted again, and the pixels a fresh bake of
// the page would have.
class ViewportMendingTest : public test_support::RendererRuntimeTest {
 protected:
  // a overlaps b, c lies apart from both.
  void loadThree() {
    load({layer("l", {boxElement("a", QRectF(10, 10, 50, 50), red), boxElement("b", QRectF(50, 50, 30, 30), green),
                      boxElement("c", QRectF(70, 5, 20, 20), blue)})},
         "l");
    bake();
    ASSERT_TRUE(runtime.viewport().isBaked() && runtime.viewport().image);
    image = runtime.viewport().image;
    image->setPixel(5, 90, kMarker);
  }
  // What a bake of the page from nothing shows, the marker taken off first.
  void expectAFreshBake() {
    const QImage mended = *runtime.viewport().image;
    QImage expected = mended;
    expected.setPixel(5, 90, 0);
    bake({.reset = true});
    EXPECT_TRUE(samePixels(expected, *runtime.viewport().image));
  }

  BakedImage image;
};

TEST_F(ViewportMendingTest, ARemovalPaintsAgainOnlyWhereItsRendererWas) {
  loadThree();
  ASSERT_TRUE(runtime.removeRenderers(*host.document, {"b"}));
  const CameraViewport& v = runtime.viewport();
  EXPECT_EQ(v.image, image);
  EXPECT_EQ(image->pixel(5, 90), kMarker) << "a part the removal did not touch was painted again";
  EXPECT_EQ(image->pixel(55, 55), 0xFFFF0000u) << "the renderer under it shows again";
  EXPECT_EQ(qAlpha(image->pixel(70, 70)), 0);
  EXPECT_EQ(idsOf(v.bakedElements), QStringList({"a", "c"}));
  EXPECT_EQ(idsOf(v.visibleElements), QStringList({"a", "c"}));
  EXPECT_TRUE(runtime.visibleRenderers(QRectF(65, 65, 5, 5)).empty()) << "the index answers without it";
  EXPECT_FALSE(runtime.removeRenderers(*host.document, {"b"})) << "an id without a renderer changes nothing";
  expectAFreshBake();
}

TEST_F(ViewportMendingTest, ReplacedRenderersArePaintedWhereTheOldOnesWere) {
  loadThree();
  const auto old = runtime.renderers();
  auto left = std::make_shared<ProbeRenderer>("b1", QRectF(50, 50, 10, 30), green, "l");
  auto right = std::make_shared<ProbeRenderer>("b2", QRectF(70, 50, 10, 30), green, "l");
  CameraViewport::Renderers list({old[0], left, right, old[2]});
  bool mended = false;
  auto replacing = [](RendererCubit& r, RuntimeDocument d, CameraViewport::Renderers list,
                      std::vector<std::shared_ptr<RendererBase>> gone, std::vector<std::shared_ptr<RendererBase>> fresh,
                      bool* out) -> QCoro::Task<> {
    auto inner = r.replaceBaked(d, list, gone, fresh, {QRectF(50, 50, 30, 30)});
    *out = co_await inner;
  };
  run(replacing(runtime, *host.document, list, {old[1]}, {left, right}, &mended));
  ASSERT_TRUE(mended);
  EXPECT_EQ(runtime.viewport().image, image);
  EXPECT_EQ(image->pixel(5, 90), kMarker);
  EXPECT_EQ(qAlpha(image->pixel(65, 65)), 0) << "the cut between the pieces";
  EXPECT_EQ(image->pixel(75, 65), 0xFF00FF00u);
  EXPECT_EQ(idsOf(runtime.viewport().bakedElements), QStringList({"a", "b1", "b2", "c"}));
  EXPECT_EQ(runtime.visibleRenderers(QRectF(72, 60, 2, 2)).size(), 1u);
  expectAFreshBake();
}

// An eraser's swipe hides what it touches at every step: the runtime paints
// those again at most once a frame, the first at once, and the removal that
// ends the swipe paints nothing more.
TEST_F(ViewportMendingTest, StatesArePaintedAgainOnceAFrameAndTheirRemovalPaintsNothing) {
  loadThree();
  int repaints = 0;
  const CameraViewport* seen = &runtime.viewport();
  auto counting = runtime.subscribe([&](const RendererRuntimeState& s) {
    if (s.cameraViewport.get() != seen) ++repaints;
    seen = s.cameraViewport.get();
  });
  runtime.setRendererStates(RendererStates{{"b", RendererState::hidden}});
  runtime.repaintStates();
  EXPECT_EQ(qAlpha(image->pixel(70, 70)), 0) << "the first step shows at once";
  EXPECT_TRUE(runtime.viewport().rendererStates.contains("b"));
  runtime.setRendererStates(RendererStates{{"b", RendererState::hidden}, {"c", RendererState::hidden}});
  runtime.repaintStates();
  runtime.repaintStates();
  EXPECT_EQ(image->pixel(80, 15), 0xFF0000FFu) << "the next waits for the next frame";
  scheduler.advance(16ms);
  EXPECT_EQ(qAlpha(image->pixel(80, 15)), 0);
  EXPECT_EQ(repaints, 2);
  EXPECT_EQ(runtime.viewport().image, image);

  image->setPixel(70, 70, kMarker);
  ASSERT_TRUE(runtime.removeRenderers(*host.document, {"b", "c"}));
  EXPECT_EQ(image->pixel(70, 70), kMarker) << "a hidden renderer's removal painted again";
  EXPECT_EQ(idsOf(runtime.viewport().bakedElements), QStringList({"a"}));
}

// Renderers painted live leave without a paint, on any viewport.
TEST_F(ViewportMendingTest, ALiveRendererLeavesWithoutAPaint) {
  loadThree();
  auto other = std::make_shared<ProbeRenderer>("d", QRectF(60, 60, 10, 10), blue, "m");
  run(runtime.addUnbaked(*host.document, {other}));
  ASSERT_EQ(runtime.viewport().unbakedElements.size(), 1u);
  ASSERT_TRUE(runtime.removeRenderers(*host.document, {"d"}));
  EXPECT_TRUE(runtime.viewport().unbakedElements.empty());
  EXPECT_TRUE(runtime.viewport().visibleUnbakedElements.empty());
  EXPECT_EQ(image->pixel(5, 90), kMarker);
  EXPECT_EQ(paintCanvas().pixel(65, 65), 0xFF00FF00u);
}

}  // namespace
}  // namespace quillet
