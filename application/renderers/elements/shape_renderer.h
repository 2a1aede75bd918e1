#pragma once

#include <application/renderers/element_paint_renderer.h>
#include <application/renderers/renderer.h>
#include <quillet_api/models/element/shape_element.h>

#include <QPainterPath>

#include <memory>
#include <optional>

namespace quillet {

// Paints a rectangle with rounded corners, an ellipse, a triangle or a line
// between the element's two positions. The stroke lies inside the element's
// rectangle; a line runs between the raw positions.
class ShapeRenderer : public Renderer<ShapeElement> {
 public:
  explicit ShapeRenderer(ShapeElement element, std::optional<QString> layer = std::nullopt);
  ~ShapeRenderer() override;

  // The rectangle the two positions span, in either order.
  std::optional<QRectF> rect() const override;
  // A horizontal or vertical line is grown so that it has an area to hit.
  std::optional<QRectF> expandedRect() const override;

  QCoro::Task<> setup(NoteData document, AssetService* assets, DocumentPage page) override;
  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;
  void buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const override;
  bool onAssetUpdate(const QString& source) override;
  void dispose() override;

  // The lengths of a dash and of a gap of a dotted stroke, as painted and
  // exported.
  struct DashPattern {
    double dash = 0;
    double gap = 0;
  };
  DashPattern dashPattern() const;
  // The contours of the path cut into dashes and gaps by the stroke style;
  // the path itself for a solid style or a hairline.
  QPainterPath createDashedPath(const QPainterPath& path) const;
  // "dash,gap" for a dotted style, none for a solid one.
  std::optional<QString> svgDashArray() const;
  // The stroke width as painted: 0 for a stored width below 0 or not a number.
  double strokeWidth() const;

 protected:
  std::shared_ptr<RendererBase> transformElement(QPointF position, double rotation, double scaleX, double scaleY,
                                                 double shear, double strokeScale) const override;

 private:
  QPainterPath outlinePath(const QRectF& inner) const;
  bool hasFinitePositions() const;
  void drawStyledPath(QPainter& painter, const QPainterPath& path, const Paint& paint) const;

  ElementPaintRenderer strokePaintRenderer_;
  ElementPaintRenderer fillPaintRenderer_;
};

}  // namespace quillet
