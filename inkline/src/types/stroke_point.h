#pragma once

#include <inkline/src/types/point_vector.h>

namespace inkline {

// A smoothed point of a stroke.
struct StrokePoint {
  // Carries the pressure the outline uses.
  PointVector point;
  // From the previous stroke point.
  double distance = 0;
  // Unit vector back towards the previous stroke point.
  PointVector vector;
  // Length of the line from its start up to here.
  double runningLength = 0;

  bool operator==(const StrokePoint&) const = default;
};

}  // namespace inkline
