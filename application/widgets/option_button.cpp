/*
 * Draws a square icon button and tells its mouse gestures apart. One progress value from 0 to 1,
 * moved by a single animation towards the expanded state, sets the border width, the icon size and
 * how much of the indicator shows. The setters change a flag and then repaint or retarget that
 * animation, and painting reads the flags and the progress afresh. A timer started by a left press
 * separates a long press from a click.
 */
#include <application/widgets/option_button.h>

#include <material_vireo/look/material_style.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_icons.h>

#include <QEasingCurve>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QStyleOption>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>

namespace quillet {

OptionButton::OptionButton(const QString& tooltip, const QIcon& icon, QWidget* parent) : QAbstractButton(parent) {
  setToolTip(tooltip);
  setIcon(icon);
  // Makes the button repaint when the pointer enters or leaves, so the state layer can follow the
  // hover.
  setAttribute(Qt::WA_Hover);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  animation_ = new QVariantAnimation(this);
  animation_->setDuration(100);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    progress_ = v.toDouble();
    update();
  });
  longPress_ = new QTimer(this);
  longPress_->setSingleShot(true);
  connect(longPress_, &QTimer::timeout, this, [this] {
    // Only a button that handles long presses shows its tooltip on one.
    if (!isSignalConnected(QMetaMethod::fromSignal(&OptionButton::longPressed))) return;
    // Remembered so that the coming release gives no click. That release does not reach the base
    // class, so the pressed look has to be taken off here.
    longPressed_ = true;
    setDown(false);
    QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), toolTip(), this);
    Q_EMIT longPressed();
  });
}

void OptionButton::setSelectedIcon(const QIcon& icon) {
  selectedIcon_ = icon;
  update();
}

void OptionButton::setIndicatorIcon(const QIcon& icon) {
  indicatorIcon_ = icon;
  update();
}

void OptionButton::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  animateTo();
}

void OptionButton::setHighlighted(bool highlighted) {
  if (highlighted == highlighted_) return;
  highlighted_ = highlighted;
  animateTo();
}

void OptionButton::setOutlined(bool outlined) {
  if (outlined == outlined_) return;
  outlined_ = outlined;  // a change of the outline alone starts no animation
  update();
}

void OptionButton::setExpanded(bool expanded) {
  if (expanded == expanded_) return;
  expanded_ = expanded;
  if (!animation_->state() && !isVisible()) {
    progress_ = expanded ? 1 : 0;  // a button created expanded starts expanded
    return;
  }
  animateTo();
}

// The target depends on the expanded flag alone. A change of selection or highlight on a resting
// button therefore ends in a plain repaint. A change of direction starts from the current
// progress: collapsing at 0.4 runs from 0.4 to 0, again over the full 100 ms.
void OptionButton::animateTo() {
  const double target = expanded_ ? 1 : 0;
  animation_->stop();
  if (progress_ == target) {
    update();
    return;
  }
  animation_->setStartValue(progress_);
  animation_->setEndValue(target);
  animation_->setEasingCurve(QEasingCurve::InOutCubic);
  animation_->start();
}

double OptionButton::animationValue() const { return progress_; }
bool OptionButton::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }
double OptionButton::borderWidth() const { return 2 * progress_; }

QPixmap OptionButton::tinted(const QIcon& icon, int size, const QColor& color) const {
  QPixmap pixmap = icon.pixmap(QSize(size, size), devicePixelRatioF());
  QPainter p(&pixmap);
  // Keeps the icon's transparency and replaces its colours, so just the shape of the icon matters.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(pixmap.rect(), color);
  return pixmap;
}

void OptionButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = VireoTheme::of(this).scheme;
  const double side = std::min(width(), height());
  QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
  const bool bordered = highlighted_ || outlined_;
  // Without a border the box is drawn 2 px smaller on each side.
  if (!bordered) box.adjust(2, 2, -2, -2);
  QPainterPath shape;
  shape.addRoundedRect(box, 12, 12);
  QStyleOption option;
  option.initFrom(this);
  MaterialStyle::paintStateLayer(&p, shape, s.onSurface, &option, isDown());
  if (bordered) {
    QPen pen(highlighted_ ? s.primary : s.outlineVariant, borderWidth());
    // At progress 0 the border is not left out: a pen of width 0 draws a one pixel line.
    pen.setCosmetic(borderWidth() == 0);
    p.setPen(pen);
    p.drawRoundedRect(box, 12, 12);
  }
  const QColor iconColor = selected_ ? s.primary : s.onSurfaceVariant;
  // A selected button without a selected icon keeps the normal one and shows its state by colour.
  const QIcon& main = selected_ && !selectedIcon_.isNull() ? selectedIcon_ : icon();
  const QRectF inner = box.adjusted(4, 4, -4, -4);
  const double indicatorHeight = (4 + 14) * progress_;
  // The icon gives up room to the indicator. In a 48 px button without a border the inner height
  // is 36: collapsed, the icon is 28; at progress 0.5 the indicator takes 9 and leaves 27;
  // expanded, it takes 18 and leaves 18.
  const double iconSize = std::min(28.0, inner.height() - indicatorHeight);
  const double top = inner.top() + (inner.height() - iconSize - indicatorHeight) / 2;
  if (!main.isNull()) {
    p.drawPixmap(QRectF(inner.center().x() - iconSize / 2, top, iconSize, iconSize).toRect(),
                 tinted(main, int(iconSize), iconColor));
  }
  if (progress_ > 0) {
    const QIcon indicator =
        indicatorIcon_.isNull() ? KitIcons::icon(KitIcons::Glyph::caret, iconColor) : indicatorIcon_;
    p.save();
    // The indicator stays at a fixed 4 px below the icon and the clip uncovers it from the top. At
    // progress 0.5 the strip is 9 px high, so 5 of its 14 px show.
    p.setClipRect(QRectF(inner.left(), top + iconSize, inner.width(), indicatorHeight));
    p.drawPixmap(QRectF(inner.center().x() - 7, top + iconSize + 4, 14, 14).toRect(), tinted(indicator, 14, iconColor));
    p.restore();
  }
}

void OptionButton::mousePressEvent(QMouseEvent* event) {
  // The base class and the timer do not see a right press, so it becomes neither a click nor a
  // long press.
  if (event->button() == Qt::RightButton) {
    Q_EMIT secondaryPressed();
    return;
  }
  if (event->button() == Qt::LeftButton) {
    // Clears a mark left by an earlier long press whose release never arrived here.
    longPressed_ = false;
    longPress_->start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
  }
  QAbstractButton::mousePressEvent(event);
}

void OptionButton::mouseReleaseEvent(QMouseEvent* event) {
  // A release before the timer fires must not turn into a long press afterwards.
  longPress_->stop();
  if (longPressed_) {
    longPressed_ = false;
    return;  // the long press was the gesture; no click
  }
  QAbstractButton::mouseReleaseEvent(event);
}

// The base class is not called, so the second press neither pushes the button down nor starts the
// timer. A quick double click thus gives one click, from the first press, and one double press.
void OptionButton::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Q_EMIT doublePressed();
}

}  // namespace quillet
