/*
 * Reads and edits the cells, borders and row and column extents of a table whose stored lists may
 * be shorter than its grid. Lookups answer gaps with a default cell or the table's own border.
 * Edits leave this table as it is and return a changed one, or an equal copy when the size, an
 * index or a value is refused. To change an entry they first fill out the list it belongs to, so
 * that its flat index exists.
 */
#include <quillet_api/models/table/table_border_lists.h>
#include <quillet_api/models/table/table_element.h>
#include <quillet_api/models/table/table_weights.h>

#include <record_kit/core/errors.h>
#include <record_kit/json/json_write.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace quillet {

List<double> TableElement::normalizedRowSizes() const { return table_weights::normalized(rowSizes(), rows()); }

List<double> TableElement::normalizedColumnSizes() const { return table_weights::normalized(columnSizes(), columns()); }

// Cells lie row by row. A table of 2 rows and 3 columns with 4 stored cells gives 6 entries, the
// last two default; stored cells past the sixth are dropped.
List<TableCellProperty> TableElement::normalizedCells() const {
  const auto full = std::size_t(table_weights::boundedCount(rows()) * table_weights::boundedCount(columns()));
  std::vector<TableCellProperty> out;
  out.reserve(full);
  for (std::size_t i = 0; i < full; ++i) out.push_back(i < cells().size() ? cells()[i] : TableCellProperty());
  return List<TableCellProperty>(std::move(out));
}

TableCellProperty TableElement::cellAt(std::int64_t row, std::int64_t column) const {
  if (row < 0 || row >= rows() || column < 0 || column >= columns()) return TableCellProperty();
  // With 3 columns, row 1, column 2 is entry 5. The range check above matters: column 3 of row 0
  // would otherwise read the first cell of row 1.
  const auto index = std::size_t(row * columns() + column);
  return index < cells().size() ? cells()[index] : TableCellProperty();
}

// One more than the rows or columns the lines enclose: 2 rows have 3 horizontal lines, counting
// both outer edges.
std::int64_t TableElement::borderLines(TableAxis axis) const {
  return (axis == TableAxis::horizontal ? rows() : columns()) + 1;
}

std::int64_t TableElement::borderSegments(TableAxis axis) const {
  return axis == TableAxis::horizontal ? columns() : rows();
}

TableBorderProperty TableElement::borderAt(TableAxis axis, std::int64_t line, std::int64_t segment) const {
  const auto& list = axis == TableAxis::horizontal ? horizontalBorders() : verticalBorders();
  const auto segments = borderSegments(axis);
  if (line < 0 || line >= borderLines(axis) || segment < 0 || segment >= segments) return border();
  const auto index = std::size_t(line * segments + segment);
  return index < list.size() ? list[index] : border();
}

TableElement TableElement::setCell(std::int64_t row, std::int64_t column, const TableCellProperty& cell) const {
  // Must come before the index is used: normalizedCells() cuts its counts to the limits, while the
  // index below uses the uncut ones and could pass the end of the list.
  if (!tableSizeAllowed(rows(), columns())) return *this;
  if (row < 0 || row >= rows() || column < 0 || column >= columns()) return *this;
  auto all = normalizedCells().toVector();
  all[std::size_t(row * columns() + column)] = cell;
  return withCells(List<TableCellProperty>(std::move(all)));
}

TableElement TableElement::setBorder(TableAxis axis, std::int64_t line, std::int64_t segment,
                                     const TableBorderProperty& property) const {
  if (!tableSizeAllowed(rows(), columns())) return *this;
  const auto lines = borderLines(axis);
  const auto segments = borderSegments(axis);
  if (line < 0 || line >= lines || segment < 0 || segment >= segments) return *this;
  if (axis == TableAxis::horizontal)
    return withHorizontalBorders(
        table_borders::withSegment(horizontalBorders(), lines, segments, line, segment, property, border()));
  return withVerticalBorders(
      table_borders::withSegment(verticalBorders(), lines, segments, line, segment, property, border()));
}

