/*
 * Turns the canvas's pointer, gesture, key-release and scroll input into calls on the current
 * tool's handler, on a ruler, or on the camera. Pointer events and recognised gestures become
 * steps that run one at a time under an async lock, since a step may suspend while a temporary
 * tool is installed; hover and scrolling bypass that queue. Gesture steps build on what pointer
 * steps left behind: which pointers are down, their kinds, and whether a ruler was pressed.
 * reset() starts a new generation, and a step that resumes after a suspension compares its own
 * generation before it goes on.
 */
#include <application/views/canvas/viewport_input_coordinator.h>

#include <application/cubits/editor_input.h>
#include <application/cubits/editor_renderer.h>
#include <application/cubits/settings/hold_shortcut_keys.h>
#include <application/cubits/settings/quillet_settings.h>
#include <application/cubits/transform_cubit.h>
#include <application/handlers/presentation_handler.h>
#include <application/handlers/ruler_handler.h>
#include <application/views/input/gesture_recognizer.h>
#include <application/views/input/held_keys.h>
#include <async_state/async/detach.h>

#include <QGuiApplication>
#include <QLineF>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

const QString kSmoothNavigation = QStringLiteral("smoothNavigation");

// The hand and select tools move the camera whatever the settings say; for another tool, or with
// no handler, inputGestures() decides.
bool movesCameraByGesture(const Handler* handler, const QuilletSettings& settings) {
  if (handler && (handler->tool().is<HandTool>() || handler->tool().is<SelectTool>())) return true;
  return settings.inputGestures();
}

}  // namespace

ViewportInputCoordinator::ViewportInputCoordinator(EditorCanvasHolders holders, EditorCanvasHost& host, HeldKeys& keys,
                                                   View view)
    : holders_(holders), host_(host), keys_(keys), view_(std::move(view)), shortcuts_(host.scheduler()) {
  keys_.setReleaseListener([this](int key) { keyReleased(key); });
}

// The listener captures this, so it has to be taken out of keys_ before the object goes. reset()
// also calls view_.resetGestures, so whatever that callback uses must still exist at this point.
ViewportInputCoordinator::~ViewportInputCoordinator() {
  keys_.setReleaseListener({});
  reset();
}

// Serialisation ---------------------------------------------------------------

// A step may still wait (for a tool's installation) when the canvas goes; it
// then stops at its next check without touching the coordinator, so steps are
// not the scope's to wait for, only its lifetime token.
void ViewportInputCoordinator::enqueue(Step step) {
  // The step gets its own share of the lock, its generation and a lifetime token, so a waiting
  // step can find out that it must stop without reading a member of a destroyed coordinator.
  detach(runStep(inputLock_, generation_, std::move(step), scope_.token()), QStringLiteral("input step"));
}

QCoro::Task<> ViewportInputCoordinator::settled() {
  // The lock goes to its waiters in the order they asked: once it is ours,
  // every step queued before has had its turn.
  const std::shared_ptr<AsyncMutex> lock = inputLock_;
  // Nothing is done under the lock; it is released on return. Steps queued after this call are not
  // waited for, nor are those on a lock that reset() has since replaced.
  AsyncMutexLock held = co_await lock->lock();
}

QCoro::Task<> ViewportInputCoordinator::runStep(std::shared_ptr<AsyncMutex> lock, int generation, Step step,
                                                LifetimeToken alive) {
  AsyncMutexLock held = co_await lock->lock();
  // The token is tested first because isCurrent belongs to the coordinator, which may be gone by
  // the time the lock is granted.
  if (!alive.isAlive() || !isCurrent(generation)) co_return;
  // The lock stays held until the step has finished, suspensions included, so a move cannot
  // overtake a press that is still installing its tool.
  co_await dispatch(std::move(step), generation, alive);
}

