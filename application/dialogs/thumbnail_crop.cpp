/*
 * Computes the crop frame, its camera and its handles as plain geometry, with no widget or stored
 * state. A gesture is started with the current frame and pointer, and each update derives a new
 * frame from that start. Resizing keeps the frame's proportions, and results are fitted to the
 * canvas by limiting the size first and moving the frame afterwards. Frames are in canvas pixels;
 * only the camera function deals with document coordinates.
 */
#include <application/dialogs/thumbnail_crop.h>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

QRectF centred(QPointF centre, QSizeF size) {
  return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

// A frame scaled as a whole: never under the smallest size, never wider or
// higher than the canvas.
QSizeF cappedSize(double width, double height, QSizeF canvas) {
  // The minimum comes first, so a canvas smaller than it still wins. The height cap comes last
  // because the width cap can leave the frame too high: in a canvas of 300 by 100, a width of 400
  // becomes 300 by 168.75 and then about 178 by 100.
  if (width < kCropMinWidth) {
    width = kCropMinWidth;
    height = kCropMinHeight;
  }
  if (width > canvas.width()) {
    width = canvas.width();
    height = canvas.width() / kCropAspect;
  }
  if (height > canvas.height()) {
    height = canvas.height();
    width = canvas.height() * kCropAspect;
  }
  return QSizeF(width, height);
}

// How dragging a handle resizes the frame: the point that stays put and the directions that count.
struct Pull {
  // The fixed point, in units of the start frame (0, 0.5, 1 across and down).
  double anchorX, anchorY;
  // 1 if moving right or down enlarges the frame, -1 if it shrinks it, 0 if that axis is ignored.
  int sx, sy;
};

// The anchor is the corner or the middle of the side opposite the handle.
Pull pullOf(CropHandle handle) {
  switch (handle) {
    case CropHandle::topLeft: return {1, 1, -1, -1};
    case CropHandle::top: return {0.5, 1, 0, -1};
    case CropHandle::topRight: return {0, 1, 1, -1};
    case CropHandle::left: return {1, 0.5, -1, 0};
    case CropHandle::right: return {0, 0.5, 1, 0};
    case CropHandle::bottomLeft: return {1, 0, -1, 1};
    case CropHandle::bottom: return {0.5, 0, 0, 1};
    case CropHandle::bottomRight: return {0, 0, 1, 1};
    case CropHandle::pan:
    case CropHandle::none: break;
  }
  return {0.5, 0.5, 0, 0};
}

}  // namespace

// The largest 16:9 frame that fits: 800 by 450 in a canvas of 800 by 600, but about 711 by 400 in
// one of 800 by 400.
QRectF initialCropFrame(QSizeF canvas) {
  QSizeF size(canvas.width(), canvas.width() / kCropAspect);
  if (size.height() > canvas.height()) size = QSizeF(canvas.height() * kCropAspect, canvas.height());
  return centred(QPointF(canvas.width() / 2, canvas.height() / 2), size);
}

CameraTransform fittedCaptureCamera(const CameraTransform& editor, QSizeF screen, QSizeF canvas) {
  if (!(screen.width() > 0) || !(screen.height() > 0)) screen = canvas;
  // The smaller ratio keeps the whole screen visible. A screen of 1600 by 900 in a canvas of 800
  // by 600 gives 0.5; with the editor at position (0, 0) and zoom 2, the centre is (400, 225), the
  // new size 1 and the new position (0, -75).
  const double fit = std::min(canvas.width() / screen.width(), canvas.height() / screen.height());
  const double zoom = editor.size;
  // The editor's rotation is left out: the thumbnail is the page upright.
  const QPointF centre = editor.position + QPointF(screen.width() / 2, screen.height() / 2) / zoom;
  CameraTransform camera;
  camera.pixelRatio = editor.pixelRatio;
  camera.size = fit * zoom;
  camera.position = centre - QPointF(canvas.width() / 2, canvas.height() / 2) / camera.size;
  return camera;
}

CropHandle cropHandleAt(const std::optional<QRectF>& crop, QPointF p) {
  if (!crop) return CropHandle::none;
  const double left = crop->left(), top = crop->top(), right = crop->right(), bottom = crop->bottom();
  const double reach = kCropHandleReach;
  if (p.x() < left - reach || p.x() > right + reach || p.y() < top - reach || p.y() > bottom + reach)
    return CropHandle::none;
  // Handles reach to both sides of an edge. Corners are tested before edges, since a point near a
  // corner is near two edges as well.
  const bool nearTop = std::abs(p.y() - top) < reach, nearBottom = std::abs(p.y() - bottom) < reach;
  const bool nearLeft = std::abs(p.x() - left) < reach, nearRight = std::abs(p.x() - right) < reach;
  if (nearTop && nearLeft) return CropHandle::topLeft;
  if (nearTop && nearRight) return CropHandle::topRight;
  if (nearBottom && nearLeft) return CropHandle::bottomLeft;
  if (nearBottom && nearRight) return CropHandle::bottomRight;
  if (nearTop) return CropHandle::top;
  if (nearBottom) return CropHandle::bottom;
  if (nearLeft) return CropHandle::left;
  if (nearRight) return CropHandle::right;
  if (p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom) return CropHandle::pan;
  return CropHandle::none;
}

