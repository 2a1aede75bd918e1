/*
 * Handles the three kinds of table target as one variant: writes them as text, hashes them, lists
 * the cells between two corners and fits a selection to a table's size. toString, qHash and
 * clampTableTarget visit the variant and choose a branch by type at compile time. Their last else
 * takes whatever kinds are left, so a new kind of target would land there unless it gets its own
 * branch.
 */
#include <application/renderers/elements/table_hit_target.h>

#include <QHash>

#include <algorithm>
#include <type_traits>

namespace quillet {

namespace {

const char* tableAxisName(TableAxis axis) { return axis == TableAxis::horizontal ? "horizontal" : "vertical"; }

}  // namespace

QString toString(const TableHitTarget& target) {
  return std::visit(
      [](const auto& t) -> QString {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, TableCellTarget>)
          return QStringLiteral("TableHitTarget.cell(row: %1, column: %2)").arg(t.row).arg(t.column);
        else if constexpr (std::is_same_v<T, TableLineTarget>)
          return QStringLiteral("TableHitTarget.line(axis: TableAxis.%1, line: %2)").arg(tableAxisName(t.axis)).arg(t.line);
        else
          return QStringLiteral("TableHitTarget.border(axis: TableAxis.%1, line: %2, segment: %3)")
              .arg(tableAxisName(t.axis))
              .arg(t.line)
              .arg(t.segment);
      },
      target);
}

std::size_t qHash(const TableHitTarget& target, std::size_t seed) {
  return std::visit(
      [&](const auto& t) -> std::size_t {
        using T = std::decay_t<decltype(t)>;
        // The leading 0, 1 or 2 keeps a cell and a line with the same numbers apart. The fields
        // hashed are those operator== compares, so equal targets hash alike.
        if constexpr (std::is_same_v<T, TableCellTarget>)
          return qHashMulti(seed, 0, t.row, t.column);
        else if constexpr (std::is_same_v<T, TableLineTarget>)
          return qHashMulti(seed, 1, int(t.axis), t.line);
        else
          return qHashMulti(seed, 2, int(t.axis), t.line, t.segment);
      },
      target);
}

std::vector<TableCellTarget> tableCellRange(TableCellTarget first, std::optional<TableCellTarget> second) {
  const TableCellTarget other = second.value_or(first);
  std::vector<TableCellTarget> result;
  // Both ends are included and the corners may come in any order: (2, 3) and (1, 4) give (1, 3),
  // (1, 4), (2, 3), (2, 4).
  for (auto r = std::min(first.row, other.row); r <= std::max(first.row, other.row); ++r)
    for (auto c = std::min(first.column, other.column); c <= std::max(first.column, other.column); ++c)
      result.push_back({r, c});
  return result;
}

TableHitTarget clampTableTarget(const TableHitTarget& target, std::int64_t rows, std::int64_t columns) {
  // A table without rows or columns still gives index 0 instead of -1.
  const std::int64_t lastRow = std::max<std::int64_t>(rows - 1, 0), lastColumn = std::max<std::int64_t>(columns - 1, 0);
  return std::visit(
      [&](auto t) -> TableHitTarget {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, TableCellTarget>) {
          t.row = std::min(t.row, lastRow);
          t.column = std::min(t.column, lastColumn);
        } else {
          const bool h = t.axis == TableAxis::horizontal;
          t.line = std::min(t.line, h ? rows : columns);
          if constexpr (std::is_same_v<T, TableBorderTarget>) t.segment = std::min(t.segment, h ? lastColumn : lastRow);
        }
        return t;
      },
      target);
}

}  // namespace quillet