QCoro::Task<> ViewportInputCoordinator::dispatch(Step step, int generation, LifetimeToken alive) {
  switch (step.kind) {
    case StepKind::down: co_await pointerDown(step.pointer, generation, false, alive); break;
    case StepKind::move: co_await pointerMove(step.pointer, generation, false, alive); break;
    case StepKind::up: co_await pointerUp(step.pointer, generation, false, alive); break;
    case StepKind::replay: co_await replay(std::move(step.replay), generation, alive); break;
    case StepKind::cancel: pointerCancel(step.pointer); break;
    // Set ahead of the scale start, which then finds the gesture decided and does not offer it to
    // the tool.
    case StepKind::trackpad: handlerGesture_ = Gesture::camera; break;
    case StepKind::releaseReset:
      // Checked again when the step runs: a pointer may have gone down since the step was queued,
      // and then the tool stays.
      if (holders_.input.state().pointers().empty()) holders_.tools.resetReleaseHandler(host_.toolController());
      break;
    case StepKind::scaleStart:
      if (rotationMode_) break;
      // A press held back for a click shortcut is delivered as an ordinary press first, so that
      // scaleStart knows the pointer's kind and whether it took a ruler. The replay can suspend,
      // hence the check after it.
      co_await replay(shortcuts_.cancelPendingClickShortcut(), generation, alive);
      if (isCurrent(generation)) scaleStart(step.scaleStart);
      break;
    default: {
      // The remaining gestures do nothing while a rotation drag owns the input.
      if (rotationMode_) break;
      // Scale updates and ends are handled before the pressedRuler_ test below, because they do
      // their own ruler checks and may belong to a ruler moved by fingers.
      if (step.kind == StepKind::scaleUpdate) {
        scaleUpdate(step.scaleUpdate);
        break;
      }
      if (step.kind == StepKind::scaleEnd) {
        scaleEnd(step.scaleEnd);
        break;
      }
      // A press that moved the ruler is no tap, long press or context click of the tool.
      if (pressedRuler_) break;
      const HandlerPtr handler = viewportHandler();
      const auto context = createEventContext();
      if (!handler || !context) break;
      switch (step.kind) {
        case StepKind::tapUp:
          handler->onTapUp(step.tap, *context);
          holders_.input.removeButtons();
          break;
        case StepKind::secondaryTapUp: handler->onSecondaryTapUp(step.tap, *context); break;
        case StepKind::longPressDown: handler->onLongPressDown(step.longPress); break;
        case StepKind::longPressEnd: handler->onLongPressEnd(step.longPress, *context); break;
        default: break;
      }
    }
  }
}

// This and the entry points below only queue a step, and its work may finish after the call has
// returned. Code that needs the result awaits settled().
void ViewportInputCoordinator::handlePointerDown(const PointerInput& input) {
  enqueue({.kind = StepKind::down, .pointer = input});
}
void ViewportInputCoordinator::handlePointerMove(const PointerInput& input) {
  enqueue({.kind = StepKind::move, .pointer = input});
}
void ViewportInputCoordinator::handlePointerUp(const PointerInput& input) {
  enqueue({.kind = StepKind::up, .pointer = input});
}
void ViewportInputCoordinator::handlePointerCancel(const PointerInput& input) {
  enqueue({.kind = StepKind::cancel, .pointer = input});
}
void ViewportInputCoordinator::beginTrackpadGesture() { enqueue({.kind = StepKind::trackpad}); }
void ViewportInputCoordinator::handleScaleStart(const ScaleStartDetails& details) {
  enqueue({.kind = StepKind::scaleStart, .scaleStart = details});
}
void ViewportInputCoordinator::handleScaleUpdate(const ScaleUpdateDetails& details) {
  enqueue({.kind = StepKind::scaleUpdate, .scaleUpdate = details});
}
void ViewportInputCoordinator::handleScaleEnd(const ScaleEndDetails& details) {
  enqueue({.kind = StepKind::scaleEnd, .scaleEnd = details});
}
void ViewportInputCoordinator::handleTapUp(const TapUpDetails& details) {
  enqueue({.kind = StepKind::tapUp, .tap = details});
}
void ViewportInputCoordinator::handleSecondaryTapUp(const TapUpDetails& details) {
  enqueue({.kind = StepKind::secondaryTapUp, .tap = details});
}
void ViewportInputCoordinator::handleLongPressDown(const LongPressDetails& details) {
  enqueue({.kind = StepKind::longPressDown, .longPress = details});
}
void ViewportInputCoordinator::handleLongPressEnd(const LongPressDetails& details) {
  enqueue({.kind = StepKind::longPressEnd, .longPress = details});
}

// Drops all input in progress. A step suspended in a tool's installation keeps the old lock, so
// the fresh one lets new input run without waiting behind it. The pointers registered in
// holders_.input are not touched here, only this class's own records of them.
void ViewportInputCoordinator::reset() {
  ++generation_;
  // Steps queued on the old lock still run, find an old generation and stop.
  inputLock_ = std::make_shared<AsyncMutex>();
  shortcuts_.reset();
  pointerKinds_.clear();
  rotationDrag_.reset();
  rotationMode_ = false;
  handlerGesture_ = Gesture::undecided;
  scaleHandler_.reset();
  rulerPointers_.clear();
  rulerGesture_.reset();
  pressedRuler_ = false;
  heldShortcutKey_.reset();
  heldSecondary_.reset();
  if (view_.resetGestures) view_.resetGestures();
}

// Lookups -----------------------------------------------------------------------

