#pragma once

// The strokes of the dense page two benchmarks draw: 12 points, width 2,
// about 50×16 px each, anywhere in a 1920×1080 view at zoom 1.

#include <quillet_api/models/element/pen_element.h>

#include <QRandomGenerator>

#include <cmath>
#include <vector>

namespace quillet::bench {

inline constexpr int kDenseViewWidth = 1920, kDenseViewHeight = 1080;

inline PenElement denseStroke(QRandomGenerator& random, int id) {
  const double x0 = random.bounded(kDenseViewWidth - 80) + 20, y0 = random.bounded(kDenseViewHeight - 40) + 20;
  const double phase = random.generateDouble() * 6.28;
  std::vector<PathPoint> points;
  for (int i = 0; i < 12; ++i) {
    const double t = i / 11.0;
    points.emplace_back(x0 + 50 * t, y0 + 8 * std::sin(phase + 9 * t), 0.2 + 0.7 * std::sin(3.14 * t));
  }
  return PenElement({.id = QString::number(id),
                     .zoom = 1.0,
                     .points = List<PathPoint>(std::move(points)),
                     .property = PenProperty({.strokeWidth = 2})});
}

}  // namespace quillet::bench
