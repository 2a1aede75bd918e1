#pragma once

#include <inkline/src/types/point_vector.h>
#include <inkline/src/types/stroke_options.h>
#include <inkline/src/types/stroke_point.h>

#include <vector>

namespace inkline {

// Smooths the raw points towards each other (streamline), drops the points
// of the first size units of the line and annotates each kept point with
// its distance, direction and the running length.
std::vector<StrokePoint> getStrokePoints(const std::vector<PointVector>& points, const StrokeOptions& options);
// The same into `result`, with `scratch` for the points on their way: both
// keep their capacity, so a caller making many outlines allocates little.
void getStrokePoints(const std::vector<PointVector>& points, const StrokeOptions& options,
                     std::vector<PointVector>& scratch, std::vector<StrokePoint>& result);

}  // namespace inkline
