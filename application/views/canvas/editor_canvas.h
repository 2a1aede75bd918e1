#pragma once

#include <application/handlers/context_menu_entry.h>
#include <application/models/transform.h>
#include <application/views/canvas/editor_canvas_host.h>
#include <async_state/async/task_scope.h>

#include <QDateTime>
#include <QImage>
#include <QSet>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QNativeGestureEvent;
class QPointerEvent;
class QVariantAnimation;

namespace quillet {

class GestureRecognizer;
enum class HandlerIntent;
class HeldKeys;
class TextInputClient;
class Subscription;
class ViewportInputCoordinator;

// The widget that shows the open document and takes its pointer input. It
// paints the renderer runtime's baked viewport and live renderers under the
// camera, the tool foregrounds above them, shows the handler's cursor, takes
// dropped files and hands every mouse, tablet, touch and wheel event to the
// input coordinator (through the gesture recogniser for taps, long presses
// and pinches). It bakes after a resize, animates the camera's slide and
// ends the input when the application leaves the foreground.
class EditorCanvas : public QWidget {
 public:
  // The holders and the host outlive the canvas.
  EditorCanvas(EditorCanvasHolders holders, EditorCanvasHost& host, QWidget* parent = nullptr);
  ~EditorCanvas() override;

  // The document bloc moved to another state: repaint, recheck the size.
  void documentChanged();
  // The handler's context menu at the last pointer position (else the centre).
  void openContextMenu();
  // A handler's menu at a view point; the chosen entry acts once the menu
  // has closed.
  void showContextMenu(QPointF localPosition, ContextMenuEntries entries);
  // Ends a running slide at the position shown.
  void settleSlide();
  // The application left the foreground: end the input and save.
  void leaveForeground();

  // The camera as painted: the slide still to go taken off.
  CameraTransform visibleTransform() const;
  ViewportInputCoordinator& input() { return *input_; }
  bool isBakeScheduled() const { return bakeScheduled_; }

  // Runs the current tool's action for the request; false when it has none.
  // Paste and select all come here from the window's own shortcuts, which
  // take those keys wherever the focus is.
  bool runHandlerAction(HandlerIntent intent);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void tabletEvent(QTabletEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 private:
  class Gestures;
  struct LayerKey {
    const void* viewport = nullptr;
    const void* state = nullptr;
    std::uint64_t repaints = 0;
    CameraTransform transform;
    QSize size;
    qreal pixelRatio = 1;
    bool operator==(const LayerKey&) const = default;
  };

  // The handler's text input while it edits text, else none.
  TextInputClient* textInput() const;
  void deliver(const QPointerEvent& event);
  void deliverButtonChange(const QMouseEvent& event);
  void hover(const QPointerEvent& event);
  void trackpadGesture(const QNativeGestureEvent& event);
  bool acceptsDrops() const;
  void checkViewportSize();
  void scheduleInitialBake();
  void delayBake();
  void rendererChanged();
  void toolsChanged();
  void transformChanged();
  void handleSlideAnimation(const CameraTransform& transform);
  void clearSlideAnimation();
  QPointF slideOffset() const;
  double slideSize() const;
  void bindActions();
  void reportDropError(const QString& error);
  // A drop from another program, read and handed to the import.
  QCoro::Task<> importDrop(SystemDropDetails details, LifetimeToken alive);
  QCoro::Task<> runInitialBake(LifetimeToken alive);

  EditorCanvasHolders holders_;
  EditorCanvasHost& host_;
  std::unique_ptr<HeldKeys> keys_;
  std::unique_ptr<ViewportInputCoordinator> input_;
  std::unique_ptr<Gestures> gestureListener_;
  std::unique_ptr<GestureRecognizer> gestures_;
  // Only its lifetime token: a bake or import finishing after the canvas went does nothing.
  TaskScope scope_{QStringLiteral("editor canvas")};
  // Takes drops from other programs while a document is edited.
  SystemDropTarget* dropTarget_ = nullptr;
  std::vector<Subscription> subscriptions_;

  // What the last document layer was painted for; repainted only when it changed.
  QImage documentLayer_;
  std::optional<LayerKey> documentKey_;
  std::uint64_t repaints_ = 0;

  const void* lastViewport_ = nullptr;
  const void* lastHandler_ = nullptr;
  bool bakeScheduled_ = false;

  QVariantAnimation* slide_ = nullptr;
  std::optional<QDateTime> slideStarted_;
  QPointF slideOffsetFrom_;
  double slideSizeFrom_ = 0;
  int slideToken_ = 0;

  // Fingers down now: Qt may cancel a touch sequence without naming them.
  QSet<int> touchPointers_;

  // A touchpad pinch or twist in progress: what it has reached.
  bool trackpadActive_ = false;
  double trackpadScale_ = 1;
  double trackpadRotation_ = 0;
  QPointF trackpadFocal_;
};

}  // namespace quillet