HandlerPtr ViewportInputCoordinator::interactiveRulerAt(QPointF position) const {
  // The ruler search works on raw pointers, so its result is matched back to the owning
  // HandlerPtr, which callers keep for the length of a drag. A result that is not among the
  // toggleable handlers gives null.
  const ToolRuntimeState& tools = holders_.tools.state();
  std::vector<Handler*> toggled;
  for (const auto& [index, handler] : tools.toggleableHandlers) toggled.push_back(handler.get());
  const HandlerPtr active = viewportHandler();
  RulerHandler* ruler = RulerHandler::getInteractiveRuler(toggled, active.get(), position, view_.viewportSize());
  if (!ruler) return nullptr;
  for (const auto& [index, handler] : tools.toggleableHandlers)
    if (handler.get() == ruler) return handler;
  return nullptr;
}

// A temporary tool changes the answer, so steps ask again after a suspension instead of keeping
// the handler they had before it.
HandlerPtr ViewportInputCoordinator::viewportHandler() const {
  // A running show takes taps and flings itself.
  if (const auto presenting = asPresenting(host_.documentState())) return presenting->handler();
  return holders_.tools.getHandler(false, host_.isEditable());
}

// Empty when there is no handler host, and callers then skip the handler. Size and modifiers are
// those of the moment of the call.
std::optional<EventContext> ViewportInputCoordinator::createEventContext() const {
  HandlerHost* handlerHost = host_.handlerHost();
  if (!handlerHost) return std::nullopt;
  // Key events keep the held modifiers; pointer events carry them too.
  const Qt::KeyboardModifiers modifiers = keys_.modifiers() | QGuiApplication::keyboardModifiers();
  return EventContext(*handlerHost, view_.viewportSize(), modifiers.testFlag(Qt::ShiftModifier),
                      modifiers.testFlag(Qt::AltModifier), modifiers.testFlag(Qt::ControlModifier));
}

// One mouse or pen among the pointers makes this false. With no pointer down the loop has nothing
// to refuse, so moveEnabled() alone gives true.
bool ViewportInputCoordinator::isTouchMoveGesture() const {
  if (!holders_.input.moveEnabled()) return false;
  for (int pointer : holders_.input.state().pointers().vec()) {
    // A pointer whose kind was never recorded is not a finger.
    if (pointerKinds_.value(pointer, PointerDeviceKind::unknown) != PointerDeviceKind::touch) return false;
  }
  return true;
}

void ViewportInputCoordinator::delayBakeUnlessSmooth() {
  // A running glide asks for its bake when it ends; a camera at rest (a
  // wheel zoom, a pinch without a fling) needs one now, or it stays the old
  // image scaled.
  const bool gliding = holders_.transform.state().friction.has_value();
  // A camera at rest asks for a bake in any case; a gliding one asks only when the smooth
  // navigation flag is off.
  if ((!gliding || !host_.settings().hasFlag(kSmoothNavigation)) && view_.delayedBake) view_.delayedBake();
}

// Both records go together: scaleStart looks at every entry of pointerKinds_, so a leftover mouse
// entry would stop fingers from moving a ruler.
void ViewportInputCoordinator::forgetPointer(int pointer) {
  holders_.input.removePointer(pointer);
  pointerKinds_.remove(pointer);
}

// Keys ----------------------------------------------------------------------------

bool ViewportInputCoordinator::rotationShortcutPressed() const {
  const auto activator = host_.rotationActivator();
  if (!activator) return false;
  const Qt::KeyboardModifiers held = keys_.modifiers();
  // The modifiers have to match exactly, not just be included: an activator with Shift alone does
  // not fire while Ctrl+Shift is held.
  return keys_.isHeld(int(activator->keyId)) && held.testFlag(Qt::ShiftModifier) == activator->shift &&
         held.testFlag(Qt::ControlModifier) == activator->control && held.testFlag(Qt::AltModifier) == activator->alt &&
         held.testFlag(Qt::MetaModifier) == activator->meta;
}

void ViewportInputCoordinator::keyReleased(int key) {
  // Comes from keys_ and not through the step queue, so it can run while changeTemporaryTool is
  // suspended. That method therefore looks at the key again once the tool is installed.
  if (heldShortcutKey_ && *heldShortcutKey_ == key) releaseHoldShortcut();
}

void ViewportInputCoordinator::releaseHoldShortcut() {
  heldShortcutKey_.reset();
  if (!holders_.input.state().pointers().empty()) {
    // The temporary tool goes when the last pointer is lifted.
    holders_.tools.setTemporaryState(TemporaryState::removeAfterRelease);
  } else {
    holders_.tools.resetTemporaryHandler(host_.toolController(), true);
  }
}

// Pointer down ----------------------------------------------------------------------

