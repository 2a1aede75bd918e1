#pragma once

// The transform box around a selection: its frame, eight resize handles and
// (when rotatable) a rotate handle above the top edge; what a drag of it
// does; the cursor over it; and the renderers that draw the box, a plain
// rubber band and a lasso. The box lives in its own frame, the document
// turned by minus its rotation about the origin, so it stays upright on
// screen whatever the camera does. It changes no document itself.

#include <application/renderers/renderer.h>
#include <material_vireo/look/color_scheme.h>

#include <QPointF>
#include <QImage>
#include <QRectF>
#include <QTransform>

#include <functional>
#include <optional>
#include <vector>

namespace quillet {

enum class SelectionScaleMode { scale, scaleProp };

// In the order of hit testing, tie-breaking and drawing; `center` is the
// rotate handle above the top edge, not the box's centre.
enum class SelectionTransformCorner {
  center,
  topLeft,
  topCenter,
  topRight,
  centerLeft,
  centerRight,
  bottomLeft,
  bottomCenter,
  bottomRight,
};

// Where a handle sits on the rectangle; with a zoom the handles are pushed
// out as if the box were at least 80 view units wide and tall.
QPointF selectionHandlePosition(std::optional<SelectionTransformCorner> corner, const QRectF& rect,
                                std::optional<double> zoom = std::nullopt);

// What a drag does: scale about the box's top-left corner, then move by
// `position`; `rotation` (degrees) about the centre of the scaled box.
struct TransformResult {
  QPointF position;
  double rotation = 0;
  double scaleX = 1;
  double scaleY = 1;

  bool operator==(const TransformResult&) const = default;
  QPointF scalePoint(QPointF point, const QRectF& rect) const;
  // Normalised: a negative factor flips the box rather than inverting it.
  QRectF scaleRect(const QRectF& rect, const QRectF& reference) const;
};

// Draws the box (with handles and the mode glyph) or, without a scale mode,
// a plain frame; turned by `rotation` degrees about its centre.
class RectSelectionForegroundRenderer : public Renderer<QRectF> {
 public:
  RectSelectionForegroundRenderer(QRectF rect, std::optional<SelectionScaleMode> scaleMode = std::nullopt,
                                  std::optional<SelectionTransformCorner> currentCorner = std::nullopt,
                                  bool rotatable = false, bool boxHidden = false, double rotation = 0)
      : Renderer(rect),
        scaleMode_(scaleMode),
        currentCorner_(currentCorner),
        rotatable_(rotatable),
        boxHidden_(boxHidden),
        rotation_(rotation) {}

  std::optional<QRectF> rect() const override { return element(); }
  double rotation() const override { return rotation_; }
  std::optional<SelectionScaleMode> scaleMode() const { return scaleMode_; }
  std::optional<SelectionTransformCorner> currentCorner() const { return currentCorner_; }
  bool boxHidden() const { return boxHidden_; }
  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;

 private:
  std::optional<SelectionScaleMode> scaleMode_;
  std::optional<SelectionTransformCorner> currentCorner_;
  bool rotatable_;
  bool boxHidden_;
  double rotation_;
};

// The lasso being drawn: a closed, lightly filled polygon.
class LassoSelectionForegroundRenderer : public Renderer<std::vector<QPointF>> {
 public:
  LassoSelectionForegroundRenderer(std::vector<QPointF> points, std::optional<ColorScheme> scheme)
      : Renderer(std::move(points)), scheme_(std::move(scheme)) {}
  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;

 private:
  std::optional<ColorScheme> scheme_;
};

class RectSelectionForegroundManager {
 public:
  explicit RectSelectionForegroundManager(bool rotatable) : rotatable_(rotatable) {}

  bool rotatable() const { return rotatable_; }
  const QRectF& selectionBox() const { return selectionBox_; }
  SelectionScaleMode scaleMode() const { return scaleMode_; }
  double boxRotation() const { return boxRotation_; }
  std::optional<SelectionTransformCorner> currentCorner() const { return currentCorner_; }
  const std::optional<QPointF>& transformStart() const { return transformStart_; }
  const std::optional<QPointF>& transformCurrent() const { return transformCurrent_; }
  void setForceProportional(bool force) { forceProportional_ = force; }

  // The rectangle is in the box frame; rotation in radians.
  void select(std::optional<QRectF> rect, double rotation = 0);
  void deselect() { select(std::nullopt); }
  void resetTransform();
  void reset();
  bool isValid() const;
  QPointF pivot() const { return selectionBox_.center(); }
  bool isInsideSelection() const;
  bool isMoving() const { return transformStart_ && !currentCorner_; }
  bool contains(QPointF position) const;
  QRectF getHitRect(double zoom, double factor) const;
  std::optional<SelectionTransformCorner> getCornerHit(QPointF position, double zoom, double factor) const;
  bool shouldTransform(QPointF position, double zoom, double factor) const;
  bool startTransform(QPointF position, double zoom, double factor);
  void startTransformWithCorner(std::optional<SelectionTransformCorner> corner, std::optional<QPointF> position);
  void updateCursor(double zoom, double factor, double cameraRotation);
  void updateCurrentPosition(QPointF position, const std::function<QPointF(QPointF)>& snapPosition = {});
  void updateModifiers(bool centerScaling, bool invertProportional);
  SelectionScaleMode toggleTransformMode();
  std::optional<TransformResult> getTransform() const;
  QRectF getTransformedSelection() const;
  std::shared_ptr<RectSelectionForegroundRenderer> renderer() const;
  std::optional<Qt::CursorShape> cursor() const;

  // Document point into the box frame and back.
  QPointF toLocal(QPointF position) const;
  QPointF toGlobal(QPointF position) const;

 private:
  std::optional<SelectionTransformCorner> cornerHitLocal(QPointF local, double zoom, double factor) const;

  bool rotatable_;
  QRectF selectionBox_;
  SelectionScaleMode scaleMode_ = SelectionScaleMode::scale;
  bool invertProportional_ = false;
  bool centerScaling_ = false;
  bool forceProportional_ = false;
  double viewRotation_ = 0;
  double boxRotation_ = 0;
  std::optional<SelectionTransformCorner> currentCorner_;
  std::optional<QPointF> transformStart_;
  std::optional<QPointF> transformCurrent_;
};

}  // namespace quillet

namespace quillet {

// A large selection while it is dragged: its renderers painted once into an
// image at the camera's scale, then drawn every frame under the drag's
// transform, so a frame costs one image draw however many elements move.
class SelectionPictureRenderer : public RendererBase {
 public:
  // None when the renderers have no bounds or the image would be empty.
  static std::shared_ptr<SelectionPictureRenderer> paint(const std::vector<std::shared_ptr<RendererBase>>& renderers,
                                                         const CameraTransform& camera);

  std::shared_ptr<SelectionPictureRenderer> withTransform(const QTransform& transform) const;
  std::optional<QRectF> rect() const override { return std::nullopt; }
  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;

 private:
  SelectionPictureRenderer(std::shared_ptr<const QImage> image, QRectF bounds, QTransform transform)
      : image_(std::move(image)), bounds_(bounds), transform_(transform) {}
  std::shared_ptr<const QImage> image_;
  QRectF bounds_;
  QTransform transform_;
};

// The drag's transform as a map of document points: the box frame's
// rotation undone, the scale and move, the rotation about the new centre,
// the frame's rotation again.
QTransform selectionTransformMatrix(const TransformResult& transform, const QRectF& box, double boxRotation);

}  // namespace quillet
