#pragma once

#include <inkline/src/types/point_vector.h>
#include <inkline/src/types/stroke_options.h>

#include <QPointF>

#include <vector>

namespace inkline {

// The outline polygon of a stroke through the points, in drawing order.
std::vector<QPointF> getStroke(const std::vector<PointVector>& points, const StrokeOptions& options = {});

}  // namespace inkline
