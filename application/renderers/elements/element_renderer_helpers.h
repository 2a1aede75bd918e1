#pragma once

// Small helpers shared by the pen and shape renderers.

#include <quillet_api/models/paint/element_paint.h>

#include <qcoro/qcorotask.h>

#include <numbers>

namespace quillet {

// A paint with no opacity at all draws nothing.
inline bool isVisiblePaint(const ElementPaint& paint) { return paint.previewColor().a() != 0; }

// The stroke's and the fill's set-ups, one after the other.
inline QCoro::Task<> awaitBoth(QCoro::Task<> first, QCoro::Task<> second) {
  co_await first;
  co_await second;
}

inline double degreesToRadians(double degrees) { return degrees * std::numbers::pi / 180; }

}  // namespace quillet
