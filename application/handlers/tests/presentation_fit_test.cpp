#include <application/handlers/presentation_fit.h>

#include <gtest/gtest.h>

#include <numbers>

namespace quillet {
namespace {

// A key that framed the document rectangle (100, 50) – (500, 350) in a view
// of 800 by 600 at zoom 2.
AnimationKey framing(std::optional<double> rotation = 0.0) {
  return AnimationKey({.cameraPosition = QPointF(100, 50),
                       .cameraZoom = 2.0,
                       .cameraRotation = rotation,
                       .breakpoint = true,
                       .viewWidth = 800.0,
                       .viewHeight = 600.0});
}

struct FitCase {
  const char* what;
  QSizeF view;
  QPointF position;
  double zoom;
};

TEST(PresentationFit, TheFramingFillsAnotherViewCentredWithItsAspect) {
  const FitCase cases[] = {
      {"the same view: unchanged", {800, 600}, {100, 50}, 2.0},
      {"twice as large: twice the zoom, same corner", {1600, 1200}, {100, 50}, 4.0},
      // 1920 by 1080: the height limits (1080 / 300 = 3.6); the 400-wide
      // framing takes 1440 of 1920, so 240 pixels (66.67 units) either side.
      {"a wide screen: bands left and right", {1920, 1080}, {300 - 1920 / 2 / 3.6, 50}, 3.6},
      // 600 by 900: the width limits (1.5); 300 tall takes 450 of 900.
      {"a tall view: bands above and below", {600, 900}, {100, 200 - 900 / 2 / 1.5}, 1.5},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.what);
    const AnimationKey fitted = fitPresentationKey(framing(), c.view);
    ASSERT_TRUE(fitted.cameraPosition() && fitted.cameraZoom());
    EXPECT_NEAR(fitted.cameraPosition()->x(), c.position.x(), 1e-9);
    EXPECT_NEAR(fitted.cameraPosition()->y(), c.position.y(), 1e-9);
    EXPECT_NEAR(*fitted.cameraZoom(), c.zoom, 1e-9);
    EXPECT_EQ(fitted.viewWidth(), c.view.width());
    EXPECT_EQ(fitted.viewHeight(), c.view.height());
    EXPECT_TRUE(fitted.breakpoint());
    // Fitting again to the same view changes nothing.
    EXPECT_EQ(fitPresentationKey(fitted, c.view), fitted);
  }
}

TEST(PresentationFit, ARotatedFramingKeepsItsCentre) {
  const AnimationKey key = framing(std::numbers::pi / 2);
  const auto centreOf = [](const AnimationKey& k) {
    CameraTransform camera;
    camera.position = *k.cameraPosition();
    camera.size = *k.cameraZoom();
    camera.rotation = *k.cameraRotation();
    return camera.localToGlobal(QPointF(*k.viewWidth(), *k.viewHeight()) / 2);
  };
  const AnimationKey fitted = fitPresentationKey(key, {1600, 1200});
  EXPECT_NEAR(centreOf(fitted).x(), centreOf(key).x(), 1e-9);
  EXPECT_NEAR(centreOf(fitted).y(), centreOf(key).y(), 1e-9);
  EXPECT_NEAR(*fitted.cameraZoom(), 4.0, 1e-9);
}

TEST(PresentationFit, KeysWithoutAFramingOrAViewStayAsTheyAre) {
  const AnimationKey older({.cameraPosition = QPointF(1, 2), .cameraZoom = 2.0});
  EXPECT_EQ(fitPresentationKey(older, {1920, 1080}), older);
  const AnimationKey zoomOnly({.cameraZoom = 3.0, .viewWidth = 800.0, .viewHeight = 600.0});
  EXPECT_EQ(fitPresentationKey(zoomOnly, {1920, 1080}), zoomOnly);
  EXPECT_EQ(fitPresentationKey(framing(), QSizeF()), framing());
  // The zoom stays within the camera's limits, the framing still centred.
  const AnimationKey tiny = fitPresentationKey(framing(), {80000, 60000});
  EXPECT_EQ(*tiny.cameraZoom(), CameraTransform::kMaxZoom);
  EXPECT_NEAR(tiny.cameraPosition()->x(), 300 - 40000 / CameraTransform::kMaxZoom, 1e-9);

  // Across a track: frames between two fitted keys interpolate the fitted values.
  const AnimationTrack track({.name = "Talk",
                              .keys = {{0, framing()}, {10, framing().withCameraPosition(QPointF(500, 50))}},
                              .duration = 10,
                              .fps = 24});
  const AnimationTrack fitted = fitPresentationTrack(track, {1600, 1200});
  EXPECT_EQ(fitted.interpolateCameraZoom(5), 4.0);
  EXPECT_EQ(fitted.interpolateCameraPosition(5), QPointF(300, 50));
}

}  // namespace
}  // namespace quillet
