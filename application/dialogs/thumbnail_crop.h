#pragma once

// The 16:9 frame of the thumbnail capture dialog over its canvas: where it
// starts, which handle a point grabs, and how a drag, a pinch or the wheel
// moves and resizes it. Pure geometry in canvas pixels, kept inside the canvas.

#include <application/models/transform.h>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace quillet {

inline constexpr double kCropAspect = 16.0 / 9.0;
inline constexpr double kCropMinWidth = 50;
inline constexpr double kCropMinHeight = 28.125;
// How far from an edge a pointer still grabs it.
inline constexpr double kCropHandleReach = 20;

enum class CropHandle { topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight, pan, none };

// The largest 16:9 frame centred in the canvas.
QRectF initialCropFrame(QSizeF canvas);
// The camera of the dialog's canvas: unrotated, zoomed so that the whole
// screen's content fits the canvas, the document point at the screen's
// centre at the canvas's centre. A screen without size counts as the canvas.
CameraTransform fittedCaptureCamera(const CameraTransform& editor, QSizeF screen, QSizeF canvas);
CropHandle cropHandleAt(const std::optional<QRectF>& crop, QPointF point);
// Shifts the frame back inside the canvas, without resizing it.
QRectF shiftCropIntoCanvas(QRectF crop, QSizeF canvas);

// What a drag or pinch started from.
struct CropGesture {
  QRectF startFrame;
  QPointF startPoint;
  CropHandle handle = CropHandle::none;
};
CropGesture startCropGesture(const QRectF& crop, QPointF point);
// The frame for the gesture's focal point now and its scale factor (1 for
// a drag); none while the handle is none.
std::optional<QRectF> updateCropGesture(const CropGesture& gesture, QPointF focal, double scale, QSizeF canvas);
// The frame scaled by factor about the pointer.
QRectF zoomCropFrame(const QRectF& crop, QPointF pointer, double factor, QSizeF canvas);

}  // namespace quillet
