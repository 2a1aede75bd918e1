/*
 * Turns raw mouse events into a tool cell's gestures: tap, double tap, secondary tap, long press
 * and drag. A left press starts a one-shot timer; if it runs out before the release, the button
 * starts a drag or, when it cannot be dragged, reports a long press. The release then reads the
 * flags to settle on a drop, a tap or nothing. The base class's mouse handlers are not called, so
 * a mouse click arrives as tapped, not as clicked.
 */
#include <application/views/chrome/tool_slot_button.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QToolTip>

#include <algorithm>

namespace quillet {

ToolSlotButton::ToolSlotButton(QWidget* parent) : QToolButton(parent) {
  hold_.setSingleShot(true);
  hold_.setInterval(QApplication::startDragTime());
  connect(&hold_, &QTimer::timeout, this, &ToolSlotButton::onHeld);
  setAutoRaise(true);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
}

ToolSlotButton::~ToolSlotButton() = default;

void ToolSlotButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    held_ = false;
    lastGlobal_ = event->globalPosition().toPoint();
    hold_.start();
  }
  event->accept();
  // Set by hand, as the base handler that would do it is not called.
  setDown(true);
}

void ToolSlotButton::onHeld() {
  if (!pressed_) return;
  // Keeps the coming release from counting as a tap as well.
  held_ = true;
  if (!draggable_) {
    QToolTip::showText(mapToGlobal(rect().bottomLeft()), toolTip(), this);
    Q_EMIT longPressed();
    return;
  }
  dragging_ = true;
  // The copy under the pointer, on a transparent surface of its own.
  ghost_ = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
  ghost_->setAttribute(Qt::WA_TranslucentBackground);
  // The copy lies right under the pointer and must not catch the mouse itself.
  ghost_->setAttribute(Qt::WA_TransparentForMouseEvents);
  ghost_->setPixmap(grab());
  ghost_->move(lastGlobal_ - QPoint(width() / 2, height() / 2));
  ghost_->show();
}

void ToolSlotButton::mouseMoveEvent(QMouseEvent* event) {
  // Kept up to date before a drag too, so the copy appears where the pointer is by then.
  lastGlobal_ = event->globalPosition().toPoint();
  if (dragging_ && ghost_) ghost_->move(lastGlobal_ - QPoint(width() / 2, height() / 2));
  event->accept();
}

void ToolSlotButton::endDrag() {
  dragging_ = false;
  ghost_.reset();
}

void ToolSlotButton::mouseReleaseEvent(QMouseEvent* event) {
  setDown(false);
  event->accept();
  if (event->button() == Qt::RightButton) {
    if (rect().contains(event->position().toPoint())) Q_EMIT secondaryTapped();
    return;
  }
  // The release after a double click ends here, since that click cleared the flag.
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  hold_.stop();
  if (dragging_) {
    // Comes before the signal, so the copy is gone when the receivers run.
    endDrag();
    Q_EMIT dropped(event->globalPosition().toPoint());
    return;
  }
  if (!held_ && rect().contains(event->position().toPoint())) Q_EMIT tapped(event->modifiers());
}

// Qt sends press, release, double click, release, so one tap has already been reported by now.
void ToolSlotButton::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) {
    // The second press of a double tap is no new tap.
    pressed_ = false;
    hold_.stop();
    Q_EMIT doubleTapped();
  }
}

void ToolSlotButton::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  const QString indicator = property("indicator").toString();
  if (indicator.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(palette().color(QPalette::WindowText));
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  // A tenth of the shorter side, but at least 3: a 30 pixel button gives 28 / 10 = 2.8, so 3.
  const double s = std::max(3.0, std::min(r.width(), r.height()) / 10);
  if (indicator == QStringLiteral("action")) {
    p.drawEllipse(QPointF(r.right() - s, r.bottom() - s), s / 2, s / 2);
    return;
  }
  const QPointF c = r.center();
  QPolygonF caret;
  if (indicator == QStringLiteral("down")) {
    caret << QPointF(c.x() - s, r.bottom() - s) << QPointF(c.x() + s, r.bottom() - s) << QPointF(c.x(), r.bottom());
  } else if (indicator == QStringLiteral("up")) {
    caret << QPointF(c.x() - s, r.top() + s) << QPointF(c.x() + s, r.top() + s) << QPointF(c.x(), r.top());
  } else if (indicator == QStringLiteral("left")) {
    caret << QPointF(r.left() + s, c.y() - s) << QPointF(r.left() + s, c.y() + s) << QPointF(r.left(), c.y());
  } else if (indicator == QStringLiteral("right")) {
    caret << QPointF(r.right() - s, c.y() - s) << QPointF(r.right() - s, c.y() + s) << QPointF(r.right(), c.y());
  }
  // An unknown indicator leaves the polygon empty, and nothing is drawn.
  p.drawPolygon(caret);
}

}  // namespace quillet