// Only moves the frame, so the callers must have brought its size within the canvas first.
QRectF shiftCropIntoCanvas(QRectF crop, QSizeF canvas) {
  if (crop.left() < 0) crop.moveLeft(0);
  if (crop.top() < 0) crop.moveTop(0);
  if (crop.right() > canvas.width()) crop.translate(canvas.width() - crop.right(), 0);
  if (crop.bottom() > canvas.height()) crop.translate(0, canvas.height() - crop.bottom());
  return crop;
}

CropGesture startCropGesture(const QRectF& crop, QPointF point) {
  return {.startFrame = crop, .startPoint = point, .handle = cropHandleAt(crop, point)};
}

std::optional<QRectF> updateCropGesture(const CropGesture& gesture, QPointF focal, double scale, QSizeF canvas) {
  const QRectF& start = gesture.startFrame;
  if (gesture.handle == CropHandle::none || !(start.width() > 0) || !(start.height() > 0)) return std::nullopt;
  const QPointF startCentre = start.center();
  if (gesture.handle == CropHandle::pan) {
    // The frame follows the fingers and scales about them.
    const QSizeF size = cappedSize(start.width() * scale, start.height() * scale, canvas);
    // The grabbed point keeps its relative place in the frame. The ratio comes from the capped
    // size, not from the requested scale.
    const QPointF centre = focal + (startCentre - gesture.startPoint) * (size.width() / start.width());
    return shiftCropIntoCanvas(centred(centre, size), canvas);
  }
  const Pull pull = pullOf(gesture.handle);
  const QPointF anchor(start.left() + pull.anchorX * start.width(), start.top() + pull.anchorY * start.height());
  const QPointF moved = focal - gesture.startPoint;
  // Dragging the right edge of a 320 wide frame by 32 gives 1.1, and so does dragging the left
  // edge by -32.
  const double kx = (start.width() + pull.sx * moved.x()) / start.width();
  const double ky = (start.height() + pull.sy * moved.y()) / start.height();
  // A corner averages both axes, while an edge uses its own. Dragging past the anchor can make the
  // factor negative; the minimum below catches that.
  double k = pull.sx != 0 && pull.sy != 0 ? (kx + ky) / 2 : pull.sx != 0 ? kx : ky;
  if (start.width() * k < kCropMinWidth) k = kCropMinWidth / start.width();
  // The scaled frame stops where it would touch a canvas edge.
  const auto limit = [&k](double value) {
    if (value >= 0 && std::isfinite(value)) k = std::min(k, value);
  };
  // Sides lying on the anchor don't move and are skipped, which also avoids dividing by zero. With
  // the anchor at 100, the right side at 420 and a canvas 800 wide, the factor stops at 700 / 320,
  // about 2.19.
  if (start.left() < anchor.x()) limit(anchor.x() / (anchor.x() - start.left()));
  if (start.right() > anchor.x()) limit((canvas.width() - anchor.x()) / (start.right() - anchor.x()));
  if (start.top() < anchor.y()) limit(anchor.y() / (anchor.y() - start.top()));
  if (start.bottom() > anchor.y()) limit((canvas.height() - anchor.y()) / (start.bottom() - anchor.y()));
  const QRectF scaled = centred(anchor + (startCentre - anchor) * k, start.size() * k);
  return shiftCropIntoCanvas(scaled, canvas);
}

// Zooms about the pointer: a 320 wide frame centred at 400, with the pointer at 480 and a factor
// of 1.1, becomes 352 wide and centred at 392, if no cap applies.
QRectF zoomCropFrame(const QRectF& crop, QPointF pointer, double factor, QSizeF canvas) {
  if (!(crop.width() > 0)) return crop;
  const QSizeF size = cappedSize(crop.width() * factor, crop.height() * factor, canvas);
  const QPointF centre = pointer + (crop.center() - pointer) * (size.width() / crop.width());
  return shiftCropIntoCanvas(centred(centre, size), canvas);
}

}  // namespace quillet
