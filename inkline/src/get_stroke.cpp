#include <inkline/src/get_stroke.h>

#include <inkline/src/get_stroke_outline_points.h>
#include <inkline/src/get_stroke_points.h>

namespace inkline {

std::vector<QPointF> getStroke(const std::vector<PointVector>& points, const StrokeOptions& options) {
  return getStrokeOutlinePoints(getStrokePoints(points, options), options);
}

}  // namespace inkline
