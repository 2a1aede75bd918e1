#include <application/renderers/kept_outline.h>

#include <algorithm>
#include <cmath>

namespace quillet {

static_assert(sizeof(KeptOutline) == sizeof(std::vector<QPointF>), "no larger than the vector it replaces");

KeptOutline::KeptOutline(const std::vector<QPointF>& points) {
  // No outline reaches four billion corners; more would not count right.
  if (points.empty() || points.size() > UINT32_MAX) return;
  // The middle of the finite corners' box: the largest offset is then half
  // the extent. A corner that is not finite stays so as an offset.
  double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  for (const QPointF& p : points) {
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
    minX = std::min(minX, p.x());
    maxX = std::max(maxX, p.x());
    minY = std::min(minY, p.y());
    maxY = std::max(maxY, p.y());
  }
  if (minX <= maxX) origin_ = QPointF(minX + (maxX - minX) / 2, minY + (maxY - minY) / 2);
  const std::size_t count = points.size();
  offsets_ = std::make_unique_for_overwrite<float[]>(2 * count + 2);
  const auto stored = std::uint32_t(count);
  std::memcpy(offsets_.get(), &stored, sizeof stored);
  for (std::size_t i = 0; i < count; ++i) {
    offsets_[2 * i + 2] = float(points[i].x() - origin_.x());
    offsets_[2 * i + 3] = float(points[i].y() - origin_.y());
  }
}

std::vector<QPointF> KeptOutline::points() const {
  std::vector<QPointF> out;
  const std::size_t count = size();
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back((*this)[i]);
  return out;
}

}  // namespace quillet
