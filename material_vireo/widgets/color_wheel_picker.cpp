/*
 * Paints a hue and saturation wheel over a brightness bar and turns mouse positions into colours.
 * A left press chooses the wheel or the bar, and moves go to that target until the release. Each
 * pick is only emitted through picked: color_ and the markers stay as they are until the owner
 * calls setColor. The pick methods and the painting use the same rectangles and angles, so they
 * must change together.
 */
#include <material_vireo/widgets/color_wheel_picker.h>

#include <material_vireo/look/vireo_theme.h>
#include <vireo_core/color/color_helper.h>

#include <QConicalGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace quillet {

namespace {

struct Hsv {
  double h, s, v;
};

Hsv hsvOf(SRGBColor color) {
  const QColor c = ColorHelper::toColor(color).toHsv();
  // QColor gives a grey the hue -1, which becomes 0 here. Other hues are scaled from 0..1 to
  // degrees.
  return {std::max(0.0, double(c.hsvHueF())) * 360.0, c.hsvSaturationF(), c.valueF()};
}

}  // namespace

ColorWheelPicker::ColorWheelPicker(SRGBColor color, QWidget* parent) : QWidget(parent), color_(color) {
  // 176 is the width of 120 plus 56 for the bar: a gap of 8 and a height of 48.
  setMinimumSize(120, 176);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ColorWheelPicker::setColor(SRGBColor color) {
  if (color == color_) return;  // repaint only when the colour changed
  color_ = color;
  update();
}

// The largest square that leaves 56 for the bar, centred across the width. A widget of 400 by 356
// gets a square of 300 starting at x 50.
QRectF ColorWheelPicker::wheelRect() const {
  const double w = width();
  const double h = std::max(0.0, double(height()) - 56);
  const double side = std::min(w, h);
  return {(w - side) / 2, 0, side, side};
}

QRectF ColorWheelPicker::barRect() const { return {0, wheelRect().bottom() + 8, double(width()), 48}; }

SRGBColor ColorWheelPicker::pickOnWheel(QPointF p) const {
  const QRectF box = wheelRect();
  const double radius = std::min(box.width() / 2, box.height() / 2);
  const double dx = p.x() - box.width() / 2, dy = p.y() - box.height() / 2;
  // Screen y grows downwards, so a point straight below the centre gives 90. One straight above
  // gives -90, which the added turn makes 270.
  const double hue = std::fmod(std::atan2(dy, dx) * 180 / std::numbers::pi + 360, 360);
  // A point beyond the rim counts as full saturation, so a drag may leave the wheel.
  const double saturation = radius > 0 ? std::min(std::hypot(dx, dy) / radius, 1.0) : 0;
  return ColorHelper::hsvToSRGB(hue, saturation, hsvOf(color_).v);
}

SRGBColor ColorWheelPicker::pickOnBar(double x) const {
  const Hsv hsv = hsvOf(color_);
  const double t = width() > 0 ? std::clamp(x / width(), 0.0, 1.0) : 0;
  return ColorHelper::hsvToSRGB(hsv.h, hsv.s, t);
}

void ColorWheelPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Hsv hsv = hsvOf(color_);
  const QRectF box = wheelRect();
  const QPointF c = box.center();
  const double r = box.width() / 2;
  // Hue grows clockwise on screen from three o'clock; Qt's conical gradient
  // runs the other way, so the stops are mirrored.
  QConicalGradient sweep(c, 0);
  for (int hue = 0; hue < 360; ++hue) {
    // Hue 90 goes to stop 0.75, three quarters of a turn anticlockwise from three o'clock, which
    // is straight down as in pickOnWheel.
    sweep.setColorAt(hue == 0 ? 0.0 : 1.0 - hue / 360.0, QColor::fromHsvF(float(hue / 360.0), 1, float(hsv.v)));
  }
  // Repeats red at the end, so the ring closes without a seam between hue 359 and 0.
  sweep.setColorAt(1.0, QColor::fromHsvF(0, 1, float(hsv.v)));
  p.setPen(Qt::NoPen);
  p.setBrush(sweep);
  p.drawEllipse(c, r, r);
  // Saturation is painted as a grey of the same brightness over the hues, opaque at the centre and
  // gone at the rim.
  QRadialGradient fade(c, r);
  const QColor grey = QColor::fromHsvF(0, 0, float(hsv.v));
  QColor clear = grey;
  clear.setAlpha(0);
  fade.setColorAt(0, grey);
  fade.setColorAt(1, clear);
  p.setBrush(fade);
  p.drawEllipse(c, r, r);
  const double angle = hsv.h * std::numbers::pi / 180;
  // The inverse of pickOnWheel: hue 90 at saturation 0.5 lies half a radius below the centre.
  const QPointF marker = c + QPointF(std::cos(angle), std::sin(angle)) * r * hsv.s;
  p.setBrush(Qt::white);
  p.drawEllipse(marker, 8, 8);
  p.setBrush(ColorHelper::toColor(color_));
  p.drawEllipse(marker, 6, 6);

  const QRectF bar = barRect();
  QLinearGradient ramp(bar.topLeft(), bar.topRight());
  ramp.setColorAt(0, Qt::black);
  ramp.setColorAt(1, Qt::white);
  QPainterPath barShape;
  barShape.addRoundedRect(bar, 8, 8);
  p.fillPath(barShape, ramp);
  // An end that matches the background would leave the bar without an edge.
  const ColorScheme& scheme = VireoTheme::of(this).scheme;
  if (blendsIntoSurface(scheme, Qt::black) || blendsIntoSurface(scheme, Qt::white)) {
    p.setPen(QPen(scheme.outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setPen(Qt::NoPen);
  }
  const QPointF barMarker(bar.width() * hsv.v, bar.center().y());
  p.setBrush(Qt::white);
  p.drawEllipse(barMarker, 8, 8);
  p.setBrush(Qt::black);
  p.drawEllipse(barMarker, 6, 6);
}

void ColorWheelPicker::pickAt(QPointF position) {
  const SRGBColor picked =
      target_ == Target::wheel ? pickOnWheel(position - wheelRect().topLeft()) : pickOnBar(position.x());
  Q_EMIT this->picked(picked);
}

void ColorWheelPicker::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPointF p = event->position();
  if (barRect().contains(p)) {
    target_ = Target::bar;
  } else if (p.y() <= wheelRect().bottom()) {
    target_ = Target::wheel;
  } else {
    return;
  }
  pickAt(p);
}

void ColorWheelPicker::mouseMoveEvent(QMouseEvent* event) {
  // The rectangles are not tested again, so a drag begun on the bar stays with it wherever the
  // pointer goes.
  if (target_ != Target::none) pickAt(event->position());
}

void ColorWheelPicker::mouseReleaseEvent(QMouseEvent*) { target_ = Target::none; }

}  // namespace quillet
