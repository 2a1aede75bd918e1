/*
 * Turns smoothed stroke points into a closed polygon. One pass works out a radius from pressure
 * and tapers for each point and sets a left and a right point across the line's direction, or a
 * fan of points where it turns sharply. The two sides are then joined by an end cap and a start
 * cap; a stroke of a single point becomes a dot instead. Simulated pressure, the previous
 * direction and the corner flag carry over from point to point, so the order of the pass matters.
 */
#include <inkline/src/get_stroke_outline_points.h>

#include <inkline/src/get_stroke_radius.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace inkline {

namespace {

constexpr double kPi = std::numbers::pi;
// How fast simulated pressure follows the pen's speed.
constexpr double kRateOfPressureChange = 0.275;

double ownPressure(const StrokePoint& point) { return point.point.pressure().value_or(0.5); }

// Moves the pressure towards 1 - sp, by more the further the pen went. At size 10 and a previous
// 0.5, a step of 10 gives 0.5 - 0.5 * 0.275 = 0.3625, a step of 1 about 0.511, and no movement
// leaves 0.5.
double simulatedPressure(const StrokePoint& point, double previous, double size) {
  const double sp = std::min(1.0, point.distance / size);
  const double rp = std::min(1.0, 1 - sp);
  return std::min(1.0, previous + (rp - previous) * sp * kRateOfPressureChange);
}

// Taper factor of one end: 1 outside its taper length (and for none).
double taperFactor(double distance, double length, Easing easing) {
  // With length 0 the test fails even at distance 0, so there is no division by zero.
  return distance < length ? easing(distance / length) : 1.0;
}

// The system's ends never taper: a length only comes from a custom taper.
double taperLength(const StrokeEndOptions& end) { return end.customTaper.value_or(0); }

// The sines and cosines of the caps' fixed steps, each angle written as the
// caps' loops wrote it, so the points are those of computing them there: a
// stroke has about seventy of them and a page many strokes.
template <int N>
struct Turns {
  std::array<double, N + 1> sine{}, cosine{};
  template <class Angle>
  explicit Turns(Angle angle) {
    // Both ends are included, so Turns<13> holds 14 angles.
    for (int k = 0; k <= N; ++k) {
      sine[std::size_t(k)] = std::sin(angle(k));
      cosine[std::size_t(k)] = std::cos(angle(k));
    }
  }
  PointVector rotate(const PointVector& p, const PointVector& center, int k) const {
    return p.rotAround(center, sine[std::size_t(k)], cosine[std::size_t(k)]);
  }
};

// Filled once, on the first call. Dividing by 13.0 keeps k / 13 from being cut to 0 as an integer.
const Turns<13>& halfTurn() {
  static const Turns<13> turns([](int k) { return k / 13.0 * kPi; });
  return turns;
}
const Turns<13>& halfTurnBack() {
  static const Turns<13> turns([](int k) { return -(k / 13.0) * kPi; });
  return turns;
}
const Turns<13>& wholeTurn() {
  static const Turns<13> turns([](int k) { return k / 13.0 * 2 * kPi; });
  return turns;
}
// One and a half turns end opposite their start, which leads the outline from the left side over
// to the right.
const Turns<29>& endTurn() {
  static const Turns<29> turns([](int k) { return k / 29.0 * 3 * kPi; });
  return turns;
}

}  // namespace

std::vector<QPointF> getStrokeOutlinePoints(const std::vector<StrokePoint>& points, const StrokeOptions& options) {
  std::vector<PointVector> left, right;
  std::vector<QPointF> outline;
  getStrokeOutlinePoints(points, options, left, right, outline);
  return outline;
}

