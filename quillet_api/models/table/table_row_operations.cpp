/*
 * Inserting or removing a row or column has to change five things together: weights, cells, both
 * border lists and the count, with the far corner moved so that the remaining rows or columns keep
 * their size. Each operation first refuses unsuitable sizes, then computes weights and cells from
 * the filled-out lists, and finally stores everything in one modification. moveBorder keeps the
 * counts and shifts weight instead. Refused requests return the table unchanged.
 */
#include <quillet_api/models/table/table_border_lists.h>
#include <quillet_api/models/table/table_element.h>
#include <quillet_api/models/table/table_weights.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillet {

namespace {

// The weights stored after an insertion or removal: an empty list stays
// empty (every weight stays 1), any other one is replaced by the changed
// normalized weights.
template <class Change>
List<double> changedSizes(const List<double>& stored, const List<double>& normalized, Change change) {
  // The stored list decides, since the normalized one has an entry for every row or column and
  // would not show that nothing was stored.
  if (stored.empty()) return stored;
  auto weights = normalized.toVector();
  change(weights);
  return List<double>(std::move(weights));
}

// How far the far corner moves, or 0 where weights or corners would give
// no number.
double growth(double value) { return std::isfinite(value) ? value : 0; }

}  // namespace

TableElement TableElement::insertColumn(std::int64_t index) const {
  // The size after the insertion is what counts, so a table already at a limit stays as it is.
  if (!tableSizeAllowed(rows(), columns() + 1)) return *this;
  // An index past either end is not refused: -1 inserts in front, a large one after the last
  // column.
  const auto k = std::clamp<std::int64_t>(index, 0, columns());
  const auto weights = normalizedColumnSizes();
  const double sum = table_weights::sum(weights.vec());
  std::vector<TableCellProperty> cells;
  const auto old = normalizedCells();
  cells.reserve(old.size() + std::size_t(rows()));
  for (std::int64_t r = 0; r < rows(); ++r) {
    // Start of row r in the flat list. The row is copied in two parts with a default cell between
    // them, so later rows shift by one more cell each.
    const auto row = old.begin() + r * columns();
    cells.insert(cells.end(), row, row + k);
    cells.push_back(TableCellProperty());
    cells.insert(cells.end(), row + k, row + columns());
  }
  const double width = secondPosition().x() - firstPosition().x();
  // The right-hand sides read this table and not f. The old counts therefore hold for every line,
  // whatever order the fields are assigned in.
  return modified([&](Fields& f) {
    f.columnSizes = changedSizes(columnSizes(), weights, [&](auto& w) { w.insert(w.begin() + k, 1.0); });
    f.cells = List<TableCellProperty>(std::move(cells));
    f.horizontalBorders = table_borders::insertSegment(horizontalBorders(), rows() + 1, columns(), k, border());
    // Line k stays as the left edge of the new column, and the new line k + 1 becomes its right
    // edge. Inserting at 0 thus keeps the outer left border; inserting at the end makes the new
    // fallback line the outer right one.
    f.verticalBorders = table_borders::insertLine(verticalBorders(), columns() + 1, rows(), k + 1, border());
    // The new column weighs 1, which is worth width / sum. With width 300 and weights 1 and 2 the
    // corner moves by 100, and the old columns keep 100 and 200.
    f.secondPosition.setX(secondPosition().x() + growth(width / sum));
    f.columns = columns() + 1;
  });
}

TableElement TableElement::insertRow(std::int64_t index) const {
  if (!tableSizeAllowed(rows() + 1, columns())) return *this;
  const auto k = std::clamp<std::int64_t>(index, 0, rows());
  const auto weights = normalizedRowSizes();
  const double sum = table_weights::sum(weights.vec());
  auto cells = normalizedCells().toVector();
  // Entry k * columns() is where row k begins, so a whole row of default cells goes in there and
  // the following rows move down intact.
  cells.insert(cells.begin() + k * columns(), std::size_t(columns()), TableCellProperty());
  const double height = secondPosition().y() - firstPosition().y();
  return modified([&](Fields& f) {
    f.rowSizes = changedSizes(rowSizes(), weights, [&](auto& w) { w.insert(w.begin() + k, 1.0); });
    f.cells = List<TableCellProperty>(std::move(cells));
    // As with columns, line k remains the top edge of the new row and the added line becomes its
    // bottom edge.
    f.horizontalBorders = table_borders::insertLine(horizontalBorders(), rows() + 1, columns(), k + 1, border());
    f.verticalBorders = table_borders::insertSegment(verticalBorders(), columns() + 1, rows(), k, border());
    f.secondPosition.setY(secondPosition().y() + growth(height / sum));
    f.rows = rows() + 1;
  });
}

