#pragma once

#include <application/cubits/editor_tool.h>
#include <application/cubits/pointer_shortcuts.h>
#include <application/cubits/settings/input_mapping.h>
#include <application/views/canvas/editor_canvas_host.h>
#include <async_state/async/async_mutex.h>
#include <async_state/async/task_scope.h>

#include <QHash>
#include <QPointF>
#include <QSizeF>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <map>
#include <optional>

namespace quillet {

class HeldKeys;

// One scroll-wheel or touchpad-scroll event on the canvas. The delta is in
// logical pixels, positive towards the bottom right of the content.
struct ScrollInput {
  QPointF localPosition;
  QPointF delta;
  bool shift = false;
  bool control = false;
  // The contact size a touchpad reports; 0 for a wheel.
  double contactSize = 0;
};

// Sits between the canvas and everything that reacts to its pointer input:
// the pointer-shortcut detector, the rotation drag, the camera, a temporary
// tool from the input configuration, or the current handler. Input steps run
// one at a time in arrival order; a reset drops every step queued or waiting
// before it. Hover and scrolling are handled at once. UI thread only.
class ViewportInputCoordinator {
 public:
  // What the coordinator asks of the canvas it serves.
  struct View {
    std::function<QSizeF()> viewportSize;
    // Stops a running camera slide where it is shown.
    std::function<void()> settleSlide;
    // Asks for a delayed bake of the present viewport.
    std::function<void()> delayedBake;
    // The gesture recogniser hears the pointer events that get through to
    // the handler side (after shortcut detection, replays included), so a
    // tap that became a shortcut is no tap as well.
    std::function<void(const PointerInput&)> gestureInput;
    std::function<void(int pointer)> cancelGesturePointer;
    std::function<void()> resetGestures;
  };
  enum class Gesture { undecided, handler, camera };

  // The holders, the host and the keys outlive the coordinator.
  ViewportInputCoordinator(EditorCanvasHolders holders, EditorCanvasHost& host, HeldKeys& keys, View view);
  ~ViewportInputCoordinator();
  ViewportInputCoordinator(const ViewportInputCoordinator&) = delete;
  ViewportInputCoordinator& operator=(const ViewportInputCoordinator&) = delete;

  void handlePointerDown(const PointerInput& input);
  void handlePointerMove(const PointerInput& input);
  void handlePointerUp(const PointerInput& input);
  void handlePointerCancel(const PointerInput& input);
  void handleHover(const PointerEvent& event);
  void handleScroll(const ScrollInput& input);
  void beginTrackpadGesture();
  void handleScaleStart(const ScaleStartDetails& details);
  void handleScaleUpdate(const ScaleUpdateDetails& details);
  void handleScaleEnd(const ScaleEndDetails& details);
  void handleTapUp(const TapUpDetails& details);
  void handleSecondaryTapUp(const TapUpDetails& details);
  void handleLongPressDown(const LongPressDetails& details);
  void handleLongPressEnd(const LongPressDetails& details);

  // The handler the canvas input goes to now: a presentation has none of
  // ours; otherwise the tool runtime's (a fresh hand one without editing rights).
  HandlerPtr viewportHandler() const;
  // A new context with the canvas size and the modifiers held now; none
  // without an open editor.
  std::optional<EventContext> createEventContext() const;
  // The toggled ruler that a press at the position moves, if any.
  HandlerPtr interactiveRulerAt(QPointF position) const;

  // Ends the current input: queued and waiting steps stop at their next
  // check, shortcut detection and the temporary-tool hold are forgotten.
  void reset();
  // Ends once every input step queued before it has run.
  QCoro::Task<> settled();

  Gesture handlerGesture() const { return handlerGesture_; }
  bool isRotating() const { return rotationMode_; }
  PointerShortcutManager& shortcuts() { return shortcuts_; }

