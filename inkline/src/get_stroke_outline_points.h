#pragma once

#include <inkline/src/types/stroke_options.h>
#include <inkline/src/types/stroke_point.h>

#include <QPointF>

#include <vector>

namespace inkline {

// The outline polygon around the stroke points: down the left side, round
// the end (one and a half turns), back along the right side and round the
// start. Fill it with the non-zero winding rule.
std::vector<QPointF> getStrokeOutlinePoints(const std::vector<StrokePoint>& points, const StrokeOptions& options);
// The same into `outline`, with `left` and `right` for the two sides on
// their way: all keep their capacity, so a caller making many outlines
// allocates little.
void getStrokeOutlinePoints(const std::vector<StrokePoint>& points, const StrokeOptions& options,
                            std::vector<PointVector>& left, std::vector<PointVector>& right,
                            std::vector<QPointF>& outline);

}  // namespace inkline