TableElement TableElement::removeColumn(std::int64_t index) const {
  // Within the limits the filled-out lists have exactly as many entries as the counts say, which
  // the indexing below relies on.
  if (!tableSizeAllowed(rows(), columns())) return *this;
  // The last remaining column cannot be removed, because a table needs at least one.
  if (columns() < 2 || index < 0 || index >= columns()) return *this;
  const auto weights = normalizedColumnSizes();
  // Taken before the weight is erased: with width 400 and weights 1 and 3, removing column 1 has
  // share 0.75, so the corner moves back by 300 and the other column keeps its 100.
  const double share = weights[std::size_t(index)] / table_weights::sum(weights.vec());
  std::vector<TableCellProperty> cells;
  const auto old = normalizedCells();
  cells.reserve(old.size());
  for (std::size_t i = 0; i < old.size(); ++i)
    if (std::int64_t(i) % columns() != index) cells.push_back(old[i]);
  const double width = secondPosition().x() - firstPosition().x();
  return modified([&](Fields& f) {
    f.columnSizes = changedSizes(columnSizes(), weights, [&](auto& w) { w.erase(w.begin() + index); });
    f.cells = List<TableCellProperty>(std::move(cells));
    f.horizontalBorders = table_borders::removeSegment(horizontalBorders(), rows() + 1, columns(), index, border());
    // The right edge goes and the left edge stays. Removing the last column therefore turns the
    // inner line before it into the outer border.
    f.verticalBorders = table_borders::removeLine(verticalBorders(), columns() + 1, rows(), index + 1, border());
    f.secondPosition.setX(secondPosition().x() - growth(width * share));
    f.columns = columns() - 1;
  });
}

TableElement TableElement::removeRow(std::int64_t index) const {
  if (!tableSizeAllowed(rows(), columns())) return *this;
  if (rows() < 2 || index < 0 || index >= rows()) return *this;
  const auto weights = normalizedRowSizes();
  const double share = weights[std::size_t(index)] / table_weights::sum(weights.vec());
  auto cells = normalizedCells().toVector();
  // A row is one contiguous block, so a single erase is enough where removeColumn has to pick
  // cells out of every row.
  cells.erase(cells.begin() + index * columns(), cells.begin() + (index + 1) * columns());
  const double height = secondPosition().y() - firstPosition().y();
  return modified([&](Fields& f) {
    f.rowSizes = changedSizes(rowSizes(), weights, [&](auto& w) { w.erase(w.begin() + index); });
    f.cells = List<TableCellProperty>(std::move(cells));
    f.horizontalBorders = table_borders::removeLine(horizontalBorders(), rows() + 1, columns(), index + 1, border());
    f.verticalBorders = table_borders::removeSegment(verticalBorders(), columns() + 1, rows(), index, border());
    f.secondPosition.setY(secondPosition().y() - growth(height * share));
    f.rows = rows() - 1;
  });
}

TableElement TableElement::moveBorder(TableAxis axis, std::int64_t line, double delta) const {
  if (!tableSizeAllowed(rows(), columns())) return *this;
  const bool horizontal = axis == TableAxis::horizontal;
  auto weights = (horizontal ? normalizedRowSizes() : normalizedColumnSizes()).toVector();
  const auto count = std::int64_t(weights.size());
  if (line <= 0 || line > count || !std::isfinite(delta)) return *this;
  const double total = table_weights::sum(weights);
  if (!std::isfinite(total)) return *this;
  QPointF second = secondPosition();
  if (line == count) {
    // The outer edge: the last row or column grows, and the table with it.
    const double last = weights.back();
    const double grown = std::max(table_weights::kMinWeight, last + delta * total);
    // Computed from the weight after the minimum was applied. With weights 1 and 1, a span of 200
    // and delta -1, the last weight stops at 0.1 and the corner moves by -90, leaving 110 for a
    // weight of 1.1.
    const double f = (grown - last) / total;
    const double span = horizontal ? second.y() - firstPosition().y() : second.x() - firstPosition().x();
    const double move = span * f;
    if (!std::isfinite(grown) || !std::isfinite(move)) return *this;
    weights.back() = grown;
    if (horizontal)
      second.setY(second.y() + move);
    else
      second.setX(second.x() + move);
  } else {
    // An inner line: weight moves between its two neighbours, which keep at
    // least the minimum each. Neighbours already below it (weights read from
    // a document) leave no room: the limits would cross.
    const double before = weights[std::size_t(line - 1)];
    const double after = weights[std::size_t(line)];
    // The range of weight that may move: for 1 before and 0.5 after, from -0.9 to 0.4.
    const double lower = table_weights::kMinWeight - before;
    const double upper = after - table_weights::kMinWeight;
    // std::clamp requires its lower bound not to exceed the upper one, so this has to be ruled out
    // first.
    if (lower > upper) return *this;
    const double d = std::clamp(delta * total, lower, upper);
    // What one side gains the other loses, so the sum and with it the second corner stay the same.
    weights[std::size_t(line - 1)] = before + d;
    weights[std::size_t(line)] = after - d;
  }
  return modified([&](Fields& f) {
    (horizontal ? f.rowSizes : f.columnSizes) = List<double>(std::move(weights));
    f.secondPosition = second;
  });
}

}  // namespace quillet
