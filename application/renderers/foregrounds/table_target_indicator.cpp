/*
 * Highlights one target of a table: a full line, a border segment, or a cell or cell range with
 * its row and column bands. The build step takes shapes from the table's own geometry in its
 * unturned frame, then maps their corners or ends through the table's rotation and shear before
 * drawing. The kind of target held in the variant picks the branch, and the range end matters only
 * for cells.
 */
#include <application/renderers/foregrounds/table_target_indicator.h>

#include <application/renderers/elements/element_renderer_helpers.h>
#include <material_vireo/look/color_scheme.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillet {

TableTargetIndicatorRenderer::TableTargetIndicatorRenderer(TableElement table, TableHitTarget target, bool selected,
                                                           std::optional<TableCellTarget> rangeEnd)
    : geometry_(std::move(table)), target_(target), selected_(selected), rangeEnd_(rangeEnd) {}

void TableTargetIndicatorRenderer::build(QPainter& painter, QSizeF, const CameraTransform& camera,
                                         const ColorScheme* colors) {
  // Pen widths are divided by this to stay constant on screen: at zoom 2 a width of 3 becomes 1.5
  // document units. A zero, negative or NaN zoom falls back to 1.
  const double zoom = camera.size > 0 ? camera.size : 1;
  const QColor base = colors && colors->primary.isValid() ? colors->primary : QColor::fromRgba(0xFF2196F3);
  auto withOpacity = [&](double opacity) {
    QColor c = base;
    c.setAlphaF(float(opacity));
    return c;
  };
  const QRectF table = *geometry_.rect();
  const double angle = degreesToRadians(geometry_.rotation()), shear = geometry_.shear();
  auto map = [&](QPointF p) { return transformPointAbout(p, table.center(), angle, shear); };
  // Built from four mapped corners because a turned or sheared rectangle no longer fits a QRectF.
  auto path = [&](const QRectF& r) {
    QPainterPath p;
    p.moveTo(map(r.topLeft()));
    p.lineTo(map(r.topRight()));
    p.lineTo(map(r.bottomRight()));
    p.lineTo(map(r.bottomLeft()));
    p.closeSubpath();
    return p;
  };
  const std::int64_t rows = geometry_.rowCount(), columns = geometry_.columnCount();
  // An empty table would give the clamps below an upper bound of -1, under their lower bound of 0,
  // which std::clamp does not allow.
  if (rows < 1 || columns < 1) return;
  painter.save();
  auto drawBorder = [&](QLineF line) {
    const QLineF mapped(map(line.p1()), map(line.p2()));
    // The wide translucent stroke goes first, so the narrow solid one lies on top of its halo.
    painter.setPen(QPen(withOpacity(selected_ ? 0.32 : 0.2), (selected_ ? 8 : 6) / zoom, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(mapped);
    painter.setPen(QPen(base, (selected_ ? 3 : 2) / zoom, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(mapped);
  };
  std::visit(
      [&](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, TableLineTarget>) {
          const auto lines = t.axis == TableAxis::horizontal ? rows : columns;
          drawBorder(geometry_.fullBorderLine(t.axis, std::clamp<std::int64_t>(t.line, 0, lines)));
        } else if constexpr (std::is_same_v<T, TableBorderTarget>) {
          const bool h = t.axis == TableAxis::horizontal;
          // Segments run across the other axis: with 3 rows and 4 columns, a horizontal line has
          // segments 0 to 3 and a vertical one 0 to 2.
          drawBorder(geometry_.borderLine(t.axis, std::clamp<std::int64_t>(t.line, 0, h ? rows : columns),
                                          std::clamp<std::int64_t>(t.segment, 0, (h ? columns : rows) - 1)));
        } else {
          auto clampCell = [&](TableCellTarget c) {
            return TableCellTarget{std::clamp<std::int64_t>(c.row, 0, rows - 1),
                                   std::clamp<std::int64_t>(c.column, 0, columns - 1)};
          };
          // Without a range end both corners are the same cell, so the area is that cell alone.
          const TableCellTarget s = clampCell(t), r = clampCell(rangeEnd_.value_or(t));
          // The union makes the order of the corners irrelevant, so a range may end above or left
          // of its start.
          const QRectF area = geometry_.cellRect(s.row, s.column).united(geometry_.cellRect(r.row, r.column));
          painter.setBrush(Qt::NoBrush);
          painter.setPen(QPen(withOpacity(0.35), 1.5 / zoom));
          painter.drawPath(path(QRectF(QPointF(table.left(), area.top()), QPointF(table.right(), area.bottom()))));
          painter.drawPath(path(QRectF(QPointF(area.left(), table.top()), QPointF(area.right(), table.bottom()))));
          // Filled after the bands and outlined last, so the solid edge covers the faint band
          // lines that run along it.
          painter.fillPath(path(area), withOpacity(selected_ ? 0.24 : 0.12));
          painter.setPen(QPen(base, (selected_ ? 3 : 2) / zoom));
          painter.drawPath(path(area));
        }
      },
      target_);
  painter.restore();
}

}  // namespace quillet
