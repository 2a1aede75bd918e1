#pragma once

// The parts of a table the table tool points at, selects and opens the
// panel of: a cell, a whole row or column line, or one border segment.

#include <quillet_api/models/table/table_element.h>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace quillet {

// A cell of a table.
struct TableCellTarget {
  std::int64_t row = 0;
  std::int64_t column = 0;
  bool operator==(const TableCellTarget&) const = default;
};
// A whole row line (horizontal) or column line (vertical); line 0 is the top
// or left edge.
struct TableLineTarget {
  TableAxis axis = TableAxis::horizontal;
  std::int64_t line = 0;
  bool operator==(const TableLineTarget&) const = default;
};
// One segment of a line: on a row line the segment is a column index, on a
// column line a row index.
struct TableBorderTarget {
  TableAxis axis = TableAxis::horizontal;
  std::int64_t line = 0;
  std::int64_t segment = 0;
  bool operator==(const TableBorderTarget&) const = default;
};
using TableHitTarget = std::variant<TableCellTarget, TableLineTarget, TableBorderTarget>;

QString toString(const TableHitTarget& target);
std::size_t qHash(const TableHitTarget& target, std::size_t seed = 0);

// The cells of the block the two corners span (the second defaults to the
// first), row by row, columns ascending within a row.
std::vector<TableCellTarget> tableCellRange(TableCellTarget first, std::optional<TableCellTarget> second = std::nullopt);

// The selection fitted into a table of that many rows and columns (upper
// bounds only).
TableHitTarget clampTableTarget(const TableHitTarget& target, std::int64_t rows, std::int64_t columns);

// The part of a table whose panel the property card shows: the target and,
// for a cell range, the range's far corner.
struct TableSelectionTarget {
  TableHitTarget target;
  std::optional<TableCellTarget> rangeEnd;
  bool operator==(const TableSelectionTarget&) const = default;
};

}  // namespace quillet
