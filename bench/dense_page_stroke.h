#pragma once

// The strokes of the dense pages the benchmarks draw: a wave of 12 points
// (or as many as asked), width 2, about 50×16 px, anywhere in a 1920×1080
// view at zoom 1.

#include <quillet_api/models/element/pen_element.h>

#include <QRandomGenerator>

#include <cmath>
#include <optional>
#include <vector>

namespace quillet::bench {

inline constexpr int kDenseViewWidth = 1920, kDenseViewHeight = 1080;

inline PenElement denseStroke(QRandomGenerator& random, std::optional<QString> id, int count = 12) {
  const double x0 = random.bounded(kDenseViewWidth - 80) + 20, y0 = random.bounded(kDenseViewHeight - 40) + 20;
  const double phase = random.generateDouble() * 6.28;
  std::vector<PathPoint> points;
  for (int i = 0; i < count; ++i) {
    const double t = i / (count - 1.0);
    points.emplace_back(x0 + 50 * t, y0 + 8 * std::sin(phase + 9 * t), 0.2 + 0.7 * std::sin(3.14 * t));
  }
  return PenElement({.id = std::move(id),
                     .zoom = 1.0,
                     .points = List<PathPoint>(std::move(points)),
                     .property = PenProperty({.strokeWidth = 2})});
}

}  // namespace quillet::bench