QCoro::Task<> ViewportInputCoordinator::pointerDown(PointerInput input, int generation, bool skipShortcuts,
                                                    LifetimeToken alive) {
  // skipShortcuts is true for replayed events. They have been through the shortcut stage and the
  // first-pointer setup already; sending them through again could hold them back a second time.
  EditorInputCubit& state = holders_.input;
  const PointerEvent event = input.event;
  // Read before addPointer, which would make it false, and used for the rest of the step.
  const bool first = state.state().pointers().empty();
  if (!skipShortcuts && first) {
    rotationMode_ = false;
    // Rotation by key and drag is left to pointers such as a mouse or pen; fingers and trackpads
    // have the scale gesture. During text editing the key belongs to the text.
    if (event.kind != PointerDeviceKind::touch && event.kind != PointerDeviceKind::trackpad &&
        rotationShortcutPressed() && !host_.isEditingText()) {
      if (view_.settleSlide) view_.settleSlide();
      rotationMode_ = true;
      handlerGesture_ = Gesture::camera;
      const QSizeF size = view_.viewportSize();
      // The camera turns about the middle of the viewport, and the angle is measured from the
      // place of the press.
      rotationDrag_ = RotationDrag{QPointF(size.width() / 2, size.height() / 2), event.pointer, event.localPosition};
      pointerKinds_.insert(event.pointer, event.kind);
      // The pointer is registered although no tool or gesture recogniser sees it, so a second
      // press does not count as the first and end the rotation.
      state.addPointer(event.pointer);
      state.setButtons(event.buttons);
      co_return;
    }
  }
  // Other pointers are ignored while a rotation drag owns the input.
  if (rotationMode_) co_return;
  if (!skipShortcuts && first) {
    if (view_.settleSlide) view_.settleSlide();
    // A trackpad always moves the camera; for other kinds scaleStart makes the choice.
    handlerGesture_ = event.kind == PointerDeviceKind::trackpad ? Gesture::camera : Gesture::undecided;
  }
  if (!skipShortcuts) {
    if (event.kind == PointerDeviceKind::stylus || event.kind == PointerDeviceKind::invertedStylus) state.detectPen();
    // The shortcut stage may hold this press back (consumed) or give up earlier ones (replay). The
    // earlier ones are delivered first to keep the order. A held-back press is not registered as a
    // pointer until it is replayed.
    PointerShortcutResult result = shortcuts_.pointerDown(input, host_.settings().inputConfiguration());
    if (!result.replay.empty()) co_await replay(std::move(result.replay), generation, alive);
    if (result.consumed || !isCurrent(generation)) co_return;
  }
  pointerKinds_.insert(event.pointer, event.kind);
  state.addPointer(event.pointer);
  state.setButtons(event.buttons);
  feedGestures(input);

  // Only a first press clears this. A second pointer during a ruler drag must not make taps and
  // long presses reach the tool again.
  if (first) pressedRuler_ = false;
  // Fingers are left out because they take hold of a ruler in scaleStart.
  if (event.kind != PointerDeviceKind::touch) {
    if (HandlerPtr ruler = interactiveRulerAt(event.localPosition)) {
      pressedRuler_ = true;
      static_cast<RulerHandler&>(*ruler).beginTransform(event.localPosition);
      // From now on this pointer's moves and its lift go to the ruler, and the tool sees none of
      // them.
      rulerPointers_[event.pointer] = std::move(ruler);
      co_return;
    }
  }
  HandlerPtr handler = viewportHandler();
  const auto context = createEventContext();
  if (!handler || !context) co_return;
  // A handler that refuses the change keeps the press for itself, and no tool is lent.
  if (handler->canChange(event, *context)) {
    if (first && event.buttons == pointer_buttons::secondary && lendsATool(event.kind, event.buttons)) {
      // Whether the press is a click for the current tool's context menu or
      // a drag for the tool the button lends is known only once it moves.
      heldSecondary_ = input;
      co_return;
    }
    co_await changeTemporaryTool(event.kind, event.buttons, generation, alive);
  }
  // The installation may have suspended this step, so a reset in the meantime has to be noticed
  // before the press is handed on.
  if (!isCurrent(generation) || !handlerMayReceive()) co_return;
  // The temporary tool, when one was just installed, takes the press.
  handler = viewportHandler();
  if (handler) handler->onPointerDown(event, *context);
}

ViewportInputCoordinator::TemporaryMapping ViewportInputCoordinator::temporaryMapping(PointerDeviceKind kind,
                                                                                      int buttons) const {
  // A held shortcut key takes precedence over the pointer's own mapping, and the first held one in
  // configured order wins. The key in the result is set only in that case, so that its release can
  // end the loan.
  const InputConfiguration configuration = host_.settings().inputConfiguration();
  TemporaryMapping found{configuration.getPointerMapping(pointerKindOf(kind), buttons), std::nullopt};
  for (const HoldShortcut& shortcut : configuration.holdShortcuts().vec()) {
    const std::optional<int> key = qtKeyOfHoldShortcut(shortcut.keyId());
    if (key && keys_.isHeld(*key)) {
      found = {InputMapping(shortcut.mapping()), *key};
      break;
    }
  }
  return found;
}

