/*
 * Paints a colour swatch and tells a click, a long press and a right click apart. A left press
 * starts a timer besides the usual button handling; if it runs out first, the button is lifted and
 * longPressed is emitted. A new colour is stored at once as the target, while an animation moves
 * the painted colour towards it.
 */
#include <material_vireo/widgets/color_button.h>

#include <material_vireo/look/material_style.h>
#include <material_vireo/look/vireo_theme.h>

#include <vireo_core/color/color_helper.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QStyleOption>
#include <QTimer>
#include <QVariantAnimation>

namespace quillet {

ColorButton::ColorButton(QColor color, bool selected, std::optional<int> size, QWidget* parent)
    : QAbstractButton(parent),
      shown_(color),
      target_(color),
      selected_(selected),
      border_(selected ? 4 : 0),
      size_(size) {
  setAttribute(Qt::WA_Hover);
  // The swatch keeps 8 pixels free on each side, so a size of 40 makes a widget of 56.
  if (size_) setFixedSize(*size_ + 16, *size_ + 16);
  animation_ = new QVariantAnimation(this);
  animation_->setDuration(150);
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  longPress_ = new QTimer(this);
  longPress_->setSingleShot(true);
  connect(longPress_, &QTimer::timeout, this, [this] {
    setDown(false);
    Q_EMIT longPressed();
  });
}

ColorButton* ColorButton::srgb(SRGBColor color, bool selected, std::optional<int> size, QWidget* parent) {
  return new ColorButton(ColorHelper::toColor(color), selected, size, parent);
}

QSize ColorButton::sizeHint() const { return size_ ? QSize(*size_ + 16, *size_ + 16) : QSize(56, 56); }

// Starts from the colour now painted, so a change in mid-animation goes on without a jump.
void ColorButton::setColor(QColor color) {
  if (color == target_) return;
  const QColor from = shown_;
  target_ = color;
  animation_->stop();
  // Drops the handler of the previous change, which holds the old starting colour; otherwise
  // handlers would pile up and each would write shown_.
  animation_->disconnect();
  connect(animation_, &QVariantAnimation::valueChanged, this, [this, from](const QVariant& v) {
    const double t = v.toDouble();
    shown_ = QColor::fromRgbF(float(from.redF() + (target_.redF() - from.redF()) * t),
                              float(from.greenF() + (target_.greenF() - from.greenF()) * t),
                              float(from.blueF() + (target_.blueF() - from.blueF()) * t),
                              float(from.alphaF() + (target_.alphaF() - from.alphaF()) * t));
    update();
  });
  animation_->start();
}

void ColorButton::setSelected(bool selected) {
  selected_ = selected;
  // The border takes its new width at the next paint; only the colour goes through the animation.
  border_ = selected ? 4 : 0;
  update();
}

void ColorButton::mousePressEvent(QMouseEvent* event) {
  // Reported on the press and kept from the base class, so the button does not go down.
  if (event->button() == Qt::RightButton) {
    Q_EMIT secondaryClicked();
    return;
  }
  if (event->button() == Qt::LeftButton) longPress_->start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
  QAbstractButton::mousePressEvent(event);
}

void ColorButton::mouseReleaseEvent(QMouseEvent* event) {
  // A left release with the timer run out and the button already lifted ends a long press, so it
  // is not passed on as a click.
  const bool wasLong = event->button() == Qt::LeftButton && !longPress_->isActive() && isDown() == false;
  longPress_->stop();
  if (wasLong) return;
  QAbstractButton::mouseReleaseEvent(event);
}

void ColorButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = VireoTheme::of(this).scheme;
  const int side = std::min(width(), height()) - 16;
  const QRectF square((width() - side) / 2.0, (height() - side) / 2.0, side, side);
  QPainterPath shape;
  shape.addRoundedRect(square, 12, 12);
  p.fillPath(shape, shown_);
  if (border_ == 0 && blendsIntoSurface(s, shown_)) {
    p.setPen(QPen(s.outline, 1));
    p.drawPath(shape);
  }
  if (border_ > 0) {
    p.setPen(QPen(s.primary, border_));
    // With a border of 4 the path is inset by 2 and its radius is 10, so the outer edge of the
    // stroke meets the swatch's corners of 12.
    p.drawRoundedRect(square.adjusted(border_ / 2, border_ / 2, -border_ / 2, -border_ / 2), 12 - border_ / 2,
                      12 - border_ / 2);
  }
  QStyleOption option;
  option.initFrom(this);
  MaterialStyle::paintStateLayer(&p, shape, s.onSurface, &option, isDown());
}

}  // namespace quillet
