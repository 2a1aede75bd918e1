/*
 * Prepares the raw points (pressures filled in, very short inputs stretched) and then walks them
 * once, pulling each towards the last kept point. What remains is stored with its distance,
 * direction and running length.
 */
#include <inkline/src/get_stroke_points.h>

namespace inkline {

std::vector<StrokePoint> getStrokePoints(const std::vector<PointVector>& input, const StrokeOptions& options) {
  std::vector<PointVector> scratch;
  std::vector<StrokePoint> result;
  getStrokePoints(input, options, scratch, result);
  return result;
}

void getStrokePoints(const std::vector<PointVector>& input, const StrokeOptions& options,
                     std::vector<PointVector>& points, std::vector<StrokePoint>& result) {
  result.clear();
  points.clear();
  if (input.empty()) return;
  // Runs from 1 at streamline 0 (no pull) over 0.575 at 0.5 to 0.15 at 1, so the line still
  // follows the pen at full streamline.
  const double t = 0.15 + (1 - options.streamline) * 0.85;

  points.reserve(input.size() + 4);
  for (const PointVector& p : input) points.push_back(p.pressure() ? p : p.copyWith(0.5));

  if (points.size() == 2 && points[0] == points[1]) points.pop_back();
  if (points.size() == 2) {
    // Two points give too little to smooth: walk evenly from one to the other.
    const PointVector first = points[0], second = points[1];
    points.clear();
    points.push_back(first);
    for (int k = 1; k <= 4; ++k) points.push_back(first.lerp(second, k / 4.0));
  }
  if (points.size() == 1) {
    const PointVector& only = points[0];
    // A second point gives a lone one a direction; its pressure is carried along.
    points.emplace_back(only.x() + 1, only.y() + 1, only.pressure());
  }

  result.reserve(points.size());
  // The vector is a placeholder until the last line of the function.
  result.push_back({points[0], 0, PointVector(1, 1), 0});
  PointVector prev = points[0];
  double runningLength = 0;
  bool minimumLengthReached = false;
  const std::size_t n = points.size();
  for (std::size_t i = 0; i < n; ++i) {
    const PointVector q = prev.lerp(points[i], t);
    // Drops repeats, and non-finite points too, since lerp returns prev for them. Pressure counts
    // in this comparison.
    if (q == prev) continue;
    const double distance = q.distanceTo(prev);
    runningLength += distance;
    // The start is noisy: wait for a line of size units (the last point never waits).
    if (i < n - 1 && !minimumLengthReached) {
      // The running length has already grown here while prev stays, so the next distance is again
      // measured from the first point.
      if (runningLength < options.size) continue;
      minimumLengthReached = true;
    }
    result.push_back({q, distance, (prev - q).unit(), runningLength});
    prev = q;
  }
  // Nothing lies before the first point, so it borrows the direction of the second, or has none if
  // it is alone.
  result[0].vector = result.size() > 1 ? result[1].vector : PointVector(0, 0);
}

}  // namespace inkline