bool ViewportInputCoordinator::lendsATool(PointerDeviceKind kind, int buttons) const {
  // No mapping and a mapping to the active tool both mean that the current tool keeps the press.
  const std::optional<InputMapping> mapping = temporaryMapping(kind, buttons).mapping;
  return mapping && mapping->value != InputMapping::activeTool;
}

QCoro::Task<> ViewportInputCoordinator::changeTemporaryTool(PointerDeviceKind kind, int buttons, int generation,
                                                            LifetimeToken alive) {
  ToolRuntimeController& controller = host_.toolController();
  // Runs ahead of the early returns, so it also happens for a press that lends no tool.
  holders_.tools.resetDownHandler(controller);
  const auto [mapping, holdKey] = temporaryMapping(kind, buttons);
  // Stored before the suspension below, or keyReleased could not recognise the key if it goes up
  // during the installation.
  heldShortcutKey_ = holdKey;
  if (!mapping || mapping->value == InputMapping::activeTool) co_return;
  if (mapping->value == InputMapping::handTool) {
    holders_.tools.changeTemporaryHandlerMove(controller);
  } else if (const auto index = mapping->getToolPositionIndex()) {
    co_await guarded(alive, holders_.tools.changeTemporaryHandlerIndex(controller, int(*index)));
  } else {
    co_return;
  }
  // The hold key went up while the tool was being installed.
  if (isCurrent(generation) && holdKey && !keys_.isHeld(*holdKey) &&
      (!heldShortcutKey_ || *heldShortcutKey_ == *holdKey)) {
    // An empty heldShortcutKey_ means keyReleased has already run, perhaps before the tool was in
    // place, so the release is repeated now. Without this the lent tool would stay although its
    // key is up.
    releaseHoldShortcut();
  }
}

// Pointer move and up ----------------------------------------------------------------

QCoro::Task<> ViewportInputCoordinator::pointerMove(PointerInput input, int generation, bool skipShortcuts,
                                                    LifetimeToken alive) {
  // In rotation mode moves stop here, those of other pointers included; rotationMove picks out the
  // pointer that owns the drag.
  if (rotationMode_) {
    rotationMove(input);
    co_return;
  }
  if (!skipShortcuts) {
    PointerShortcutResult result = shortcuts_.pointerMove(input);
    if (!result.replay.empty()) co_await replay(std::move(result.replay), generation, alive);
    if (result.consumed) co_return;
  }
  if (!isCurrent(generation)) co_return;
  // Fed before the ruler and held-press branches return, because the recogniser needs the
  // pointer's whole track. The context menu click in pointerUp depends on it.
  feedGestures(input);
  holders_.input.updateLastPosition(input.event.localPosition);
  if (const auto ruler = rulerPointers_.find(input.event.pointer); ruler != rulerPointers_.end()) {
    if (const auto context = createEventContext())
      static_cast<RulerHandler&>(*ruler->second).transformWithPointerMove(*context, input.event);
    co_return;
  }
  if (heldSecondary_ && heldSecondary_->event.pointer == input.event.pointer) {
    // press refers into heldSecondary_ and must not be used once the exchange below has emptied
    // it. down is a copy that lasts through the suspension.
    const PointerEvent& press = heldSecondary_->event;
    if (QLineF(press.localPosition, input.event.localPosition).length() <= GestureRecognizer::slopOf(press.kind))
      co_return;
    // A drag: the lent tool takes it from where the press was.
    const PointerEvent down = std::exchange(heldSecondary_, std::nullopt)->event;
    co_await changeTemporaryTool(down.kind, down.buttons, generation, alive);
    if (!isCurrent(generation) || !handlerMayReceive()) co_return;
    const HandlerPtr handler = viewportHandler();
    const auto context = createEventContext();
    // The step then goes on to deliver the move as well. A press at (10, 10) that leaves the slop
    // at (40, 10) gives the lent tool a press at (10, 10) and a move to (40, 10).
    if (handler && context) handler->onPointerDown(down, *context);
  }
  if (isTouchMoveGesture() || !handlerMayReceive()) co_return;
  const HandlerPtr handler = viewportHandler();
  const auto context = createEventContext();
  if (handler && context) handler->onPointerMove(input.event, *context);
}

