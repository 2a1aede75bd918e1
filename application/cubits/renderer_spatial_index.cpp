/*
 * Finds the renderers that meet a rectangle, or that carry an element id, without a walk of the
 * whole list in the usual case. Each renderer is known by its position in the list, filed under
 * grid cells, as large or as unbounded; a query gathers positions from these and then tests the
 * stored bounds. Positions never shift, because a removal just marks its entry. Bounds are read
 * once, when a renderer is indexed, so later changes to them are not seen.
 */
#include <application/cubits/renderer_spatial_index.h>

#include <application/helpers/index_marks.h>
#include <application/renderers/renderer.h>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

// Cells far beyond any real page; coordinates past them are not gridded.
constexpr double kMaxCell = 1e15;

}  // namespace

// Ids that share their tail and length collide, which costs a comparison but never a wrong match.
std::size_t RendererIdHash::operator()(const QString& id) const {
  constexpr qsizetype kTail = 8;
  return qHash(QStringView(id).right(kTail)) ^ std::size_t(id.size());
}

// Written as a negation because comparisons with NaN are false, which makes NaN overlap. Spans 0
// to 10 and 10 to 20 merely touch and do not overlap.
bool RendererSpatialIndex::overlaps(const QRectF& a, const QRectF& b) {
  return !(a.right() <= b.left() || b.right() <= a.left() || a.bottom() <= b.top() || b.bottom() <= a.top());
}

// Two cells may share a key; a query tests the bounds of what it finds, so this adds candidates
// and not results. Unsigned arithmetic lets negative cells wrap in a defined way.
std::uint64_t RendererSpatialIndex::key(std::int64_t column, std::int64_t row) {
  return (std::uint64_t(column) * 0x9E3779B97F4A7C15ull) ^ std::uint64_t(row);
}

std::optional<RendererSpatialIndex::CellRange> RendererSpatialIndex::cellsOf(const QRectF& rect) {
  // Floor keeps the cells even across zero: -1 lies in cell -1, 1023 in cell 0 and 1024 in cell 1.
  // The range check below must come before the casts, which are undefined for values that do not
  // fit.
  const double c0 = std::floor(rect.left() / kCellSize), c1 = std::floor(rect.right() / kCellSize);
  const double r0 = std::floor(rect.top() / kCellSize), r1 = std::floor(rect.bottom() / kCellSize);
  for (double v : {c0, c1, r0, r1})
    if (!(std::abs(v) < kMaxCell)) return std::nullopt;  // NaN or beyond the grid
  return CellRange{std::int64_t(c0), std::int64_t(c1), std::int64_t(r0), std::int64_t(r1)};
}

RendererSpatialIndex::RendererSpatialIndex(const CameraViewport::Renderers& renderers) : renderers_(renderers) {
  rects_.reserve(renderers.size());
  removed_.reserve(renderers.size());
  ids_.reserve(renderers.size());
  std::uint32_t i = 0;
  for (const auto& renderer : renderers) index(i++, *renderer);
}

void RendererSpatialIndex::append(const CameraViewport::Renderers& more) {
  if (more.empty()) return;
  // Numbering goes on from the count of all entries, removed ones included, to stay in step with
  // the list.
  auto i = std::uint32_t(rects_.size());
  renderers_ = renderers_.appended(more);
  for (const auto& renderer : more) index(i++, *renderer);
}

// Reads the id of each renderer, so they must still be alive, with the id they were indexed under.
void RendererSpatialIndex::remove(const std::unordered_set<const RendererBase*>& gone) {
  if (gone.empty()) return;
  // Found through their ids, not by a walk of the list.
  for (const RendererBase* renderer : gone) {
    auto [first, last] = ids_.equal_range(renderer->id());
    for (auto it = first; it != last;) {
      // An id can repeat, so the pointer decides which entry goes. The position stays in its
      // cells, and the mark hides it from queries.
      if (renderers_[it->second].get() == renderer) {
        removed_[it->second] = true;
        it = ids_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

std::vector<std::shared_ptr<RendererBase>> RendererSpatialIndex::withId(const QString& id) const {
  std::vector<std::uint32_t> at;
  auto [first, last] = ids_.equal_range(id);
  for (auto it = first; it != last; ++it) at.push_back(it->second);
  // In the list's order.
  std::sort(at.begin(), at.end());
  std::vector<std::shared_ptr<RendererBase>> found;
  for (std::uint32_t i : at) found.push_back(renderers_[i]);
  return found;
}

// The position must equal the number of entries so far, since bounds and marks are pushed at the
// end and read by position.
void RendererSpatialIndex::index(std::uint32_t i, const RendererBase& renderer) {
  const auto rect = renderer.expandedRect();
  rects_.push_back(rect);
  removed_.push_back(false);
  ids_.emplace(renderer.id(), i);
  if (!rect) {
    unbounded_.push_back(i);
    return;
  }
  const auto range = cellsOf(rect->normalized());
  // Bounds from 0 to 3000 across and 0 to 1000 down meet columns 0 to 2 in row 0, so 3 cells; 8 by
  // 8 cells are still gridded, 5 by 13 count as large.
  if (!range || range->count() >= double(kLargeCells)) {
    large_.push_back(i);
    return;
  }
  for (auto c = range->c0; c <= range->c1; ++c)
    for (auto r = range->r0; r <= range->r1; ++r) cells_[key(c, r)].push_back(i);
}

CameraViewport::Renderers RendererSpatialIndex::query(const QRectF& rect) const {
  auto matches = [&](std::uint32_t i) { return !removed_[i] && (!rects_[i] || overlaps(*rects_[i], rect)); };
  std::vector<std::shared_ptr<RendererBase>> result;
  const auto range = cellsOf(rect.normalized());
  // For so wide a rectangle the list is walked instead of the cells.
  if (!range || range->count() > double(kMaxQueryCells)) {
    std::uint32_t i = 0;
    for (const auto& renderer : renderers_)
      if (matches(i++)) result.push_back(renderer);
    return CameraViewport::Renderers::chunked(std::move(result));
  }
  // In the list's order, each once: a renderer lies in every cell it meets.
  IndexMarks marks(rects_.size());
  for (auto i : large_) marks.mark(i);
  for (auto i : unbounded_) marks.mark(i);
  for (auto c = range->c0; c <= range->c1; ++c)
    for (auto r = range->r0; r <= range->r1; ++r) {
      const auto cell = cells_.find(key(c, r));
      if (cell != cells_.end())
        for (auto i : cell->second) marks.mark(i);
    }
  // Sharing a cell does not mean overlapping, so candidates still face the exact test.
  std::vector<std::uint32_t> candidates;
  marks.takeInto(candidates);
  for (auto i : candidates)
    if (matches(i)) result.push_back(renderers_[i]);
  // Chunked: the next stroke appends to the visible list.
  return CameraViewport::Renderers::chunked(std::move(result));
}

}  // namespace quillet
