#pragma once

#include <QPointF>
#include <QString>

#include <cmath>
#include <stdexcept>

namespace quillet {

// What the system reports of a display.
struct DisplayMetrics {
  double dpiX = 96;
  double dpiY = 96;
  QString displayId;
  QString name;

  // Logical pixels per millimetre, horizontally and vertically.
  QPointF millimetersToCanvasUnits(double devicePixelRatio) const {
    if (!std::isfinite(devicePixelRatio) || devicePixelRatio <= 0)
      throw std::invalid_argument("Must be finite and positive");
    return QPointF(dpiX / (devicePixelRatio * 25.4), dpiY / (devicePixelRatio * 25.4));
  }
};

}  // namespace quillet