QCoro::Task<> ViewportInputCoordinator::pointerUp(PointerInput input, int generation, bool skipShortcuts,
                                                  LifetimeToken alive) {
  if (rotationMode_) {
    rotationUp(input);
    co_return;
  }
  if (!skipShortcuts) {
    // The configuration is passed as a function, to be read when it is needed. Events released
    // through the callback are queued as a step of their own and not run on the spot, so they take
    // their turn under the lock.
    PointerShortcutResult result = shortcuts_.pointerUp(
        input, [this] { return host_.settings().inputConfiguration(); },
        [this](PointerInputs events) { enqueue({.kind = StepKind::replay, .replay = std::move(events)}); },
        [this](const QString& id, const PointerInput& up) { invokeShortcut(id, up); });
    if (!result.replay.empty()) co_await replay(std::move(result.replay), generation, alive);
    if (result.consumed) co_return;
  }
  if (!isCurrent(generation)) co_return;
  feedGestures(input);
  holders_.input.updateLastPosition(input.event.localPosition);
  if (const auto ruler = rulerPointers_.find(input.event.pointer); ruler != rulerPointers_.end()) {
    static_cast<RulerHandler&>(*ruler->second).endTransform();
    rulerPointers_.erase(ruler);
    forgetPointer(input.event.pointer);
    co_return;
  }
  if (heldSecondary_ && heldSecondary_->event.pointer == input.event.pointer) {
    // A click: no tool saw the press, so none draws or places anything; the
    // tap recognised from it opens the current tool's context menu.
    heldSecondary_.reset();
    forgetPointer(input.event.pointer);
    co_return;
  }
  if (handlerMayReceive()) {
    const HandlerPtr handler = viewportHandler();
    const auto context = createEventContext();
    if (handler && context) handler->onPointerUp(input.event, *context);
  }
  if (!isCurrent(generation)) co_return;
  // Removed only after onPointerUp, so the pointer still counts as down while the handler deals
  // with its lift.
  forgetPointer(input.event.pointer);
  // The tap or drag this lift ends is queued behind this step; a tool that
  // goes with the release must still place it.
  if (holders_.input.state().pointers().empty()) enqueue({.kind = StepKind::releaseReset});
}

void ViewportInputCoordinator::pointerCancel(const PointerInput& input) {
  const int pointer = input.event.pointer;
  if (view_.cancelGesturePointer) view_.cancelGesturePointer(pointer);
  if (rotationMode_) {
    // rotationMode_ stays set, so pointers still down remain ignored until the next first press or
    // a reset.
    if (rotationDrag_ && rotationDrag_->pointer == pointer) rotationDrag_.reset();
    forgetPointer(pointer);
    holders_.input.removeButtons();
    return;
  }
  if (const auto ruler = rulerPointers_.find(pointer); ruler != rulerPointers_.end()) {
    static_cast<RulerHandler&>(*ruler->second).endTransform();
    rulerPointers_.erase(ruler);
  }
  if (heldSecondary_ && heldSecondary_->event.pointer == pointer) heldSecondary_.reset();
  // Held-back events are dropped with the pointer; the handler never saw it.
  if (shortcuts_.pointerCancel(input)) return;
  forgetPointer(pointer);
  holders_.input.removeButtons();
  // The release is handled at once, not queued as in pointerUp: the gesture recogniser was told to
  // drop the pointer, so there is no tap to wait for.
  if (holders_.input.state().pointers().empty()) {
    handlerGesture_ = Gesture::undecided;
    holders_.tools.resetReleaseHandler(host_.toolController());
  }
}

// Runs inside the step that already holds the lock, so it calls the pointer methods directly and
// awaits each one. An event can suspend, which is why token and generation are tested again before
// the next.
QCoro::Task<> ViewportInputCoordinator::replay(PointerInputs events, int generation, LifetimeToken alive) {
  for (const PointerInput& event : events) {
    if (!alive.isAlive() || !isCurrent(generation)) co_return;
    switch (event.phase) {
      case PointerPhase::down: co_await pointerDown(event, generation, true, alive); break;
      case PointerPhase::move: co_await pointerMove(event, generation, true, alive); break;
      case PointerPhase::up: co_await pointerUp(event, generation, true, alive); break;
    }
  }
}

void ViewportInputCoordinator::invokeShortcut(const QString& id, const PointerInput& up) {
  PointerShortcutTarget target;
  target.input = &holders_.input;
  HandlerPtr handler = viewportHandler();
  // The lambda holds its own HandlerPtr, so the shortcut works with the tool that was current at
  // the lift, even if it switches tools on the way.
  target.handler = [handler] { return handler.get(); };
  target.eventContext = [this] { return createEventContext(); };
  target.invokeIntent = [this](const ShortcutIntent& intent) { return host_.invokeIntent(intent); };
  target.definitions = host_.shortcutDefinitions();
  invokePointerShortcut(id, up, target);
}

// Rotation drag ---------------------------------------------------------------------

