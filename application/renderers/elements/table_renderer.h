#pragma once

#include <application/renderers/elements/table_hit_target.h>
#include <application/renderers/renderer.h>
#include <quillet_api/models/table/table_element.h>

#include <QLineF>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace quillet {

// Paints a table, writes it as SVG and answers where its lines, cells and
// borders lie. All geometry is in the table's own frame: the document frame
// with the rotation and shear undone about the centre of its rectangle.
class TableRenderer : public Renderer<TableElement> {
 public:
  explicit TableRenderer(TableElement element, std::optional<QString> layer = std::nullopt);

  std::optional<QRectF> rect() const override;
  std::optional<QRectF> expandedRect() const override;

  // Rows and columns as drawn: the stored counts cut to the table limits, so
  // a table built in code cannot make a paint unbounded.
  std::int64_t rowCount() const { return std::int64_t(rowBoundaries_.size()) - 1; }
  std::int64_t columnCount() const { return std::int64_t(columnBoundaries_.size()) - 1; }
  // rows + 1 y values, top first; columns + 1 x values, left first.
  const std::vector<double>& rowBoundaries() const { return rowBoundaries_; }
  const std::vector<double>& columnBoundaries() const { return columnBoundaries_; }

  QRectF cellRect(std::int64_t row, std::int64_t column) const;
  QLineF borderLine(TableAxis axis, std::int64_t line, std::int64_t segment) const;
  QLineF fullBorderLine(TableAxis axis, std::int64_t line) const;
  // A document point in the table's frame.
  QPointF tablePosition(QPointF point) const;
  // The cell under the point, or the nearest edge cell outside the table.
  TableCellTarget cellTargetAtPosition(QPointF point) const;
  // A cell, or the border segment nearest within the tolerance (document
  // units); none outside the table grown by the tolerance.
  std::optional<TableHitTarget> hitTarget(QPointF point, double tolerance) const;

  // The band of the boundaries the value lies in: 0 before the first inner
  // boundary, the last one at or beyond the last boundary.
  static std::int64_t bandIndex(const std::vector<double>& boundaries, double value);

  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;
  void buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const override;

  // Dash and gap of a dotted border, in document units; the step they make
  // together never falls below kMinDashStep.
  struct DashPattern {
    double dash = 0;
    double gap = 0;
  };
  static DashPattern dashPattern(const TableBorderProperty& border);
  static constexpr double kMinDashStep = 0.1;

 protected:
  std::shared_ptr<RendererBase> transformElement(QPointF position, double rotation, double scaleX, double scaleY,
                                                 double shear, double strokeScale) const override;

 private:
  QRectF rect_;
  std::vector<double> rowBoundaries_;
  std::vector<double> columnBoundaries_;
  double widestBorder_ = 0;
};

}  // namespace quillet
