#pragma once

#include <application/renderers/element_paint_renderer.h>
#include <application/renderers/hit_calculator.h>
#include <application/renderers/renderer.h>
#include <quillet_api/models/element/polygon_element.h>

#include <QPainterPath>

#include <memory>
#include <optional>

namespace quillet {

// The path through a polygon's points: straight between two points without
// handles, else a cubic curve whose missing control point is the end point
// itself. More than two points close when the first and the last lie less
// than 1 apart.
QPainterPath polygonPath(const List<PolygonPoint>& points);
// Whether the path closes (the rule above).
bool polygonCloses(const List<PolygonPoint>& points);
// The "d" attribute of the same path.
QString polygonSvgPath(const List<PolygonPoint>& points);

// Fills and strokes a polygon element with its two paints, writes it as one
// SVG path and moves or scales its points and handles together.
class PolygonRenderer : public Renderer<PolygonElement> {
 public:
  explicit PolygonRenderer(PolygonElement element, std::optional<QString> layer = std::nullopt,
                           std::optional<QRectF> rect = std::nullopt);
  ~PolygonRenderer() override;

  // The bounds of the points and their handles.
  std::optional<QRectF> rect() const override { return rect_; }
  // Grown by half the stroke width when the stroke shows.
  std::optional<QRectF> expandedRect() const override;

  QCoro::Task<> setup(NoteData document, AssetService* assets, DocumentPage page) override;
  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;
  void buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const override;
  bool onAssetUpdate(const QString& source) override;
  void dispose() override;

  // The points mapped so that rect()'s top-left goes to the position and its
  // sides scale by the factors; handles move along.
  List<PolygonPoint> movePoints(QPointF position, double scaleX, double scaleY) const;
  // The stroke width as painted: 0 for one below 0 or not a number.
  double strokeWidth() const;

 protected:
  std::shared_ptr<RendererBase> transformElement(QPointF position, double rotation, double scaleX, double scaleY,
                                                 double shear, double strokeScale) const override;

 private:
  QRectF rect_;
  std::optional<QPainterPath> path_;
  ElementPaintRenderer strokePaintRenderer_;
  ElementPaintRenderer fillPaintRenderer_;
};

}  // namespace quillet
