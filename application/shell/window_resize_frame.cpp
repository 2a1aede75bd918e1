/*
 * Turns the rim of a window into resize handles. The rim is the layout's margin, so mouse events
 * there reach this widget and not the content. A pointer position is mapped to edges, which choose
 * the cursor while the mouse moves and start a system resize on a left press. The margin drops to
 * zero while the frame is off or the window is maximised or full screen.
 */
#include <application/shell/window_resize_frame.h>

#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace quillet {

Qt::Edges resizeEdgesAt(QPoint position, QSize size, int border) {
  Qt::Edges edges;
  if (position.x() < border) edges |= Qt::LeftEdge;
  // Both bands are exactly `border` wide: with a width of 100 and a border of 4, x from 0 to 3 is
  // left and 96 to 99 is right.
  if (position.x() >= size.width() - border) edges |= Qt::RightEdge;
  if (position.y() < border) edges |= Qt::TopEdge;
  if (position.y() >= size.height() - border) edges |= Qt::BottomEdge;
  return edges;
}

namespace {

Qt::CursorShape cursorFor(Qt::Edges edges) {
  const bool left = edges & Qt::LeftEdge, right = edges & Qt::RightEdge;
  const bool top = edges & Qt::TopEdge, bottom = edges & Qt::BottomEdge;
  // Corners come first, since a corner also satisfies the tests for single sides below.
  if ((left && top) || (right && bottom)) return Qt::SizeFDiagCursor;
  if ((right && top) || (left && bottom)) return Qt::SizeBDiagCursor;
  if (left || right) return Qt::SizeHorCursor;
  if (top || bottom) return Qt::SizeVerCursor;
  return Qt::ArrowCursor;
}

}  // namespace

WindowResizeFrame::WindowResizeFrame(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

void WindowResizeFrame::setContent(QWidget* content) { layout()->addWidget(content); }

void WindowResizeFrame::setFrameEnabled(bool enabled) {
  enabled_ = enabled;
  placeContent();
}

void WindowResizeFrame::placeContent() {
  const QWidget* top = window();
  const bool filling = top->isMaximized() || top->isFullScreen();
  const int margin = enabled_ && !filling ? border : 0;
  layout()->setContentsMargins(margin, margin, margin, margin);
}

void WindowResizeFrame::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt reports a state change to the top-level window only, so a nested frame watches that window;
  // a frame that is itself the window relies on changeEvent.
  if (QWidget* top = window(); top != this && top != watched_) {
    if (watched_) watched_->removeEventFilter(this);
    watched_ = top;
    top->installEventFilter(this);
  }
  placeContent();
}

void WindowResizeFrame::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) placeContent();
}

bool WindowResizeFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watched_ && event->type() == QEvent::WindowStateChange) placeContent();
  return QWidget::eventFilter(watched, event);
}

Qt::Edges WindowResizeFrame::edgesAt(QPoint position) const {
  // A maximised or full-screen window has no edges to drag.
  const QWidget* top = window();
  if (!enabled_ || top->isMaximized() || top->isFullScreen()) return {};
  return resizeEdgesAt(position, size(), border);
}

void WindowResizeFrame::mouseMoveEvent(QMouseEvent* event) {
  setCursor(cursorFor(edgesAt(event->position().toPoint())));
  QWidget::mouseMoveEvent(event);
}

void WindowResizeFrame::mousePressEvent(QMouseEvent* event) {
  const Qt::Edges edges = edgesAt(event->position().toPoint());
  QWindow* handle = window()->windowHandle();
  // Where the platform declines the resize, the press goes on as an ordinary one.
  if (event->button() == Qt::LeftButton && edges && handle && handle->startSystemResize(edges)) {
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void WindowResizeFrame::leaveEvent(QEvent* event) {
  unsetCursor();
  QWidget::leaveEvent(event);
}

}  // namespace quillet
