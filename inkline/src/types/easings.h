#pragma once

namespace inkline {

// Pressure and taper curves over t in 0..1.
struct StrokeEasings {
  static double identity(double t) { return t; }
  static double easeInOut(double t) { return t * (2 - t); }
  static double easeOutCubic(double t) { return (t - 1) * (t - 1) * (t - 1) + 1; }
};

using Easing = double (*)(double);

}  // namespace inkline
