#pragma once

namespace inkline {

// The radius of the stroke at a pressure: size at 0.5, widened or narrowed
// by thinning as the pressure moves away from it.
inline double getStrokeRadius(double size, double thinning, double pressure) {
  return size * (0.5 - thinning * (0.5 - pressure));
}

}  // namespace inkline
