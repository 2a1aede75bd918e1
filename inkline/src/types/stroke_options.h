#pragma once

#include <inkline/src/types/easings.h>

#include <QVariantMap>

#include <optional>

namespace inkline {

struct StrokeEndOptions {
  bool cap = true;
  bool taperEnabled = false;
  // A taper length; none means no taper.
  std::optional<double> customTaper;
  Easing easing = StrokeEasings::identity;

  bool operator==(const StrokeEndOptions&) const = default;
};

struct StrokeOptions {
  static constexpr Easing defaultEasing = StrokeEasings::identity;

  // Diameter at pressure 0.5, and at every pressure when thinning is 0.
  double size = 16;
  double thinning = 0.5;
  // Minimum spacing of outline points, as a fraction of size.
  double smoothing = 0.5;
  // How strongly each point is pulled towards the previous smoothed one.
  double streamline = 0.5;
  Easing easing = defaultEasing;
  // Pressure from the pen's speed instead of the points' pressures.
  bool simulatePressure = true;
  StrokeEndOptions start{true, false, std::nullopt, StrokeEasings::easeInOut};
  StrokeEndOptions end{true, false, std::nullopt, StrokeEasings::easeOutCubic};
  bool isComplete = false;

  bool operator==(const StrokeOptions&) const = default;

  // Short keys, only the values that differ from the defaults, "f" always.
  QVariantMap toJson() const;
};

std::size_t hashValue(const StrokeOptions& options);

}  // namespace inkline
