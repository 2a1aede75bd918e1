/*
 * Refits recorded camera keys to another view size by keeping the document point at the view's
 * centre and scaling the zoom by the smaller of the width and height ratios. Tracks are refitted
 * key by key, frame numbers unchanged.
 */
#include <application/handlers/presentation_fit.h>

#include <application/models/transform.h>

#include <algorithm>
#include <vector>

namespace quillet {

namespace {

// A view vector (from the view's corner) in document units under a camera
// of this zoom and rotation.
QPointF documentDelta(QPointF local, double zoom, double rotation) {
  CameraTransform camera;
  camera.size = zoom;
  camera.rotation = rotation;
  return camera.localToGlobalDelta(local);
}

}  // namespace

AnimationKey fitPresentationKey(const AnimationKey& key, QSizeF view) {
  const auto position = key.cameraPosition();
  const auto zoom = key.cameraZoom();
  const auto width = key.viewWidth(), height = key.viewHeight();
  if (!position || !zoom || *zoom <= 0 || !width || !height || *width <= 0 || *height <= 0 || view.isEmpty())
    return key;
  const double rotation = key.cameraRotation().value_or(0);
  const QPointF centre = *position + documentDelta(QPointF(*width, *height) / 2, *zoom, rotation);
  // An 800 × 600 key at zoom 1 gets min(2, 1.5) = 1.5 in a 1600 × 900 view, so its full height
  // still fits.
  const double fitted =
      CameraTransform::clampZoom(*zoom * std::min(view.width() / *width, view.height() / *height));
  // Worked out from the clamped zoom, so the centre holds even where the clamp changed the fit.
  const QPointF corner = centre - documentDelta(QPointF(view.width(), view.height()) / 2, fitted, rotation);
  return key.withCameraPosition(corner).withCameraZoom(fitted).withViewWidth(view.width()).withViewHeight(
      view.height());
}

AnimationTrack fitPresentationTrack(const AnimationTrack& track, QSizeF view) {
  if (view.isEmpty()) return track;
  std::vector<AnimationKeys::Entry> keys;
  keys.reserve(track.keys().size());
  for (const auto& [frame, key] : track.keys()) keys.emplace_back(frame, fitPresentationKey(key, view));
  return track.withKeys(AnimationKeys(std::move(keys)));
}

}  // namespace quillet
