/*
 * Moves the camera by emitting new transforms into one holder. The constrained pans and zooms
 * first drop what the locks forbid, then ask calculateViewportBounds for the rectangle the
 * position may lie in, and pass the clamped result to the plain operations. A pan that hits the
 * edge of an area may instead jump to the neighbouring area, through the same lookup and edge
 * teleport that navigateToRelativeArea uses.
 */
#include <application/cubits/transform_cubit.h>

#include <application/helpers/area_helper.h>
#include <application/helpers/rect_helper.h>
#include <application/renderers/renderer.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillet {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kAreaTolerance = 1e-10;

// Compares exactly, where QPointF's own == is tolerant, so that even a tiny correction by the
// clamp counts as having left the bounds.
bool samePoint(QPointF a, QPointF b) { return a.x() == b.x() && a.y() == b.y(); }

}  // namespace

bool CameraConstraints::isNavigationRailVisible(const QuilletSettings& settings, bool uiVisible, QSizeF viewSize) {
  return settings.navigationRail() && settings.navigatorPosition() == NavigatorPosition::left && uiVisible &&
         viewSize.width() >= 1200 && viewSize.height() >= 400;
}

void CameraConstraints::applySettings(const QuilletSettings& settings, bool uiVisible) {
  limitViewportMultiplier = settings.limitViewportMultiplier();
  limitViewportPositive = settings.limitViewportPositive();
  flags = QStringList(settings.flags().begin(), settings.flags().end());
  // The editor body puts the rail beside the canvas, never over it: the
  // whole view is the canvas's, whatever the rail setting says.
  navigationRailVisible = false;
  (void)uiVisible;
}

TransformCubit::TransformCubit(double pixelRatio, QPointF position)
    : holder_(CameraTransform{pixelRatio, position, 1, 0, {}}) {}

// A size or rotation left out keeps its current value. All three go out in one emission, so
// listeners see no half-finished jump.
void TransformCubit::teleport(QPointF position, std::optional<double> size, std::optional<double> rotation) {
  const CameraTransform& current = state();
  holder_.emitState(current.withPosition(position)
                        .withSize(size.value_or(current.size))
                        .withRotation(rotation.value_or(current.rotation)));
}

void TransformCubit::reset() { holder_.emitState(CameraTransform{state().pixelRatio, {}, 1, 0, {}}); }

void TransformCubit::move(QPointF delta) { holder_.emitState(state().withPosition(state().position + delta)); }

void TransformCubit::moveConstrained(QPointF delta, const std::optional<Area>& area,
                                     const CameraConstraints& constraints) {
  if (constraints.locks.lockHorizontal()) delta.setX(0);
  if (constraints.locks.lockVertical()) delta.setY(0);
  const QPointF position = state().position;
  const auto bounds = calculateViewportBounds(constraints, area);
  if (bounds) {
    const QPointF target = position + delta;
    const QPointF clamped = bounds->clamp(target);
    // Only a pan that the clamp cut short can switch areas. With x bounds of 0 to 100, a target of
    // (120, 50) inside the y bounds gives dx 1 and dy 0; past a corner both are set. Once a
    // neighbour is found the rest of the pan is dropped; without one it falls through to the
    // clamp.
    if (area && constraints.page && !samePoint(clamped, target)) {
      const int dx = target.x() < bounds->left ? -1 : target.x() > bounds->right ? 1 : 0;
      const int dy = target.y() < bounds->top ? -1 : target.y() > bounds->bottom ? 1 : 0;
      if ((dx || dy) && constraints.flags.contains(QStringLiteral("edgePanAreaSwitching"))) {
        if (auto next = getRelativeArea(*area, *constraints.page, dx, dy, constraints.areaNavigatorExact)) {
          if (constraints.enterArea) constraints.enterArea(*next);
          teleportToAreaEdge(*next, dx, dy, constraints);
          return;
        }
      }
    }
    // Keeps only the part of the pan that fits: from x 90 with a delta of 30 and a right bound of
    // 100, 10 remains.
    delta = clamped - position;
  }
  if (delta.x() == 0 && delta.y() == 0) return;
  move(delta);
}

