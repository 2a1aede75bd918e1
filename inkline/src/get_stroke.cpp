/*
 * Joins the two steps of an outline: the raw points become smoothed stroke points, and these
 * become the polygon. One form allocates as it goes, the other works in buffers the caller keeps.
 */
#include <inkline/src/get_stroke.h>

#include <inkline/src/get_stroke_outline_points.h>
#include <inkline/src/get_stroke_points.h>

namespace inkline {

std::vector<QPointF> getStroke(const std::vector<PointVector>& points, const StrokeOptions& options) {
  return getStrokeOutlinePoints(getStrokePoints(points, options), options);
}

// The input must not be buffers.points itself, which is cleared before the input is read.
void getStroke(const std::vector<PointVector>& points, const StrokeOptions& options, StrokeBuffers& buffers,
               std::vector<QPointF>& outline) {
  getStrokePoints(points, options, buffers.points, buffers.strokePoints);
  getStrokeOutlinePoints(buffers.strokePoints, options, buffers.left, buffers.right, outline);
}

void StrokeBuffers::trim() {
  constexpr std::size_t kKept = std::size_t(1) << 14;
  auto trimmed = [](auto& buffer) {
    if (buffer.capacity() > kKept) buffer = {};
  };
  trimmed(points);
  trimmed(left);
  trimmed(right);
  trimmed(strokePoints);
}

}  // namespace inkline
