#pragma once

#include <QWidget>

namespace quillet {

// The edges and corners that a point of a window of `size` lies on, within
// `border` pixels of the outside; none inside.
Qt::Edges resizeEdgesAt(QPoint position, QSize size, int border);

// The thin frame a window without the system's title bar keeps around its
// content, so its edges can still resize it: a press there hands the window
// to the window manager's resize, and the pointer shows which way.
class WindowResizeFrame : public QWidget {
  Q_OBJECT

 public:
  static constexpr int border = 4;

  explicit WindowResizeFrame(QWidget* parent = nullptr);
  // The content fills the frame; with the frame off it fills the whole widget.
  void setContent(QWidget* content);
  void setFrameEnabled(bool enabled);
  bool isFrameEnabled() const { return enabled_; }

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Qt::Edges edgesAt(QPoint position) const;
  // No frame while the window fills the screen: nothing is left to resize.
  void placeContent();
  bool enabled_ = false;
  QWidget* watched_ = nullptr;
};

}  // namespace quillet