void TransformCubit::slide(QPointF velocity, std::optional<CameraBounds> clamp, double zoomVelocity) {
  holder_.emitState(state().withFriction(velocity, clamp, zoomVelocity));
}

void TransformCubit::slideConstrained(QPointF velocity, const std::optional<Area>& area,
                                      const CameraConstraints& constraints, double zoomVelocity) {
  if (!constraints.flags.contains(QStringLiteral("smoothNavigation"))) return;
  if (constraints.locks.lockHorizontal()) velocity.setX(0);
  if (constraints.locks.lockVertical()) velocity.setY(0);
  if (constraints.locks.lockZoom()) zoomVelocity = 0;
  const auto bounds = calculateViewportBounds(constraints, area);
  bool outside = false;
  if (bounds) {
    const QPointF p = state().position;
    // Remembered because a camera outside its bounds is still handed to slide with them, even when
    // every velocity has been zeroed.
    outside = !samePoint(bounds->clamp(p), p);
    // A positive velocity moves the camera towards smaller coordinates.
    if ((p.x() >= bounds->right && velocity.x() < 0) || (p.x() <= bounds->left && velocity.x() > 0)) velocity.setX(0);
    if ((p.y() >= bounds->bottom && velocity.y() < 0) || (p.y() <= bounds->top && velocity.y() > 0)) velocity.setY(0);
  }
  if (velocity.x() == 0 && velocity.y() == 0 && zoomVelocity == 0 && !outside) return;
  slide(velocity, bounds, zoomVelocity);
}

void TransformCubit::size(QPointF focal, double zoom) { holder_.emitState(state().withSize(zoom, focal)); }

void TransformCubit::sizeConstrained(QPointF focal, const CameraConstraints& constraints, double zoom, bool force) {
  // A forced zoom skips the bounds as well as the lock.
  if (force) {
    size(focal, zoom);
    return;
  }
  if (constraints.locks.lockZoom()) return;
  // The bounds are worked out for the zoomed camera, not the current one, because the visible size
  // they depend on changes with the zoom. The teleport then sets position and zoom together.
  const CameraTransform clamped = clampTransform(constraints, state().withSize(zoom, focal));
  teleport(clamped.position, clamped.size);
}

void TransformCubit::zoomConstrained(QPointF focal, const CameraConstraints& constraints, double factor) {
  // A locked zoom and a NaN or infinite factor both become 1, which emits nothing.
  if (constraints.locks.lockZoom() || !std::isfinite(factor)) factor = 1;
  if (factor == 1) return;
  // A fast wheel or pinch would otherwise ask for a zero or negative zoom.
  factor = std::max(factor, kMinZoomFactor);
  const CameraTransform clamped = clampTransform(constraints, state().withSize(state().size * factor, focal));
  teleport(clamped.position, clamped.size);
}

void TransformCubit::rotate(QPointF focal, double delta) {
  holder_.emitState(state().withRotation(state().rotation + delta, focal));
}

void TransformCubit::rotateConstrained(QPointF focal, const CameraConstraints& constraints, double delta, bool force) {
  if (delta != 0 && (!constraints.locks.lockRotation() || force)) rotate(focal, delta);
}

void TransformCubit::teleportToWaypoint(const Waypoint& waypoint) {
  teleport(waypoint.position(), waypoint.scale().value_or(state().size));
}

