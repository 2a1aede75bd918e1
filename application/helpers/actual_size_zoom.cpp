#include <application/helpers/actual_size_zoom.h>

#include <tov_sysapi/display_metrics.h>

#include <cmath>

namespace quillet {

double actualSizeZoom(const DisplayMetrics& metrics, double devicePixelRatio) {
  const QPointF perMillimeter = metrics.millimetersToCanvasUnits(devicePixelRatio);
  // 96 / 25.4: logical pixels per millimetre of a 96-dpi display.
  return std::sqrt(perMillimeter.x() * perMillimeter.y()) / 3.7795275590551185;
}

}  // namespace quillet
