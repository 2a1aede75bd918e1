// The grid overlay: painting the toggled grid over a 2560×1440 view, the
// worst case being a spacing far below a pixel (which draws the thinned
// grid, every line two pixels apart on the screen: about 2,000 lines across
// the whole view), against the budget of one 60 Hz frame, 16 ms. Without the
// thinning the same grid would be billions of lines.

#include "bench_support.h"

#include <application/models/transform.h>
#include <application/renderers/foregrounds/grid_renderer.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

using namespace quillet;

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QImage image(2560, 1440, QImage::Format_ARGB32_Premultiplied);
  CameraTransform camera;
  camera.size = 1.7;
  camera.position = QPointF(123.4, -56.7);
  const auto paint = [&](double spacing) {
    GridRenderer grid(GridTool({.xSize = spacing, .ySize = spacing, .zoomDependent = true}));
    image.fill(Qt::white);
    // Painting over the last run's lines costs the same: only the grid is timed.
    return bench::medianSeconds(15, [&] {
      QPainter painter(&image);
      camera.applyToCanvas(painter);
      grid.build(painter, QSizeF(image.size()), camera, nullptr);
    });
  };
  const double normal = paint(20);
  const double tiny = paint(1e-6);
  std::printf("grid of 20 units: %.2f ms\n", normal * 1e3);
  std::printf("grid of 1e-6 units (thinned): %.2f ms\n", tiny * 1e3);
  bench::budget(16.0, tiny * 1e3, "ms");
  return 0;
}
