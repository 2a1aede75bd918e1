#pragma once

#include <application/cubits/settings/quillet_settings.h>
#include <application/models/transform.h>
#include <application/models/viewport.h>
#include <async_state/core/subscription.h>
#include <async_state/state/holder.h>
#include <quillet_api/models/page/area.h>
#include <quillet_api/models/page/document_page.h>
#include <quillet_api/models/page/waypoint.h>
#include <quillet_api/models/state/persisted_document_state.h>

#include <QSizeF>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace quillet {

// What the constrained camera operations read of the open editor: the view
// locks, the viewport limit settings, the view's size and content, and the
// area navigation of a loaded editing state.
struct CameraConstraints {
  PersistentLockState locks;
  std::optional<double> limitViewportMultiplier;
  bool limitViewportPositive = false;
  QStringList flags;
  // The canvas as the renderer runtime last saw it (its viewport size, else
  // the real size of its images).
  QSizeF viewSize;
  // The rail covers the view's left 72 pixels.
  bool navigationRailVisible = false;
  // The union of the page's renderer bounds, asked for only when needed.
  std::function<QRectF()> contentRect;
  // The current page of a loaded editing state; none otherwise (no edge
  // switching between areas).
  std::optional<DocumentPage> page;
  bool areaNavigatorExact = true;
  // Makes that area current (the bloc's current-area event).
  std::function<void(const Area&)> enterArea;

  // The limits, flags and rail of the settings; the rest is left as it is.
  void applySettings(const QuilletSettings& settings, bool uiVisible);
  static bool isNavigationRailVisible(const QuilletSettings& settings, bool uiVisible, QSizeF viewSize);
};

// Moving to, or creating, the area next to the current one.
struct AreaNavigation {
  QString currentAreaName;
  bool create = true;
  // Asks for the new area's name; none cancels.
  std::function<QCoro::Task<std::optional<QString>>()> requestName;
  // Adds the area to the current page (the bloc's areas-created event).
  std::function<void(const Area&)> createArea;
};

// The camera of the open document. Every pan, zoom, rotation, fling and jump
// goes through it; the constrained variants honour the view locks and the
// viewport limits. UI thread only.
class TransformCubit {
 public:
  static constexpr double kNavigationRailWidth = 72;
  // The smallest factor one zoom step applies.
  static constexpr double kMinZoomFactor = 0.1;

  explicit TransformCubit(double pixelRatio, QPointF position = {});

  const CameraTransform& state() const { return holder_.state(); }
  [[nodiscard]] Subscription subscribe(Holder<CameraTransform>::Listener listener) {
    return holder_.subscribe(std::move(listener));
  }
  void emitState(CameraTransform transform) { holder_.emitState(std::move(transform)); }
  bool isClosed() const { return holder_.isClosed(); }
  void close() { holder_.close(); }

  // The position lands at the view's top-left corner.
  void teleport(QPointF position, std::optional<double> size = {}, std::optional<double> rotation = {});
  void reset();
  void move(QPointF delta);
  void moveConstrained(QPointF delta, const std::optional<Area>& area, const CameraConstraints& constraints);
  void slide(QPointF velocity, std::optional<CameraBounds> clamp, double zoomVelocity = 0);
  void slideConstrained(QPointF velocity, const std::optional<Area>& area, const CameraConstraints& constraints,
                        double zoomVelocity = 0);
  void size(QPointF focal, double zoom);
  void sizeConstrained(QPointF focal, const CameraConstraints& constraints, double zoom, bool force = false);
  void zoomConstrained(QPointF focal, const CameraConstraints& constraints, double factor);
  void rotate(QPointF focal, double delta);
  void rotateConstrained(QPointF focal, const CameraConstraints& constraints, double delta, bool force = false);
  void teleportToWaypoint(const Waypoint& waypoint);
  // Fits the area into the on-screen view.
  void teleportToArea(const Area& area, QSizeF viewportSize, RenderResolution resolution);
  // Entering an area towards the right shows its left edge, and so on.
  void teleportToAreaEdge(const Area& area, int dx, int dy, const CameraConstraints& constraints);
  QCoro::Task<> navigateToRelativeArea(AreaNavigation navigation, int dx, int dy, CameraConstraints constraints);

  // The area of the page next to this one in the direction (dx, dy: -1, 0 or 1).
  static std::optional<Area> getRelativeArea(const Area& area, const DocumentPage& page, int dx, int dy, bool exact);
  // The rectangle the camera position must stay in, none without limits.
  std::optional<CameraBounds> calculateViewportBounds(const CameraConstraints& constraints,
                                                      const std::optional<Area>& currentArea,
                                                      std::optional<CameraTransform> customTransform = {}) const;
  // The area's rectangle, else the union of the renderers' bounds (the zero
  // rectangle when none has one).
  static QRectF getContentRect(const CameraViewport::Renderers& renderers, const std::optional<Area>& area);

 private:
  CameraTransform clampTransform(const CameraConstraints& constraints, const CameraTransform& camera) const;

  Holder<CameraTransform> holder_;
};

}  // namespace quillet
