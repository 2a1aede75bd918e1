/*
 * Paints a ruler band in view pixels, with ticks that shift as the camera pans. The build step
 * cancels the camera on the painter, places the band with rulerRect and turns it about its own
 * centre. The body colour is settled first because the marks are coloured by contrast with it.
 */
#include <application/renderers/foregrounds/ruler_renderer.h>

#include <material_vireo/look/color_scheme.h>
#include <vireo_core/color/color_helper.h>

#include <QPainter>
#include <QPen>

#include <cmath>
#include <numbers>

namespace quillet {

namespace {

constexpr double kTickDistance = 50;
// Zoom is clamped far below this; the cap only guards odd cameras.
constexpr int kMaxTicks = 100000;

}  // namespace

QRectF rulerRect(const RulerTool& tool, QSizeF viewSize, QPointF position) {
  const double size = tool.size();
  // An 800 by 600 view with size 100 and position (0, 0) gives x from -400 to 1200 and y from 250
  // to 350.
  return QRectF(position.x() - viewSize.width() / 2, viewSize.height() / 2 - size / 2 + position.y(),
                2 * viewSize.width(), size);
}

QColor resolveRulerForegroundColor(const RulerTool& tool, QColor body) {
  if (tool.foreground()) return ColorHelper::toColor(*tool.foreground());
  const double l = ColorHelper::relativeLuminance(body);
  // Contrast ratios: a luminance of 0.5 gives 11 against black and about 1.9 against white, so
  // black wins, as it does on a tie.
  const double withBlack = (l + 0.05) / 0.05;
  const double withWhite = 1.05 / (l + 0.05);
  return withBlack >= withWhite ? QColor(Qt::black) : QColor(Qt::white);
}

void RulerRenderer::build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) {
  const double zoom = camera.size;
  const QPointF c = camera.position;
  // Zoom is a divisor below, so zero must not pass; leaving before save() keeps the painter's
  // state stack balanced.
  if (!std::isfinite(zoom) || !(zoom > 0) || !std::isfinite(c.x()) || !std::isfinite(c.y()) ||
      !std::isfinite(rotation_) || !std::isfinite(position_.x()) || !std::isfinite(position_.y()))
    return;
  painter.save();
  // Undo the camera the foreground layer applies: the ruler lives in view pixels.
  painter.translate(c);
  painter.scale(1 / zoom, 1 / zoom);
  painter.rotate(-camera.rotation * 180 / std::numbers::pi);

  const QRectF placed = rulerRect(tool_, viewSize, position_);
  painter.translate(placed.center());
  painter.rotate(rotation_);
  // Centred on the origin, so the rotation just applied turns the band about its middle.
  const QRectF r(-placed.width() / 2, -placed.height() / 2, placed.width(), placed.height());

  QColor body;
  if (tool_.color())
    body = ColorHelper::toColor(*tool_.color());
  else if (colors)
    body = colors->primaryContainer.isValid() ? colors->primaryContainer : colors->primary;
  else
    body = QColor(0xFF9E9E9E);
  if (!tool_.color()) body.setAlpha(200);
  const QColor marks = resolveRulerForegroundColor(tool_, body);
  const QColor outline = colors ? colors->primary : QColor(0xFF9E9E9E);

  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(body);
  QPen pen(outline, 1);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.setPen(pen);
  painter.drawRect(r);
  painter.setPen(Qt::NoPen);
  painter.setBrush(marks);
  painter.drawEllipse(r.center(), 4, 4);

  // Ticks keep their place on the page as the camera pans: the phase is the
  // camera's position modulo the pitch.
  const double pitch = kTickDistance / zoom;
  // The second fmod brings a negative remainder into range: at pitch 50, -30 becomes 20.
  const double phase = std::fmod(std::fmod(c.x(), pitch) + pitch, pitch);
  // At pitch 50, 120 starts with a short tick and 160 with a long one, so lengths stay with their
  // ticks as one leaves the left end.
  bool longTick = std::fmod(std::trunc(c.x() / pitch), 2.0) != 0;
  painter.setPen(QPen(marks, 0));
  const double limit = 2 * viewSize.width() * zoom;
  for (int k = 1; kTickDistance * k <= limit && k <= kMaxTicks; ++k) {
    // The last two terms add up to one view width, which is the band's left end.
    const double x = kTickDistance * k / zoom - phase - viewSize.width() / 2 - r.width() / 4;
    const double h = r.height() / (longTick ? 4 : 8);
    painter.drawLine(QPointF(x, r.top()), QPointF(x, r.top() + h));
    longTick = !longTick;
  }
  painter.restore();
}

}  // namespace quillet