void getStrokeOutlinePoints(const std::vector<StrokePoint>& points, const StrokeOptions& options,
                            std::vector<PointVector>& left, std::vector<PointVector>& right,
                            std::vector<QPointF>& outline) {
  left.clear();
  right.clear();
  outline.clear();
  const double size = options.size;
  // Written as a negation so that a NaN size stops here too. The outline is already cleared by
  // then.
  if (points.empty() || !(size > 0)) return;
  const std::size_t n = points.size();

  const double totalLength = points.back().runningLength;
  // Squared to compare with distanceSquaredTo: size 8 and smoothing 0.5 give 16, a spacing of 4.
  const double minDistance = (size * options.smoothing) * (size * options.smoothing);
  // Compared with dot products of unit vectors: size 16 gives 0.125, a turn of more than about 83
  // degrees. Above size 128 the limit passes 1 and even a straight line is made of corners.
  const double cornerThreshold = size / 128;
  const double startTaper = taperLength(options.start);
  const double endTaper = taperLength(options.end);

  double pressure = ownPressure(points[0]);
  // Averages in up to ten opening points, so that simulated pressure does not start from the first
  // point alone. With a single point the loop does not run.
  for (std::size_t i = 0; i < std::min<std::size_t>(10, n - 1); ++i) {
    const double p = options.simulatePressure ? simulatedPressure(points[i], pressure, size) : ownPressure(points[i]);
    pressure = (pressure + p) / 2;
  }

  left.reserve(n + 32);
  right.reserve(n + 32);
  PointVector prevVector = points[0].vector;
  PointVector pl = points[0].point, pr = points[0].point;
  std::optional<double> firstRadius;
  bool prevSharp = false;
  double radius = 0;

  for (std::size_t i = 0; i < n; ++i) {
    const StrokePoint& sp = points[i];
    const PointVector& point = sp.point;
    const PointVector& v = sp.vector;
    const bool last = i == n - 1;

    if (options.thinning != 0) {
      double p;
      if (options.simulatePressure) {
        p = simulatedPressure(sp, pressure, size);
        pressure = p;
      } else {
        p = ownPressure(sp);
      }
      radius = getStrokeRadius(size, options.thinning, options.easing(p));
    } else {
      radius = size / 2;
    }
    // Taken before the tapers below, so a dot has its full radius.
    if (!firstRadius) firstRadius = radius;

    const double ts = taperFactor(sp.runningLength, startTaper, options.start.easing);
    const double te = taperFactor(totalLength - sp.runningLength, endTaper, options.end.easing);
    // The stronger taper wins. The floor keeps the two sides apart where pressure or taper brings
    // the radius to 0.
    radius = std::max(0.01, radius * std::min(ts, te));

    const PointVector nv = last ? v : points[i + 1].vector;
    const double nextDot = last ? 1.0 : v.dot(nv);
    const double prevDot = v.dot(prevVector);
    // A corner is capped at the point before the turn, through nextSharp; prevSharp then keeps the
    // next point from capping it again.
    const bool pointSharp = prevDot < cornerThreshold && !prevSharp;
    const bool nextSharp = nextDot < cornerThreshold;

    if (pointSharp || nextSharp) {
      // A round cap around the corner.
      const PointVector offset = prevVector.perpendicular() * radius;
      // The left side turns from point - offset to point + offset, the right side the opposite
      // way, with 14 points each.
      for (int k = 0; k <= 13; ++k) {
        left.push_back(halfTurn().rotate(point - offset, point, k));
        right.push_back(halfTurnBack().rotate(point + offset, point, k));
      }
      const PointVector q = nv.perpendicular() * radius;
      // Half a turn brings point + q to point - q, so each side leaves the corner on its own side
      // of the new direction. That is its 15th point here.
      left.push_back((point + q).rotAround(point, -kPi));
      right.push_back((point - q).rotAround(point, kPi));
      pl = right.back();
      pr = left.back();
      prevSharp = nextSharp;
      continue;
    }
    if (last) {
      const PointVector offset = v.perpendicular() * radius;
      // Added without a spacing test: the end cap starts at this left point and comes out at this
      // right one.
      left.push_back(point - offset);
      right.push_back(point + offset);
      prevSharp = false;
      continue;
    }
    // This is v on a straight stretch and nearer to nv the sharper the bend. The blend is not made
    // a unit vector again: at a dot product of 0.5 the offset is about 0.866 of the radius.
    const PointVector offset = nv.lerp(v, nextDot).perpendicular() * radius;
    const PointVector tl = point - offset;
    // The first two points stay whatever their spacing; later ones must lie far enough from the
    // last one kept on this side.
    if (i <= 1 || pl.distanceSquaredTo(tl) > minDistance) {
      left.push_back(tl);
      pl = tl;
    }
    const PointVector tr = point + offset;
    if (i <= 1 || pr.distanceSquaredTo(tr) > minDistance) {
      right.push_back(tr);
      pr = tr;
    }
    prevSharp = false;
    prevVector = v;
  }

  const PointVector firstPoint = points[0].point;
  // A single point has no end, so a made-up one gives the dot a direction to start from.
  const PointVector lastPoint = n > 1 ? points.back().point : firstPoint + QPointF(1, 1);

  if (n == 1) {
    // A dot.
    const PointVector u = (firstPoint - lastPoint).perpendicular().unit();
    const PointVector start = firstPoint + u * -*firstRadius;
    outline.reserve(13);
    // Step 13 is the full turn and lands on the start, so step 0 is left out.
    for (int k = 1; k <= 13; ++k) outline.push_back(wholeTurn().rotate(start, firstPoint, k).toOffset());
    return;
  }

  outline.reserve(left.size() + right.size() + 42);
  for (const PointVector& p : left) outline.push_back(p.toOffset());
  // The radius is still that of the last point, so this is where the left side ended; hence the
  // cap begins with step 1.
  const PointVector endStart = lastPoint + (-points.back().vector).perpendicular() * radius;
  for (int k = 1; k <= 29; ++k) outline.push_back(endTurn().rotate(endStart, lastPoint, k).toOffset());
  for (auto it = right.rbegin(); it != right.rend(); ++it) outline.push_back(it->toOffset());
  const PointVector r0 = right.front();
  // Half a turn takes the first right point round to the first left one, which closes the polygon.
  for (int k = 1; k <= 13; ++k) outline.push_back(halfTurn().rotate(r0, firstPoint, k).toOffset());
}

}  // namespace inkline