void ViewportInputCoordinator::rotationMove(const PointerInput& input) {
  if (!rotationDrag_ || rotationDrag_->pointer != input.event.pointer) return;
  const QPointF position = input.event.localPosition;
  const QPointF a = rotationDrag_->lastPosition - rotationDrag_->centre;
  const QPointF b = position - rotationDrag_->centre;
  // Near the centre the angle is noise.
  if (std::hypot(a.x(), a.y()) > 4 && std::hypot(b.x(), b.y()) > 4) {
    // The signed angle from a to b, from their cross and dot products. For a = (10, 0) and b = (0,
    // 10) these are 100 and 0, which gives a quarter turn. Taking it this way avoids the jump at
    // half a turn that comes from subtracting two absolute angles.
    const double angle = std::atan2(a.x() * b.y() - a.y() * b.x(), a.x() * b.x() + a.y() * b.y());
    holders_.transform.rotateConstrained(rotationDrag_->centre, host_.cameraConstraints(), angle);
    delayBakeUnlessSmooth();
  }
  // Updated even when the angle was skipped, so a drag across the centre goes on from where it
  // comes out and does not jump.
  rotationDrag_->lastPosition = position;
  holders_.input.updateLastPosition(position);
}

void ViewportInputCoordinator::rotationUp(const PointerInput& input) {
  if (!rotationDrag_ || rotationDrag_->pointer != input.event.pointer) return;
  rotationDrag_.reset();
  forgetPointer(input.event.pointer);
  holders_.input.removeButtons();
  // No glide follows a rotation, so the bake is asked for without looking at the smooth navigation
  // flag.
  if (view_.delayedBake) view_.delayedBake();
}

// Scale gestures ----------------------------------------------------------------------

void ViewportInputCoordinator::scaleStart(const ScaleStartDetails& details) {
  rulerGesture_.reset();
  // A pointer that already holds a ruler moves it alone.
  if (!rulerPointers_.empty() || pressedRuler_) return;
  // Only fingers move a ruler by a gesture: a mouse or a pen moves it by its
  // pointer, which a held-back press may reach only after the gesture began.
  bool touch = !pointerKinds_.isEmpty();
  // One pointer that is not a finger is enough to rule the gesture out, and so is having no
  // recorded pointer at all.
  for (const PointerDeviceKind kind : std::as_const(pointerKinds_)) touch = touch && kind == PointerDeviceKind::touch;
  if (HandlerPtr ruler = touch ? interactiveRulerAt(details.localFocalPoint) : nullptr) {
    static_cast<RulerHandler&>(*ruler).beginTransform(details.localFocalPoint);
    rulerGesture_ = std::move(ruler);
    return;
  }
  // Kept for the whole gesture, so a change of tool midway does not send its updates and end to a
  // handler that never saw the start.
  scaleHandler_ = viewportHandler();
  const auto context = createEventContext();
  if (handlerGesture_ == Gesture::undecided) {
    handlerGesture_ = isTouchMoveGesture() ? Gesture::camera : Gesture::handler;
  }
  if (scaleHandler_ && context) {
    if (handlerGesture_ == Gesture::camera) {
      scaleHandler_->onScaleStartAbort(*context);
    } else {
      // The tool may decline by returning false, and the gesture then moves the camera.
      handlerGesture_ = scaleHandler_->onScaleStart(details, *context) ? Gesture::handler : Gesture::camera;
    }
  }
  // Scale and rotation are reported relative to the start of the gesture, so these are the values
  // of no change.
  lastScale_ = 1;
  lastRotation_ = 0;
  scalePointerCount_ = details.pointerCount;
}

void ViewportInputCoordinator::scaleUpdate(const ScaleUpdateDetails& details) {
  // With pressedRuler_ set but no rulerGesture_, a mouse or pen is moving the ruler, and the
  // gesture from the same drag must not move anything else.
  if (!rulerPointers_.empty() || (pressedRuler_ && !rulerGesture_)) return;
  if (rulerGesture_) {
    if (const auto context = createEventContext())
      static_cast<RulerHandler&>(*rulerGesture_).transformWithScaleUpdate(*context, details);
    return;
  }
  const HandlerPtr handler = scaleHandler_ ? scaleHandler_ : viewportHandler();
  if (handlerMayReceive()) {
    const auto context = createEventContext();
    if (handler && context) handler->onScaleUpdate(details, *context);
    return;
  }
  const QuilletSettings& settings = host_.settings();
  if (!movesCameraByGesture(handler.get(), settings)) return;
  if (details.pointerCount != scalePointerCount_) {
    // The finger count changed: start again from here rather than jump.
    scalePointerCount_ = details.pointerCount;
    lastScale_ = details.scale;
    lastRotation_ = details.rotation;
    return;
  }
  TransformCubit& transform = holders_.transform;
  const CameraConstraints constraints = host_.cameraConstraints();
  const double rotationChange = details.rotation - lastRotation_;
  lastRotation_ = details.rotation;
  // Negated because the content follows the fingers: the camera goes the other way. The delta is
  // converted so that the same finger movement fits the current zoom and rotation.
  const QPointF pan = transform.state().localToGlobalDelta(-details.focalPointDelta) * settings.panGestureSensitivity();
  transform.moveConstrained(pan, host_.currentArea(), constraints);
  // The focal point is canvas-local, as the camera's view points are.
  if (settings.rotateOnGesture()) {
    transform.rotateConstrained(details.localFocalPoint, constraints,
                                rotationChange * settings.rotationGestureSensitivity());
  }
  // Keeps the division below from dividing by zero; such an update only sets the new base.
  if (lastScale_ > 0) {
    // The sensitivity weighs the change, not the factor. From scale 1.25 to 1.5 the ratio is 1.2,
    // and at sensitivity 0.5 the camera zooms by 1.1; at 0 the factor is 1 and nothing zooms.
    transform.zoomConstrained(details.localFocalPoint, constraints,
                              (details.scale / lastScale_ - 1) * settings.zoomGestureSensitivity() + 1);
  }
  lastScale_ = details.scale;
  delayBakeUnlessSmooth();
}

