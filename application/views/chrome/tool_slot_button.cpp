#include <application/views/chrome/tool_slot_button.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QToolTip>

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
  setDown(true);
}

void ToolSlotButton::onHeld() {
  if (!pressed_) return;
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
  ghost_->setAttribute(Qt::WA_TransparentForMouseEvents);
  ghost_->setPixmap(grab());
  ghost_->move(lastGlobal_ - QPoint(width() / 2, height() / 2));
  ghost_->show();
}

void ToolSlotButton::mouseMoveEvent(QMouseEvent* event) {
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
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  hold_.stop();
  if (dragging_) {
    endDrag();
    Q_EMIT dropped(event->globalPosition().toPoint());
    return;
  }
  if (!held_ && rect().contains(event->position().toPoint())) Q_EMIT tapped(event->modifiers());
}

void ToolSlotButton::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) {
    // The second press of a double tap is no new tap.
    pressed_ = false;
    hold_.stop();
    Q_EMIT doubleTapped();
  }
}

}  // namespace quillet
