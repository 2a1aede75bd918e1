// The thumbnail frame's rules: where it starts, what a point grabs, how
// drags, pinches and the wheel change it, always inside the canvas.

#include <application/dialogs/thumbnail_crop.h>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace quillet {
namespace {

void expectRect(const QRectF& actual, const QRectF& expected) {
  EXPECT_NEAR(actual.left(), expected.left(), 1e-9) << "left";
  EXPECT_NEAR(actual.top(), expected.top(), 1e-9) << "top";
  EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << "width";
  EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << "height";
}

const QSizeF kCanvas(800, 600);
// A 400 by 225 frame with room on every side.
const QRectF kFrame(200, 187.5, 400, 225);

TEST(ThumbnailCrop, TheFrameStartsAsTheLargest16By9PartCentredInTheCanvas) {
  expectRect(initialCropFrame(QSizeF(800, 600)), QRectF(0, 75, 800, 450));
  const QRectF wide = initialCropFrame(QSizeF(400, 200));
  EXPECT_NEAR(wide.width(), 355.5555555555, 1e-6);
  EXPECT_EQ(wide.height(), 200);
  EXPECT_NEAR(wide.center().x(), 200, 1e-9);
}

TEST(ThumbnailCrop, TheCanvasCameraFitsTheScreenUprightAroundItsCentre) {
  CameraTransform editor;
  editor.pixelRatio = 2;
  editor.position = QPointF(100, 50);
  editor.size = 2;
  editor.rotation = 0.7;
  const CameraTransform fitted = fittedCaptureCamera(editor, QSizeF(1600, 900), kCanvas);
  EXPECT_EQ(fitted.pixelRatio, 2);
  EXPECT_EQ(fitted.rotation, 0);
  EXPECT_DOUBLE_EQ(fitted.size, 0.5 * 2);
  // The screen's centre, (100, 50) + (800, 450) / 2, at the canvas's centre.
  const QPointF centre = fitted.localToGlobal(QPointF(400, 300));
  EXPECT_NEAR(centre.x(), 500, 1e-9);
  EXPECT_NEAR(centre.y(), 275, 1e-9);
  // A screen without size counts as the canvas.
  EXPECT_DOUBLE_EQ(fittedCaptureCamera(editor, QSizeF(), kCanvas).size, 2);
}

TEST(ThumbnailCrop, APointGrabsTheHandleWithinReach) {
  struct Case {
    QPointF point;
    CropHandle handle;
  };
  const Case cases[] = {
      {{190, 177.5}, CropHandle::topLeft},      // 10 px outside the corner
      {{610, 177.5}, CropHandle::topRight},     {{190, 422.5}, CropHandle::bottomLeft},
      {{600, 412.5}, CropHandle::bottomRight},  {{400, 190}, CropHandle::top},
      {{400, 410}, CropHandle::bottom},         {{205, 300}, CropHandle::left},
      {{598, 300}, CropHandle::right},          {{400, 300}, CropHandle::pan},
      {{175, 300}, CropHandle::none},           // 25 px outside an edge
      {{400, 432.5}, CropHandle::none},         // the reach's bounds belong to no handle
      {{400, 162.5}, CropHandle::none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cropHandleAt(kFrame, c.point), c.handle) << c.point.x() << ", " << c.point.y();
  EXPECT_EQ(cropHandleAt(std::nullopt, QPointF(400, 300)), CropHandle::none);
}

TEST(ThumbnailCrop, HandlesResizeAboutTheOppositeSideAndStopAtTheSmallestSizeAndTheEdges) {
  // The right handle 40 px out: 440 by 247.5, left edge and vertical centre kept.
  const auto right = updateCropGesture(startCropGesture(kFrame, QPointF(600, 300)), QPointF(640, 300), 1, kCanvas);
  ASSERT_TRUE(right);
  expectRect(*right, QRectF(200, 300 - 123.75, 440, 247.5));
  // The bottom-right corner by (40, 0) scales by 1.05 about the top-left corner.
  const auto corner = updateCropGesture(startCropGesture(kFrame, QPointF(600, 412.5)), QPointF(640, 412.5), 1, kCanvas);
  ASSERT_TRUE(corner);
  expectRect(*corner, QRectF(200, 187.5, 420, 236.25));
  // Shrinking with any handle stops at 50 by 28.125.
  const std::pair<QPointF, QPointF> shrinks[] = {{{200, 187.5}, {700, 500}},
                                                 {{400, 187.5}, {400, 500}},
                                                 {{600, 300}, {100, 300}},
                                                 {{400, 412.5}, {400, 100}}};
  for (const auto& [grab, to] : shrinks) {
    const auto shrunk = updateCropGesture(startCropGesture(kFrame, grab), to, 1, kCanvas);
    ASSERT_TRUE(shrunk);
    EXPECT_NEAR(shrunk->width(), 50, 1e-9);
    EXPECT_NEAR(shrunk->height(), 28.125, 1e-9);
  }
  // A pull past the top-left corner of the canvas stops where the frame touches it.
  const auto pulled = updateCropGesture(startCropGesture(kFrame, QPointF(200, 187.5)), QPointF(-500, -500), 1, kCanvas);
  ASSERT_TRUE(pulled);
  EXPECT_NEAR(pulled->right(), 600, 1e-9);
  EXPECT_NEAR(pulled->bottom(), 412.5, 1e-9);
  EXPECT_GE(pulled->left(), -1e-9);
  EXPECT_GE(pulled->top(), -1e-9);
  EXPECT_TRUE(std::abs(pulled->left()) < 1e-9 || std::abs(pulled->top()) < 1e-9);
  // A gesture that starts out of reach changes nothing.
  EXPECT_FALSE(updateCropGesture(startCropGesture(kFrame, QPointF(10, 10)), QPointF(300, 300), 1, kCanvas));
}

TEST(ThumbnailCrop, PanningAndPinchingFollowTheFingersAndStayInside) {
  const CropGesture pan = startCropGesture(kFrame, QPointF(400, 300));
  expectRect(*updateCropGesture(pan, QPointF(450, 320), 1, kCanvas), kFrame.translated(50, 20));
  // A pinch to twice the size about the start point.
  expectRect(*updateCropGesture(pan, QPointF(400, 300), 2, kCanvas), QRectF(0, 75, 800, 450));
  // Pushed past the left edge, shifted back to 0.
  const auto pushed = updateCropGesture(pan, QPointF(100, 300), 1, kCanvas);
  EXPECT_EQ(pushed->left(), 0);
  EXPECT_EQ(pushed->width(), 400);
  // Never wider than the canvas, never under the smallest size.
  EXPECT_EQ(updateCropGesture(pan, QPointF(400, 300), 10, kCanvas)->width(), 800);
  EXPECT_EQ(updateCropGesture(pan, QPointF(400, 300), 0.01, kCanvas)->height(), 28.125);
}

TEST(ThumbnailCrop, TheWheelScalesAboutThePointer) {
  expectRect(zoomCropFrame(kFrame, kFrame.center(), 0.9, kCanvas),
             QRectF(400 - 180, 300 - 101.25, 360, 202.5));
  const QRectF grown = zoomCropFrame(kFrame, QPointF(200, 187.5), 1.1, kCanvas);
  expectRect(grown, QRectF(200, 187.5, 440, 247.5));
  // In a corner it grows and is shifted back inside.
  const QRectF cornered = zoomCropFrame(QRectF(400, 375, 400, 225), QPointF(400, 375), 1.1, kCanvas);
  EXPECT_EQ(cornered.right(), 800);
  EXPECT_EQ(cornered.bottom(), 600);
}

}  // namespace
}  // namespace quillet