void TransformCubit::teleportToArea(const Area& area, QSizeF viewportSize, RenderResolution resolution) {
  if (area.width() > 0 && area.height() > 0) {
    const QSizeF s = viewportSize / factorOf(resolution);
    // The smaller ratio makes both sides fit. For a view of 800 by 600 after the division and an
    // area of 200 by 100 at the origin, the ratios are 4 and 6; if clampZoom leaves the 4, the
    // view spans 200 by 150 units and its corner lands at (0, -25), centring the area.
    const double zoom = CameraTransform::clampZoom(std::min(s.width() / area.width(), s.height() / area.height()));
    teleport(AreaHelper::rect(area).center() - QPointF(s.width() / 2, s.height() / 2) / zoom, zoom);
    return;
  }
  teleport(area.position());
}

void TransformCubit::teleportToAreaEdge(const Area& area, int dx, int dy, const CameraConstraints& constraints) {
  const auto bounds = calculateViewportBounds(constraints, area);
  if (!bounds) return;
  // An axis that is not crossed keeps its current coordinate, brought into the new area's bounds,
  // so stepping right does not change the height more than needed.
  const QPointF current = bounds->clamp(state().position);
  const double x = dx > 0 ? bounds->left : dx < 0 ? bounds->right : current.x();
  const double y = dy > 0 ? bounds->top : dy < 0 ? bounds->bottom : current.y();
  teleport(QPointF(x, y));
}

// The arguments are taken by value because they must outlive the wait for a name. The cubit itself
// must also still exist when requestName finishes, as the camera is moved afterwards.
QCoro::Task<> TransformCubit::navigateToRelativeArea(AreaNavigation navigation, int dx, int dy,
                                                     CameraConstraints constraints) {
  if (!constraints.page) co_return;
  const auto current = constraints.page->getAreaByName(navigation.currentAreaName);
  if (!current) co_return;
  auto target = getRelativeArea(*current, *constraints.page, dx, dy, constraints.areaNavigatorExact);
  if (!target) {
    if (!navigation.create || !navigation.requestName) co_return;
    const std::optional<QString> name = co_await navigation.requestName();
    if (!name) co_return;
    // The new area copies the current one's size and adjoins it: from (0, 0) with a size of 100 by
    // 50, dx 1 puts it at (100, 0).
    target = Area({.name = *name,
                   .width = current->width(),
                   .height = current->height(),
                   .position = current->position() + QPointF(dx * current->width(), dy * current->height()),
                   .isInitial = false});
    // Creation comes before entering, so that enterArea is not given an area nobody has been told
    // to add.
    if (navigation.createArea) navigation.createArea(*target);
  }
  if (constraints.enterArea) constraints.enterArea(*target);
  teleportToAreaEdge(*target, dx, dy, constraints);
}

std::optional<Area> TransformCubit::getRelativeArea(const Area& area, const DocumentPage& page, int dx, int dy,
                                                    bool exact) {
  if (dx == 0 && dy == 0) return std::nullopt;
  const QRectF rect = AreaHelper::rect(area);
  const QRectF target = rect.translated(dx * rect.width(), dy * rect.height());
  // Neighbours share an edge with the target, and so does the starting area. For an area from 0 to
  // 100 the target is 100 to 200; shrinking it a little keeps the area ending at 100 from counting
  // as an overlap. If several areas overlap, the first in page order wins.
  const QRectF shrunk = target.adjusted(kAreaTolerance, kAreaTolerance, -kAreaTolerance, -kAreaTolerance);
  for (const Area& other : page.areas()) {
    const QRectF r = AreaHelper::rect(other);
    const bool matches = exact ? std::abs(r.left() - target.left()) < kAreaTolerance &&
                                     std::abs(r.top() - target.top()) < kAreaTolerance &&
                                     std::abs(r.width() - target.width()) < kAreaTolerance &&
                                     std::abs(r.height() - target.height()) < kAreaTolerance
                               : RectHelper::overlaps(r, shrunk);
    if (matches) return other;
  }
  return std::nullopt;
}

