#pragma once

// The border lists of a table as lines of segments, stored flat line by line.
// Every function takes the stored list, which may be short or empty, with
// the table's number of lines and segments per line before the change and
// the fallback for missing entries (the table's border).

#include <quillet_api/models/table/table_element.h>

#include <cstdint>

namespace quillet::table_borders {

// lines * segments entries: the stored ones, then the fallback; surplus dropped.
List<TableBorderProperty> normalized(const List<TableBorderProperty>& list, std::int64_t lines, std::int64_t segments,
                                     const TableBorderProperty& fallback);
// The filled-out list with one entry replaced.
List<TableBorderProperty> withSegment(const List<TableBorderProperty>& list, std::int64_t lines, std::int64_t segments,
                                      std::int64_t line, std::int64_t segment, const TableBorderProperty& property,
                                      const TableBorderProperty& fallback);

// The operations that follow leave an empty list empty (all of it still means
// the fallback); any other list is filled out, then changed.

// A whole line of fallback entries becomes line number `line` (clamped).
List<TableBorderProperty> insertLine(const List<TableBorderProperty>& list, std::int64_t lines, std::int64_t segments,
                                     std::int64_t line, const TableBorderProperty& fallback);
// Every line gets a fallback entry at position `segment` (clamped).
List<TableBorderProperty> insertSegment(const List<TableBorderProperty>& list, std::int64_t lines,
                                        std::int64_t segments, std::int64_t segment,
                                        const TableBorderProperty& fallback);
// Removes line `line`, if there is one.
List<TableBorderProperty> removeLine(const List<TableBorderProperty>& list, std::int64_t lines, std::int64_t segments,
                                     std::int64_t line, const TableBorderProperty& fallback);
// Removes entry `segment` of every line, if lines have one.
List<TableBorderProperty> removeSegment(const List<TableBorderProperty>& list, std::int64_t lines,
                                        std::int64_t segments, std::int64_t segment,
                                        const TableBorderProperty& fallback);

}  // namespace quillet::table_borders
