#pragma once

#include <application/cubits/settings/input_configuration.h>
#include <application/handlers/handler.h>
#include <async_state/time/scheduler.h>
#include <chordkit/shortcut_manager/shortcut_definition.h>

#include <QHash>
#include <QPointF>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quillet {

class EditorInputCubit;

enum class PointerPhase { down, move, up };

// One pointer event as the input coordinator sees it: the handler's event
// (canvas position), its window position and its time stamp in microseconds
// since an arbitrary origin. Tap windows are measured in event time.
struct PointerInput {
  PointerPhase phase = PointerPhase::down;
  PointerEvent event;
  QPointF position;
  std::int64_t timeStamp = 0;
};

using PointerInputs = std::vector<PointerInput>;

// Whether the manager kept the event back, and which held-back events must
// reach the handler now, in arrival order.
struct PointerShortcutResult {
  bool consumed = false;
  PointerInputs replay;
};

// The settings' device kind of a handler event.
PointerKind pointerKindOf(PointerDeviceKind kind);

// Recognises double and triple taps of each pointer kind and button, and two-
// and three-finger taps, in the stream of pointer events. While a tap
// shortcut is possible for the only pointer down, its events are held back so
// a tap that becomes a shortcut never reaches the handler; they are handed back
// for replay as soon as they cannot. Without tap shortcuts nothing is delayed.
// UI thread only; the scheduler outlives the manager.
class PointerShortcutManager {
 public:
  using ConfigurationGetter = std::function<InputConfiguration()>;
  using ReplayCallback = std::function<void(PointerInputs)>;
  using InvokeCallback = std::function<void(const QString& id, const PointerInput& up)>;

  static constexpr std::int64_t repeatedTapWindow = 500'000;
  static constexpr Duration followUpWait{250};
  static constexpr Duration firstTapWait{500};
  static constexpr std::int64_t multiFingerWindow = 500'000;
  static constexpr double tapSlop = 18;

  explicit PointerShortcutManager(Scheduler& scheduler) : scheduler_(scheduler) {}
  ~PointerShortcutManager() { dispose(); }
  PointerShortcutManager(const PointerShortcutManager&) = delete;
  PointerShortcutManager& operator=(const PointerShortcutManager&) = delete;

  PointerShortcutResult pointerDown(const PointerInput& down, const InputConfiguration& configuration);
  PointerShortcutResult pointerMove(const PointerInput& move);
  // The replay callback gets the held-back taps when the wait ends without a
  // shortcut; the invoke callback the shortcut id and the release.
  PointerShortcutResult pointerUp(const PointerInput& up, ConfigurationGetter configuration, ReplayCallback replay,
                                  InvokeCallback invoke);
  // True when the pointer's events were held back; they are dropped.
  bool pointerCancel(const PointerInput& cancel);
  // A scale gesture began: the tap sequence ends and the held-back events
  // are handed back for replay.
  PointerInputs cancelPendingClickShortcut();
  void reset();
  void dispose() { reset(); }

  bool isIdle() const { return activePointers_.isEmpty() && bufferedEvents_.empty() && !lastTap_; }

 private:
  struct Tap {
    std::int64_t buttons = 0;
    int count = 1;
    PointerDeviceKind kind = PointerDeviceKind::mouse;
    QPointF position;
    std::int64_t timeStamp = 0;
  };
  struct TouchRelease {
    std::optional<int> fingers;
    bool multiFinger = false;
  };

  bool isRepeatedTapContinuation(const PointerInput& press) const;
  void rememberRepeatedTap(const PointerInput& press);
  PointerInputs takeBufferedRepeatedTapEvents();
  int addTouchPointer(const PointerInput& press);
  TouchRelease removeTouchPointer(const PointerInput& release);
  void cancelTouchPointer(int pointer);
  void checkRepeatedTapMovement(const PointerInput& event);
  void checkTouchMovement(const PointerInput& event);
  bool scheduleRepeatedTap(const PointerInput& release, ConfigurationGetter configuration, InvokeCallback invoke,
                           ReplayCallback replay);
  void resetRepeatedTap();
  void resetMultiFingerTap();

  Scheduler& scheduler_;
  QSet<int> activePointers_;
  PointerInputs bufferedEvents_;
  QHash<int, QPointF> bufferedPointers_;
  QSet<int> tapCandidates_;
  QHash<int, QPointF> tapCandidatePositions_;
  std::optional<Tap> lastTap_;
  Timer repeatedTapTimer_;
  QSet<int> touchPointers_;
  QHash<int, QPointF> touchPositions_;
  std::optional<std::int64_t> firstTouchTime_;
  int maxTouchCount_ = 0;
  bool multiFingerInvalid_ = false;
};

// Where a pointer shortcut is carried out: the input holder, the current
// handler, an event context of the canvas, the actions in scope there (true
// when one handled the intent) and the shortcut registry's definitions.
struct PointerShortcutTarget {
  EditorInputCubit* input = nullptr;
  std::function<Handler*()> handler;
  std::function<std::optional<EventContext>()> eventContext;
  std::function<bool(const ShortcutIntent&)> invokeIntent;
  const std::vector<ShortcutDefinition>* definitions = nullptr;
};

// "long_press" makes the release a long press of the handler; any other id
// runs the registry's shortcut of that id; an empty or unknown id does nothing.
void invokePointerShortcut(const QString& id, const PointerInput& event, const PointerShortcutTarget& target);

}  // namespace quillet