std::optional<CameraBounds> TransformCubit::calculateViewportBounds(
    const CameraConstraints& constraints, const std::optional<Area>& currentArea,
    std::optional<CameraTransform> customTransform) const {
  const auto multiplier = constraints.limitViewportMultiplier;
  if (!multiplier && !constraints.limitViewportPositive && !currentArea) return std::nullopt;
  // With the position at zero, the visible rectangle becomes an offset from the camera, and adding
  // any position to it gives what is seen there.
  const CameraTransform camera = (customTransform ? *customTransform : state()).withPosition(QPointF());
  const QSizeF view = constraints.viewSize;
  const double inset = constraints.navigationRailVisible ? kNavigationRailWidth : 0;
  // The second point is the bottom-right corner, not a size, so the inset narrows the rectangle
  // instead of shifting it.
  const QRectF visible = camera.localToGlobalRect(QRectF(QPointF(inset, 0), QPointF(view.width(), view.height())));
  const double w = visible.width(), h = visible.height();

  CameraBounds bounds{-kInfinity, -kInfinity, kInfinity, kInfinity};
  if (multiplier || currentArea) {
    const QRectF content = currentArea               ? AreaHelper::rect(*currentArea)
                           : constraints.contentRect ? constraints.contentRect()
                                                     : QRectF();
    const double m = multiplier.value_or(1);
    // The view may go past the content by m times its own size. For content from 0 to 1000, an
    // unrotated view 200 wide, no inset and m 1, the position may run from -200 to 1000.
    bounds.left = content.left() - w * m - visible.left();
    bounds.right = content.right() + w * m - visible.right();
    // Content smaller than the view can turn the limits round. With m 0, content 100 wide and a
    // view of 200, they are 0 and -100; both become -50, which centres the content.
    if (bounds.left > bounds.right) bounds.left = bounds.right = (bounds.left + bounds.right) / 2;
    bounds.top = content.top() - h * m - visible.top();
    bounds.bottom = content.bottom() + h * m - visible.bottom();
    if (bounds.top > bounds.bottom) bounds.top = bounds.bottom = (bounds.top + bounds.bottom) / 2;
  }
  if (constraints.limitViewportPositive && !currentArea) {
    // Finds a box that fits inside a rotated view. At 45 degrees and zoom 1, a view of 100 by 100
    // has bounds of 141.4, which span 200 when turned back, so f is 0.5 and the box is 70.7
    // square. Without rotation f is 1.
    const QSizeF local = camera.globalToLocalRect(QRectF(0, 0, w, h)).size();
    const double fx = local.width() > 0 ? (view.width() - inset) / local.width() : 1;
    const double fy = local.height() > 0 ? view.height() / local.height() : 1;
    const double f = std::clamp(std::min(fx, fy), 0.0, 1.0);
    QRectF shown(QPointF(), QSizeF(w * f, h * f));
    shown.moveCenter(visible.center());
    // Keeps that box's left and top edges at or above zero in document units. The right and bottom
    // limits are raised too, so they cannot fall below the left and top ones.
    bounds.left = std::max(bounds.left, -shown.left());
    bounds.right = std::max(bounds.right, -shown.left());
    bounds.top = std::max(bounds.top, -shown.top());
    bounds.bottom = std::max(bounds.bottom, -shown.top());
  }
  return bounds;
}

QRectF TransformCubit::getContentRect(const CameraViewport::Renderers& renderers, const std::optional<Area>& area) {
  if (area) return AreaHelper::rect(*area);
  std::vector<QRectF> bounds;
  for (const auto& renderer : renderers)
    if (const auto r = renderer->expandedRect()) bounds.push_back(*r);
  // By their edges: a stroke as thin as a line still counts.
  return RectsHelper::expandRects(bounds).value_or(QRectF());
}

CameraTransform TransformCubit::clampTransform(const CameraConstraints& constraints,
                                               const CameraTransform& camera) const {
  // No area is passed, so zooming obeys the viewport settings alone.
  const auto bounds = calculateViewportBounds(constraints, std::nullopt, camera);
  if (!bounds) return camera;
  return camera.withPosition(bounds->clamp(camera.position));
}

}  // namespace quillet
