#pragma once

// One cell of the edit toolbar: a tool's button that tells taps, secondary
// taps, double taps, long presses and press-hold-drag apart. Dragging is
// drawn by the button itself (a floating copy follows the pointer), so the
// drop lands wherever the pointer is released over the bar.

#include <QPoint>
#include <QTimer>
#include <QToolButton>

#include <memory>

class QLabel;

namespace quillet {

class ToolSlotButton : public QToolButton {
  Q_OBJECT

 public:
  explicit ToolSlotButton(QWidget* parent = nullptr);
  ~ToolSlotButton() override;

  int slotIndex() const { return slot_; }
  void setSlotIndex(int slot) { slot_ = slot; }
  // Only a draggable button starts a drag when held; any other shows a long press.
  void setDraggable(bool draggable) { draggable_ = draggable; }
  bool draggable() const { return draggable_; }
  bool isDragging() const { return dragging_; }
  // How long a press is held before it counts as a long press or drag start.
  void setHoldDelay(int ms) { hold_.setInterval(ms); }

 Q_SIGNALS:
  void tapped(Qt::KeyboardModifiers modifiers);
  void secondaryTapped();
  void doubleTapped();
  void longPressed();
  void dropped(QPoint globalPosition);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // Over the button: its "indicator" property, a caret at the edge it points
  // to ("up", "down", "left", "right") or the marker of an action tool ("action").
  void paintEvent(QPaintEvent* event) override;

 private:
  void onHeld();
  void endDrag();

  QTimer hold_;
  int slot_ = 0;
  bool draggable_ = false;
  bool pressed_ = false;
  bool held_ = false;
  bool dragging_ = false;
  QPoint lastGlobal_;
  std::unique_ptr<QLabel> ghost_;
};

}  // namespace quillet