 private:
  enum class StepKind {
    down,
    move,
    up,
    cancel,
    trackpad,
    scaleStart,
    scaleUpdate,
    scaleEnd,
    tapUp,
    secondaryTapUp,
    longPressDown,
    longPressEnd,
    replay,
    // After a lift, once the gestures that lift ended have had their turn.
    releaseReset,
  };
  struct Step {
    StepKind kind = StepKind::down;
    PointerInput pointer;
    PointerInputs replay;
    ScaleStartDetails scaleStart;
    ScaleUpdateDetails scaleUpdate;
    ScaleEndDetails scaleEnd;
    TapUpDetails tap;
    LongPressDetails longPress;
  };
  struct RotationDrag {
    QPointF centre;
    int pointer = 0;
    QPointF lastPosition;
  };

  void enqueue(Step step);
  QCoro::Task<> runStep(std::shared_ptr<AsyncMutex> lock, int generation, Step step, LifetimeToken alive);
  QCoro::Task<> dispatch(Step step, int generation, LifetimeToken alive);
  bool isCurrent(int generation) const { return generation == generation_; }

  QCoro::Task<> pointerDown(PointerInput input, int generation, bool skipShortcuts, LifetimeToken alive);
  QCoro::Task<> pointerMove(PointerInput input, int generation, bool skipShortcuts, LifetimeToken alive);
  QCoro::Task<> pointerUp(PointerInput input, int generation, bool skipShortcuts, LifetimeToken alive);
  void pointerCancel(const PointerInput& input);
  QCoro::Task<> replay(PointerInputs events, int generation, LifetimeToken alive);
  // The tool a press of these buttons lends (a held hold-shortcut key
  // before the button's own mapping), and that key.
  struct TemporaryMapping {
    std::optional<InputMapping> mapping;
    std::optional<int> holdKey;
  };
  TemporaryMapping temporaryMapping(PointerDeviceKind kind, int buttons) const;
  bool lendsATool(PointerDeviceKind kind, int buttons) const;
  QCoro::Task<> changeTemporaryTool(PointerDeviceKind kind, int buttons, int generation, LifetimeToken alive);
  void releaseHoldShortcut();
  void keyReleased(int key);
  bool rotationShortcutPressed() const;
  void rotationMove(const PointerInput& input);
  void rotationUp(const PointerInput& input);
  void scaleStart(const ScaleStartDetails& details);
  void scaleUpdate(const ScaleUpdateDetails& details);
  void scaleEnd(const ScaleEndDetails& details);
  void invokeShortcut(const QString& id, const PointerInput& up);
  void delayBakeUnlessSmooth();
  bool isTouchMoveGesture() const;
  bool handlerMayReceive() const { return handlerGesture_ != Gesture::camera; }
  void forgetPointer(int pointer);
  void feedGestures(const PointerInput& input) {
    if (view_.gestureInput) view_.gestureInput(input);
  }

  EditorCanvasHolders holders_;
  EditorCanvasHost& host_;
  HeldKeys& keys_;
  View view_;
  QHash<int, PointerDeviceKind> pointerKinds_;
  PointerShortcutManager shortcuts_;
  std::optional<int> heldShortcutKey_;
  // A press of the secondary button alone whose button lends another tool,
  // held back: released within the tap slop it is a click (the current
  // tool's context menu, no ink); moved beyond it, the lent tool takes it.
  std::optional<PointerInput> heldSecondary_;
  std::shared_ptr<AsyncMutex> inputLock_ = std::make_shared<AsyncMutex>();
  int generation_ = 0;
  double lastScale_ = 1;
  double lastRotation_ = 0;
  int scalePointerCount_ = 0;
  Gesture handlerGesture_ = Gesture::undecided;
  HandlerPtr scaleHandler_;
  // Pointers that press on a toggled ruler move it instead of reaching the
  // tool; a scale gesture that starts on one moves it too.
  std::map<int, HandlerPtr> rulerPointers_;
  HandlerPtr rulerGesture_;
  // The pointers of the current touch began on a ruler.
  bool pressedRuler_ = false;
  std::optional<RotationDrag> rotationDrag_;
  bool rotationMode_ = false;
  // Only its lifetime token: steps check it after every wait.
  TaskScope scope_{QStringLiteral("viewport input")};
};

}  // namespace quillet
