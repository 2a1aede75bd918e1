/*
 * Checks display densities and converts millimetres to logical canvas units, throwing on any input
 * that is not finite and positive.
 */
#include <tov_sysapi/display_metrics.h>

#include <cmath>

namespace quillet {

void checkFinitePositive(const QString& name, double value) {
  if (!std::isfinite(value) || value <= 0)
    throw InvalidArgumentError(name, QStringLiteral("Must be finite and positive"), QString::number(value));
}

DisplayMetrics DisplayMetrics::create(double dpiX, double dpiY, QString displayId, QString name) {
  checkFinitePositive(QStringLiteral("dpiX"), dpiX);
  checkFinitePositive(QStringLiteral("dpiY"), dpiY);
  return DisplayMetrics{dpiX, dpiY, std::move(displayId), std::move(name)};
}

QPointF DisplayMetrics::millimetersToCanvasUnits(double devicePixelRatio, double zoom) const {
  checkFinitePositive(QStringLiteral("devicePixelRatio"), devicePixelRatio);
  checkFinitePositive(QStringLiteral("zoom"), zoom);
  // An inch is 25.4 mm. 96 dpi at ratio 1 and 192 dpi at ratio 2 both give about 3.78 units.
  return QPointF(dpiX / (25.4 * devicePixelRatio), dpiY / (25.4 * devicePixelRatio));
}

}  // namespace quillet
