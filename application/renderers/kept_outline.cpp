#include <application/renderers/kept_outline.h>

#include <algorithm>
#include <cmath>

namespace quillet {

KeptOutline::KeptOutline(const std::vector<QPointF>& points) : size_(points.size()) {
  if (points.empty()) return;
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
  offsets_ = std::make_unique_for_overwrite<float[]>(2 * size_);
  for (std::size_t i = 0; i < size_; ++i) {
    offsets_[2 * i] = float(points[i].x() - origin_.x());
    offsets_[2 * i + 1] = float(points[i].y() - origin_.y());
  }
}

std::vector<QPointF> KeptOutline::points() const {
  std::vector<QPointF> out;
  out.reserve(size_);
  for (std::size_t i = 0; i < size_; ++i) out.push_back((*this)[i]);
  return out;
}

}  // namespace quillet
