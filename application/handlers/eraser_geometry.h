#pragma once

// The geometry of one eraser step: the eraser moved in a straight line from
// where the last step was done to where the pointer is now, so a fast swipe
// sweeps everything between two steps, however far apart they are.

#include <application/renderers/hit_calculator.h>
#include <quillet_api/models/element/point.h>

#include <QPointF>

#include <optional>
#include <vector>

namespace quillet {

using PathPoints = std::vector<PathPoint>;

// The pieces of a stroke left outside the capsule of radius `radius` around
// the segment from `from` to `to` (a circle when both are the same), with
// the cut points' pressure interpolated; possibly no piece. None when the
// capsule touches no part of the stroke, the radius is not a finite number
// above 0 or the segment is not finite.
std::optional<std::vector<PathPoints>> cutPenPointsForEraser(const PathPoints& points, QPointF from, QPointF to,
                                                             double radius);

// The same for a stroke turned by `degrees` and sheared by `shear` about the
// centre of its points' bounds, the segment given where the stroke shows.
// Each piece keeps the turn and shear, which act about its own centre, so
// its points are moved by what keeps them showing where they showed as part
// of the whole stroke.
std::optional<std::vector<PathPoints>> cutTransformedPenPointsForEraser(const PathPoints& points, double degrees,
                                                                        double shear, QPointF from, QPointF to,
                                                                        double radius);

// The query polygon of a step: the convex hull of the squares of side
// 2 × radius about both ends, each upright on the screen under the camera
// rotation (radians).
Polygon sweptEraserSquare(QPointF from, QPointF to, double radius, double cameraRotation);

}  // namespace quillet