// Each pass builds on the table the last one returned, so the segments add up.
TableElement TableElement::setBorderLine(TableAxis axis, std::int64_t line, const TableBorderProperty& property) const {
  if (line < 0 || line >= borderLines(axis)) return *this;
  TableElement out = *this;
  for (std::int64_t s = 0; s < borderSegments(axis); ++s) out = out.setBorder(axis, line, s, property);
  return out;
}

TableElement TableElement::setCellBorders(std::int64_t row, std::int64_t column,
                                          const TableBorderProperty& property) const {
  // setBorder alone would not catch row == rows(), as that is a valid line number: the bottom edge
  // of the table would change.
  if (row < 0 || row >= rows() || column < 0 || column >= columns()) return *this;
  return setBorder(TableAxis::horizontal, row, column, property)
      .setBorder(TableAxis::horizontal, row + 1, column, property)
      .setBorder(TableAxis::vertical, column, row, property)
      .setBorder(TableAxis::vertical, column + 1, row, property);
}

namespace {

// The coordinate of a point along the axis: y for rows, x for columns.
double along(TableAxis axis, const QPointF& p) { return axis == TableAxis::horizontal ? p.y() : p.x(); }

QPointF movedAlong(TableAxis axis, QPointF p, double delta) {
  if (axis == TableAxis::horizontal)
    p.setY(p.y() + delta);
  else
    p.setX(p.x() + delta);
  return p;
}

TableElement withWeights(const TableElement& table, TableAxis axis, List<double> weights, QPointF second) {
  // Weights and corner change in one step, since either alone would resize the other rows or
  // columns.
  return table.modified([&](TableElement::Fields& f) {
    (axis == TableAxis::horizontal ? f.rowSizes : f.columnSizes) = std::move(weights);
    f.secondPosition = second;
  });
}

// Weights share out the span between the two corners, so the second corner moves by what the row
// or column gains and the others keep their length. With weights 1, 1, 2 over a span of 200, a
// unit is 50; extent 75 for index 0 gives weight 1.5 and moves the corner by 25, and 225 / 4.5 is
// still 50.
TableElement setExtent(const TableElement& table, TableAxis axis, std::int64_t index, double extent) {
  if (!tableSizeAllowed(table.rows(), table.columns())) return table;
  auto weights =
      (axis == TableAxis::horizontal ? table.normalizedRowSizes() : table.normalizedColumnSizes()).toVector();
  // Written as a negation so that a NaN extent is refused too.
  if (index < 0 || index >= std::int64_t(weights.size()) || !(extent > 0)) return table;
  const double span = along(axis, table.secondPosition()) - along(axis, table.firstPosition());
  const double sum = table_weights::sum(weights);
  const double unit = std::abs(span) / sum;
  // A table with no span along the axis has unit 0, which would be divided by below.
  if (!(unit > 0) || !std::isfinite(unit)) return table;
  const double weight = std::max(extent / unit, table_weights::kMinWeight);
  // Taken from the weight after the minimum is applied, so the corner fits what is stored. The
  // sign follows the span: a second corner left of or above the first moves further that way.
  const double delta = (weight - weights[std::size_t(index)]) * unit * (span > 0 ? 1 : -1);
  // A weight or corner that JSON cannot hold would make the document unsavable.
  if (!std::isfinite(weight) || !std::isfinite(delta)) return table;
  weights[std::size_t(index)] = weight;
  return withWeights(table, axis, List<double>(std::move(weights)), movedAlong(axis, table.secondPosition(), delta));
}

}  // namespace

TableElement TableElement::setRowExtent(std::int64_t row, double extent) const {
  return setExtent(*this, TableAxis::horizontal, row, extent);
}

TableElement TableElement::setColumnExtent(std::int64_t column, double extent) const {
  return setExtent(*this, TableAxis::vertical, column, extent);
}

}  // namespace quillet
