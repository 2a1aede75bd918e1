#pragma once

#include <QPointF>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace quillet {

// A stroke's outline as a renderer keeps it between paints: its corners as
// single-precision offsets from an origin of its own, kept in double, in
// one allocation of exactly their size. Half the bytes of a vector of
// QPointF, which counts on a page of a hundred thousand strokes. The
// offsets are relative because the canvas is unbounded: an absolute float
// far from the page's origin would lose whole pixels, an offset loses at
// most 2⁻²⁴ of half the outline's extent.
class KeptOutline {
 public:
  KeptOutline() = default;
  explicit KeptOutline(const std::vector<QPointF>& points);

  std::size_t size() const {
    if (!offsets_) return 0;
    std::uint32_t count;
    std::memcpy(&count, offsets_.get(), sizeof count);
    return count;
  }
  bool empty() const { return !offsets_; }
  QPointF origin() const { return origin_; }
  QPointF operator[](std::size_t i) const {
    return QPointF(origin_.x() + double(offsets_[2 * i + 2]), origin_.y() + double(offsets_[2 * i + 3]));
  }
  // The corners as QPointF, for the callers that need that form.
  std::vector<QPointF> points() const;

 private:
  QPointF origin_;
  // The count in the first pair of slots, then the offsets: a renderer
  // holding one is no larger than with a vector.
  std::unique_ptr<float[]> offsets_;
};

}  // namespace quillet
