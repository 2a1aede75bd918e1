#pragma once

#include <application/models/viewport.h>

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillet {

// The hash of an element id by its last characters: a page's ids are long
// and alike at their start (a time), random at their end.
struct RendererIdHash {
  std::size_t operator()(const QString& id) const;
};

// A grid of 1024-unit cells over the renderers' bounds, so that a query
// visits only the renderers near it. Renderers over 65 or more cells, and
// those with bounds that are not finite, are scanned by every query; those
// without bounds always match. Built from one list; queries answer in its
// order. It also finds the renderers of an element id, so that a change
// named by ids costs the ids, not a look at every renderer of the page.
class RendererSpatialIndex {
 public:
  static constexpr double kCellSize = 1024;
  static constexpr std::int64_t kLargeCells = 65;
  static constexpr std::int64_t kMaxQueryCells = 4096;

  explicit RendererSpatialIndex(const CameraViewport::Renderers& renderers);

  // Indexes more renderers after the ones already in; they answer after them.
  void append(const CameraViewport::Renderers& more);
  // Leaves those renderers out of every answer from now on; the others keep
  // their order. The cost is one pass over the index, not a new one.
  void remove(const std::unordered_set<const RendererBase*>& gone);

  // The renderers of the list whose bounds overlap the rectangle or are absent.
  CameraViewport::Renderers query(const QRectF& rect) const;
  // The renderers of that element id (more than one where a page repeats one).
  std::vector<std::shared_ptr<RendererBase>> withId(const QString& id) const;

  // Strict on every side; a NaN coordinate counts as overlapping.
  static bool overlaps(const QRectF& a, const QRectF& b);

  std::size_t cellCount() const { return cells_.size(); }
  std::size_t largeCount() const { return large_.size(); }

 private:
  struct CellRange {
    std::int64_t c0, c1, r0, r1;
    double count() const { return double(c1 - c0 + 1) * double(r1 - r0 + 1); }
  };
  static std::optional<CellRange> cellsOf(const QRectF& rect);
  static std::uint64_t key(std::int64_t column, std::int64_t row);
  void index(std::uint32_t i, const RendererBase& renderer);

  CameraViewport::Renderers renderers_;
  std::vector<std::optional<QRectF>> rects_;
  // Entries taken out since the index was built.
  std::vector<bool> removed_;
  std::unordered_multimap<QString, std::uint32_t, RendererIdHash> ids_;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;
  std::vector<std::uint32_t> large_;
  std::vector<std::uint32_t> unbounded_;
};

}  // namespace quillet
