/*
 * Edits table borders held in a flat list, line after line, with the border of a segment at line *
 * segments + segment. Each edit first has filledOut bring the list to its full length, so that
 * positions can be computed without regard to short lists. The counts passed in describe the grid
 * before the change. Inserting into or removing from an empty list returns it empty, while
 * normalized and withSegment fill it with the fallback.
 */
#include <quillet_api/models/table/table_border_lists.h>

#include <algorithm>
#include <vector>

namespace quillet::table_borders {

namespace {

std::vector<TableBorderProperty> filledOut(const List<TableBorderProperty>& list, std::int64_t lines,
                                           std::int64_t segments, const TableBorderProperty& fallback) {
  // Negative counts are taken as zero. For 2 lines of 3 segments the full length is 6: a list of 4
  // gains two fallbacks, and one of 8 loses its last two.
  const std::size_t full = std::size_t(std::max<std::int64_t>(lines, 0) * std::max<std::int64_t>(segments, 0));
  std::vector<TableBorderProperty> out;
  out.reserve(full);
  for (std::size_t i = 0; i < full; ++i) out.push_back(i < list.size() ? list[i] : fallback);
  return out;
}

}  // namespace

List<TableBorderProperty> normalized(const List<TableBorderProperty>& list, std::int64_t lines, std::int64_t segments,
                                     const TableBorderProperty& fallback) {
  return List<TableBorderProperty>(filledOut(list, lines, segments, fallback));
}

List<TableBorderProperty> withSegment(const List<TableBorderProperty>& list, std::int64_t lines, std::int64_t segments,
                                      std::int64_t line, std::int64_t segment, const TableBorderProperty& property,
                                      const TableBorderProperty& fallback) {
  auto out = filledOut(list, lines, segments, fallback);
  out[std::size_t(line * segments + segment)] = property;
  return List<TableBorderProperty>(std::move(out));
}

List<TableBorderProperty> insertLine(const List<TableBorderProperty>& list, std::int64_t lines, std::int64_t segments,
                                     std::int64_t line, const TableBorderProperty& fallback) {
  if (list.empty()) return list;
  auto out = filledOut(list, lines, segments, fallback);
  const auto at = std::clamp<std::int64_t>(line, 0, lines) * segments;
  out.insert(out.begin() + at, std::size_t(segments), fallback);
  return List<TableBorderProperty>(std::move(out));
}

List<TableBorderProperty> insertSegment(const List<TableBorderProperty>& list, std::int64_t lines,
                                        std::int64_t segments, std::int64_t segment,
                                        const TableBorderProperty& fallback) {
  if (list.empty()) return list;
  // The filled list stays untouched as the source, because inserting in place would shift the
  // offsets of later lines.
  const auto full = filledOut(list, lines, segments, fallback);
  const auto at = std::clamp<std::int64_t>(segment, 0, segments);
  std::vector<TableBorderProperty> out;
  // Each line grows by one segment.
  out.reserve(full.size() + std::size_t(lines));
  for (std::int64_t l = 0; l < lines; ++l) {
    const auto first = full.begin() + l * segments;
    // Copies the part before the new segment, then the fallback, then the rest: a, b, c with at =
    // 1 becomes a, fallback, b, c.
    out.insert(out.end(), first, first + at);
    out.push_back(fallback);
    out.insert(out.end(), first + at, first + segments);
  }
  return List<TableBorderProperty>(std::move(out));
}

List<TableBorderProperty> removeLine(const List<TableBorderProperty>& list, std::int64_t lines, std::int64_t segments,
                                     std::int64_t line, const TableBorderProperty& fallback) {
  if (list.empty()) return list;
  auto out = filledOut(list, lines, segments, fallback);
  // A line outside the grid removes nothing, but the result is still filled out to full length.
  if (line >= 0 && line < lines) out.erase(out.begin() + line * segments, out.begin() + (line + 1) * segments);
  return List<TableBorderProperty>(std::move(out));
}

List<TableBorderProperty> removeSegment(const List<TableBorderProperty>& list, std::int64_t lines,
                                        std::int64_t segments, std::int64_t segment,
                                        const TableBorderProperty& fallback) {
  if (list.empty()) return list;
  auto full = filledOut(list, lines, segments, fallback);
  // Also returns when segments is zero or less, so the remainder below never divides by zero.
  if (segment < 0 || segment >= segments) return List<TableBorderProperty>(std::move(full));
  std::vector<TableBorderProperty> out;
  out.reserve(full.size());
  // The remainder is an item's segment within its line: removing segment 1 of 3 from a, b, c, d,
  // e, f leaves a, c, d, f.
  for (std::int64_t i = 0; i < std::int64_t(full.size()); ++i)
    if (i % segments != segment) out.push_back(full[std::size_t(i)]);
  return List<TableBorderProperty>(std::move(out));
}

}  // namespace quillet::table_borders
