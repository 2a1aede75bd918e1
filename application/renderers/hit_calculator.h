#pragma once

// Whether a query polygon (a lasso, a selection rectangle) hits one element.
// A calculator holds only plain values, so a ray cast may copy calculators
// into a background worker.

#include <quillet_api/models/element/point.h>
#include <quillet_api/models/tool/hit_element_mode.h>
#include <record_kit/core/list.h>

#include <QPointF>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class RendererBase;

using Polygon = std::vector<QPointF>;

class HitCalculator {
 public:
  virtual ~HitCalculator() = default;
  virtual bool hitPolygon(const Polygon& query, HitElementMode mode) const = 0;

  // The mode's answer for an element whose outline is `outline`.
  static bool hitShape(const Polygon& query, const Polygon& outline, HitElementMode mode);
  // Whether the two overlap: their outlines cross or touch, or one holds the other.
  static bool isPolygonInPolygon(const Polygon& a, const Polygon& b);
  // Inside or on the outline (even-odd rule); false for anything not finite.
  static bool isPointInPolygon(const Polygon& polygon, QPointF point);
  static bool isFinitePolygon(const Polygon& polygon);
};

using HitCalculatorPtr = std::shared_ptr<const HitCalculator>;

// The element's unrotated rectangle.
class DefaultHitCalculator : public HitCalculator {
 public:
  explicit DefaultHitCalculator(std::optional<QRectF> rect) : rect_(rect) {}
  bool hitPolygon(const Polygon& query, HitElementMode mode) const override;

 private:
  std::optional<QRectF> rect_;
};

// Undoes the element's rotation and shear on the query, so the wrapped
// calculator works in the element's own frame.
class TransformedHitCalculator : public HitCalculator {
 public:
  TransformedHitCalculator(HitCalculatorPtr calculator, QPointF center, double angle, double shear)
      : calculator_(std::move(calculator)), center_(center), angle_(angle), shear_(shear) {}
  bool hitPolygon(const Polygon& query, HitElementMode mode) const override;

 private:
  QPointF inverse(QPointF p) const;
  HitCalculatorPtr calculator_;
  QPointF center_;
  double angle_;
  double shear_;
};

// A pen stroke's centre line, without its width.
class PathHitCalculator : public HitCalculator {
 public:
  explicit PathHitCalculator(List<PathPoint> points) : points_(std::move(points)) {}
  bool hitPolygon(const Polygon& query, HitElementMode mode) const override;

 private:
  List<PathPoint> points_;
};

class ShapeElement;

// A shape element: its triangle, rectangle, line or ellipse.
class ShapeHitCalculator : public HitCalculator {
 public:
  ShapeHitCalculator(std::shared_ptr<const ShapeElement> element, QRectF rect)
      : element_(std::move(element)), rect_(rect) {}
  bool hitPolygon(const Polygon& query, HitElementMode mode) const override;

 private:
  bool hitEllipse(const Polygon& query, HitElementMode mode) const;
  std::shared_ptr<const ShapeElement> element_;
  QRectF rect_;
};

// A polygon's flattened outline, always taken as closed; its bounds grown
// by half the stroke width where the stroke shows.
class PolygonHitCalculator : public HitCalculator {
 public:
  PolygonHitCalculator(const List<PolygonPoint>& points, const QRectF& rect, double strokeMargin);
  bool hitPolygon(const Polygon& query, HitElementMode mode) const override;

  // Each straight segment's end, or ten samples along each curve; a last
  // point equal to the first is dropped.
  static Polygon collectPoints(const List<PolygonPoint>& points);

 private:
  Polygon points_;
  QRectF bounds_;
};

// The renderer's calculator: the stroke's path for a pen renderer, the
// outline of a shape or a polygon, the rectangle otherwise; wrapped to undo a rotation or shear.
HitCalculatorPtr hitCalculatorOf(const RendererBase& renderer);

}  // namespace quillet
