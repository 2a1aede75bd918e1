#pragma once

#include <inkline/src/types/point_vector.h>
#include <inkline/src/types/stroke_options.h>
#include <inkline/src/types/stroke_point.h>

#include <QPointF>

#include <vector>

namespace inkline {

// The outline polygon of a stroke through the points, in drawing order.
std::vector<QPointF> getStroke(const std::vector<PointVector>& points, const StrokeOptions& options = {});

// What making an outline needs on its way, kept between outlines so that
// making many allocates little (one per thread, say).
struct StrokeBuffers {
  std::vector<PointVector> points, left, right;
  std::vector<StrokePoint> strokePoints;
  // Drops what one very long stroke left, so few buffers stay large.
  void trim();
};

// The same outline into `outline`, with the buffers for the steps between.
void getStroke(const std::vector<PointVector>& points, const StrokeOptions& options, StrokeBuffers& buffers,
               std::vector<QPointF>& outline);

}  // namespace inkline