void ViewportInputCoordinator::scaleEnd(const ScaleEndDetails& details) {
  if (rulerGesture_) {
    static_cast<RulerHandler&>(*rulerGesture_).endTransform();
    rulerGesture_.reset();
    holders_.input.removeButtons();
    return;
  }
  if (!rulerPointers_.empty() || pressedRuler_) return;
  // For a camera gesture the return below leaves scaleHandler_ and the buttons as they are, since
  // the end that comes with the last finger still needs them.
  const bool camera = handlerGesture_ == Gesture::camera;
  // A fling with fingers still down waits for the last one.
  if (camera && details.pointerCount > 0) return;
  const HandlerPtr handler = scaleHandler_ ? scaleHandler_ : viewportHandler();
  if (const auto context = createEventContext(); handler && context) handler->onScaleEnd(details, *context);
  scaleHandler_.reset();
  if (camera) {
    // A bake left over from the updates would fall into the glide. delayBakeUnlessSmooth asks for
    // a new one below if it is needed.
    holders_.renderer.cancelDelayedBake();
    const QuilletSettings& settings = host_.settings();
    TransformCubit& transform = holders_.transform;
    const QPointF velocity = transform.state().localToGlobalDelta(details.velocity) * settings.panGestureSensitivity();
    transform.slideConstrained(velocity, host_.currentArea(), host_.cameraConstraints(),
                               details.scaleVelocity * settings.zoomGestureSensitivity());
    // Has to follow slideConstrained, since whether a glide is running is read from the state
    // which that call leaves.
    delayBakeUnlessSmooth();
  }
  holders_.input.removeButtons();
}

// Hover and scrolling ---------------------------------------------------------------------

void ViewportInputCoordinator::handleHover(const PointerEvent& event) {
  // Not queued, so a hover can reach the handler while a step is suspended.
  holders_.input.updateLastPosition(event.localPosition);
  const HandlerPtr handler = viewportHandler();
  const auto context = createEventContext();
  if (handler && context) handler->onPointerHover(event, *context);
}

void ViewportInputCoordinator::handleScroll(const ScrollInput& input) {
  // Never in a presentation.
  if (!asEditing(host_.documentState())) return;
  const QuilletSettings& settings = host_.settings();
  TransformCubit& transform = holders_.transform;
  const CameraConstraints constraints = host_.cameraConstraints();
  // Shift wins over Ctrl: with both held the wheel pans.
  if (input.shift || !input.control) {
    QPointF delta = input.delta * settings.scrollPanSensitivity();
    // Swapping the axes turns a vertical wheel into sideways panning: (0, 120) becomes (120, 0).
    if (input.shift) delta = QPointF(delta.y(), delta.x());
    transform.moveConstrained(transform.state().localToGlobalDelta(delta), host_.currentArea(), constraints);
    // A contact size of 0 gives the factor 1 and no zoom; 10 at sensitivity 1 gives 0.9.
    transform.zoomConstrained(input.localPosition, constraints,
                              1 - input.contactSize * settings.zoomGestureSensitivity() / 100);
  } else {
    // Vertical scrolling counts half as much as horizontal. A delta of (0, 20) at sensitivity 1
    // gives -10 / 100 + 1 = 0.9, which zooms about the pointer's position.
    const double factor = -(input.delta.x() + input.delta.y() / 2) * settings.zoomGestureSensitivity() / 100 + 1;
    transform.zoomConstrained(input.localPosition, constraints, factor);
  }
  delayBakeUnlessSmooth();
}

}  // namespace quillet
