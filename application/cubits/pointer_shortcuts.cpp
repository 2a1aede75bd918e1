/*
 * Recognises repeated taps and two- or three-finger taps, and runs the shortcuts set for them. A
 * press that may start a repeated tap is held back with its moves and release. The held events are
 * replayed once the gesture can no longer be a shortcut, or dropped when one fires. Down, move and
 * up report whether the event was consumed and what to replay first-hand, while a timer started at
 * release settles how many taps were made. Multi-finger taps are settled when the last finger
 * lifts.
 */
#include <application/cubits/pointer_shortcuts.h>

#include <application/cubits/editor_input.h>

#include <QLineF>

namespace quillet {

namespace {

// Movement of exactly tapSlop still counts as a tap. Both points must be in the same coordinates:
// the buffer checks use position, the tap candidates localPosition.
bool beyondSlop(QPointF a, QPointF b) { return QLineF(a, b).length() > PointerShortcutManager::tapSlop; }

bool isTouch(const PointerInput& input) { return input.event.kind == PointerDeviceKind::touch; }

}  // namespace

PointerKind pointerKindOf(PointerDeviceKind kind) {
  switch (kind) {
    case PointerDeviceKind::mouse: return PointerKind::mouse;
    case PointerDeviceKind::touch: return PointerKind::touch;
    case PointerDeviceKind::stylus: return PointerKind::stylus;
    case PointerDeviceKind::invertedStylus: return PointerKind::invertedStylus;
    case PointerDeviceKind::trackpad: return PointerKind::trackpad;
    case PointerDeviceKind::unknown: return PointerKind::unknown;
  }
  return PointerKind::unknown;
}

// Time is measured from press to press, and both the time limit and the slop are inclusive.
bool PointerShortcutManager::isRepeatedTapContinuation(const PointerInput& press) const {
  return lastTap_ && lastTap_->kind == press.event.kind && lastTap_->buttons == press.event.buttons &&
         press.timeStamp - lastTap_->timeStamp <= repeatedTapWindow && !beyondSlop(press.position, lastTap_->position);
}

void PointerShortcutManager::rememberRepeatedTap(const PointerInput& press) {
  // Counts run 1, 2, 3 and then 1 again: a previous count of 2 gives 2 % 3 + 1 = 3, and 3 gives 3
  // % 3 + 1 = 1.
  const int count = isRepeatedTapContinuation(press) ? lastTap_->count % 3 + 1 : 1;
  // The previous tap must not be settled while this press is down; its release starts a new timer.
  repeatedTapTimer_.cancel();
  lastTap_ = Tap{press.event.buttons, count, press.event.kind, press.position, press.timeStamp};
}

PointerInputs PointerShortcutManager::takeBufferedRepeatedTapEvents() {
  PointerInputs out = std::move(bufferedEvents_);
  // Both containers are emptied together, so later moves of a replayed pointer are no longer
  // consumed.
  bufferedEvents_.clear();
  bufferedPointers_.clear();
  return out;
}

PointerShortcutResult PointerShortcutManager::pointerDown(const PointerInput& down,
                                                          const InputConfiguration& configuration) {
  const int id = down.event.pointer;
  const bool shortcutPossible =
      configuration.hasRepeatedTapShortcut(pointerKindOf(down.event.kind), down.event.buttons);
  PointerShortcutResult result;
  if (shortcutPossible && !bufferedEvents_.empty()) {
    bool bufferedDown = false;
    for (auto it = bufferedPointers_.cbegin(); it != bufferedPointers_.cend(); ++it)
      bufferedDown = bufferedDown || activePointers_.contains(it.key());
    // Older events go back if one of their pointers is still down or this press starts a new
    // series. This must run before rememberRepeatedTap replaces lastTap_, which the continuation
    // test reads.
    if (bufferedDown || !isRepeatedTapContinuation(down)) result.replay = takeBufferedRepeatedTapEvents();
  }
  // Read before the insert, so that only a press made with no other pointer down is held back.
  const bool wasIdle = activePointers_.isEmpty();
  activePointers_.insert(id);
  bool onlyFinger = true;
  if (isTouch(down)) {
    // A multi-finger gesture is never a repeated tap.
    onlyFinger = addTouchPointer(down) <= 1;
    if (!onlyFinger) resetRepeatedTap();
  }
  if (shortcutPossible && onlyFinger) {
    tapCandidates_.insert(id);
    tapCandidatePositions_.insert(id, down.event.localPosition);
    rememberRepeatedTap(down);
  }
  result.consumed = shortcutPossible && wasIdle;
  if (result.consumed) {
    bufferedEvents_.push_back(down);
    bufferedPointers_.insert(id, down.position);
  }
  return result;
}

int PointerShortcutManager::addTouchPointer(const PointerInput& press) {
  if (touchPointers_.isEmpty()) {
    resetMultiFingerTap();
    firstTouchTime_ = press.timeStamp;
  }
  touchPointers_.insert(press.event.pointer);
  touchPositions_.insert(press.event.pointer, press.event.localPosition);
  const int fingers = static_cast<int>(touchPointers_.size());
  maxTouchCount_ = std::max(maxTouchCount_, fingers);
  // A fourth finger, or one landing too long after the first, spoils the gesture until the touch
  // state is reset.
  if (fingers >= 4 || press.timeStamp - *firstTouchTime_ > multiFingerWindow) multiFingerInvalid_ = true;
  return fingers;
}

void PointerShortcutManager::checkRepeatedTapMovement(const PointerInput& event) {
  const auto it = tapCandidatePositions_.constFind(event.event.pointer);
  if (it != tapCandidatePositions_.cend() && beyondSlop(event.event.localPosition, *it)) resetRepeatedTap();
}

void PointerShortcutManager::checkTouchMovement(const PointerInput& event) {
  const auto it = touchPositions_.constFind(event.event.pointer);
  if (it != touchPositions_.cend() && beyondSlop(event.event.localPosition, *it)) multiFingerInvalid_ = true;
}

PointerShortcutResult PointerShortcutManager::pointerMove(const PointerInput& move) {
  checkRepeatedTapMovement(move);
  if (isTouch(move)) checkTouchMovement(move);
  const auto it = bufferedPointers_.constFind(move.event.pointer);
  if (it == bufferedPointers_.cend()) return {};
  // Worked out before the buffer is taken, which clears the map the iterator points into. The move
  // is appended first, so the replay includes it.
  const bool flush = beyondSlop(move.position, *it);
  bufferedEvents_.push_back(move);
  if (flush) return {true, takeBufferedRepeatedTapEvents()};
  return {true, {}};
}

PointerShortcutResult PointerShortcutManager::pointerUp(const PointerInput& up, ConfigurationGetter configuration,
                                                        ReplayCallback replay, InvokeCallback invoke) {
  const int id = up.event.pointer;
  PointerShortcutResult result;
  const auto buffered = bufferedPointers_.constFind(id);
  result.consumed = buffered != bufferedPointers_.cend();
  const QPointF pressPosition = result.consumed ? *buffered : QPointF();
  if (result.consumed) {
    bufferedPointers_.remove(id);
    bufferedEvents_.push_back(up);
  }
  activePointers_.remove(id);
  // Runs while the pointer is still a candidate: a release too far from the press clears the
  // candidates, so the remove below returns false.
  checkRepeatedTapMovement(up);
  const bool wasCandidate = tapCandidates_.remove(id);
  tapCandidatePositions_.remove(id);
  if (result.consumed && beyondSlop(up.position, pressPosition)) result.replay = takeBufferedRepeatedTapEvents();

  if (isTouch(up)) {
    const TouchRelease release = removeTouchPointer(up);
    // Touch gestures are settled before repeated taps, so a finger that took part in a
    // multi-finger gesture never starts the tap timer.
    if (release.fingers) {
      resetRepeatedTap();
      const InputConfiguration config = configuration();
      const auto& shortcut =
          *release.fingers == 2 ? config.twoFingerTouchShortcut() : config.threeFingerTouchShortcut();
      if (shortcut && invoke) invoke(*shortcut, up);
      return result;
    }
    if (release.multiFinger) {
      resetRepeatedTap();
      return result;
    }
  }
  if (!result.replay.empty()) return result;
  if (wasCandidate && !scheduleRepeatedTap(up, std::move(configuration), std::move(invoke), std::move(replay))) {
    // The tap can complete no shortcut: what was held back goes on now.
    result.replay = takeBufferedRepeatedTapEvents();
  }
  return result;
}

PointerShortcutManager::TouchRelease PointerShortcutManager::removeTouchPointer(const PointerInput& release) {
  checkTouchMovement(release);
  const int id = release.event.pointer;
  const bool wasDown = touchPointers_.remove(id);
  touchPositions_.remove(id);
  // Uses the peak finger count, read before the reset below zeroes it. In a two-finger tap the
  // first lift gives only multiFinger; the second empties the set and also gives fingers = 2.
  TouchRelease out{std::nullopt, wasDown && maxTouchCount_ > 1};
  if (touchPointers_.isEmpty()) {
    const bool tap = !multiFingerInvalid_ && firstTouchTime_ &&
                     release.timeStamp - *firstTouchTime_ <= multiFingerWindow &&
                     (maxTouchCount_ == 2 || maxTouchCount_ == 3);
    if (tap) out.fingers = maxTouchCount_;
    resetMultiFingerTap();
  }
  return out;
}

void PointerShortcutManager::cancelTouchPointer(int pointer) {
  touchPointers_.remove(pointer);
  touchPositions_.remove(pointer);
  // The remaining fingers can no longer complete a tap; if none remain, the reset clears this flag
  // again.
  multiFingerInvalid_ = true;
  if (touchPointers_.isEmpty()) resetMultiFingerTap();
}

bool PointerShortcutManager::scheduleRepeatedTap(const PointerInput& release, ConfigurationGetter configuration,
                                                 InvokeCallback invoke, ReplayCallback replay) {
  // The time stamp in lastTap_ is that of the press, so a press held longer than the window is not
  // a tap.
  if (!lastTap_ || lastTap_->kind != release.event.kind || release.timeStamp - lastTap_->timeStamp > repeatedTapWindow)
    return false;
  repeatedTapTimer_.cancel();
  const Tap tap = *lastTap_;
  const Duration wait = tap.count >= 2 ? followUpWait : firstTapWait;
  // For a double tap, the first release starts firstTapWait, the second press cancels it and makes
  // the count 2, and the second release starts followUpWait. When that runs out, the shortcut for
  // two taps is looked up in the configuration of that moment.
  repeatedTapTimer_ = scheduler_.start(wait, [this, tap, release, configuration = std::move(configuration),
                                              invoke = std::move(invoke), replay = std::move(replay)] {
    lastTap_.reset();
    const auto id = configuration().getRepeatedTapShortcut(pointerKindOf(tap.kind), tap.buttons, tap.count);
    // Taken in both cases: when a shortcut is found the held taps are dropped, so they are not
    // delivered as well.
    PointerInputs held = takeBufferedRepeatedTapEvents();
    if (!id) {
      // No shortcut for this count: the handler gets the taps late but whole.
      if (!held.empty() && replay) replay(std::move(held));
      return;
    }
    if (invoke) invoke(*id, release);
  });
  return true;
}

// Cancelling a held pointer discards the whole buffer, earlier taps included, without a replay.
// The result tells whether this pointer was being held back.
bool PointerShortcutManager::pointerCancel(const PointerInput& cancel) {
  const int id = cancel.event.pointer;
  activePointers_.remove(id);
  const bool wasBuffered = bufferedPointers_.contains(id);
  if (wasBuffered) {
    bufferedEvents_.clear();
    bufferedPointers_.clear();
  }
  const bool wasCandidate = tapCandidates_.remove(id);
  tapCandidatePositions_.remove(id);
  if (isTouch(cancel)) cancelTouchPointer(id);
  if (wasCandidate) resetRepeatedTap();
  return wasBuffered;
}

// Unlike reset, this returns the held events, so the caller can still deliver them.
PointerInputs PointerShortcutManager::cancelPendingClickShortcut() {
  resetRepeatedTap();
  return takeBufferedRepeatedTapEvents();
}

// Leaves the event buffer alone; a caller that ends a tap series must replay or drop it
// separately.
void PointerShortcutManager::resetRepeatedTap() {
  repeatedTapTimer_.cancel();
  lastTap_.reset();
  tapCandidates_.clear();
  tapCandidatePositions_.clear();
}

void PointerShortcutManager::resetMultiFingerTap() {
  touchPointers_.clear();
  touchPositions_.clear();
  firstTouchTime_.reset();
  maxTouchCount_ = 0;
  multiFingerInvalid_ = false;
}

void PointerShortcutManager::reset() {
  resetRepeatedTap();
  resetMultiFingerTap();
  activePointers_.clear();
  bufferedEvents_.clear();
  bufferedPointers_.clear();
}

void invokePointerShortcut(const QString& id, const PointerInput& event, const PointerShortcutTarget& target) {
  if (id.isEmpty()) return;
  if (id == QLatin1String("long_press")) {
    Handler* handler = target.handler ? target.handler() : nullptr;
    const auto context = target.eventContext ? target.eventContext() : std::nullopt;
    // Both are needed before anything is sent, so a long press never begins without the context
    // its end requires.
    if (!handler || !context) return;
    if (target.input) target.input->updateLastPosition(event.event.localPosition);
    handler->onLongPressDown(LongPressDetails{event.event.localPosition});
    handler->onLongPressEnd(LongPressDetails{event.event.localPosition}, *context);
    return;
  }
  if (!target.definitions || !target.invokeIntent) return;
  // The first definition with this id wins; an unknown id does nothing.
  for (const ShortcutDefinition& definition : *target.definitions) {
    if (definition.id != id) continue;
    target.invokeIntent(definition.intent);
    return;
  }
}

}  // namespace quillet
