/*
 * Plays mouse, pen and touch events into a PointerShortcutManager and checks which reach the
 * handler, which are held back and which end in a shortcut. Two clocks run side by side: the time
 * stamps in the events, which a test picks freely, and the manual scheduler, whose waits end when
 * a test advances it. What the handler would get lands in handled, a shortcut lands in invoked
 * together with a release event. A second fixture checks what invokePointerShortcut does with an
 * id that has been recognised.
 */
#include <application/cubits/pointer_shortcuts.h>

#include <application/cubits/editor_input.h>
#include <application/cubits/settings/tests/settings_cubit_fixture.h>
#include <application/handlers/tests/handler_test_host.h>
#include <async_state/time/manual_scheduler.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace quillet::test_support {
namespace {

using namespace std::chrono_literals;
namespace bits = pointer_buttons;
using Kind = PointerDeviceKind;

constexpr std::int64_t ms = 1000;  // event time stamps are in microseconds

PointerInput makeInput(PointerPhase phase, int pointer, QPointF at, std::int64_t time, Kind kind, int buttons) {
  PointerInput out;
  out.phase = phase;
  out.event.pointer = pointer;
  out.event.kind = kind;
  out.event.buttons = buttons;
  // The canvas sits 100 pixels right of the window's edge.
  out.event.localPosition = at;
  // A press at (30, 40) thus has position (130, 40), so a test that expects the local point fails
  // if the two are mixed up.
  out.position = at + QPointF(100, 0);
  out.timeStamp = time;
  return out;
}

std::vector<PointerPhase> phases(const PointerInputs& events) {
  std::vector<PointerPhase> out;
  for (const auto& e : events) out.push_back(e.phase);
  return out;
}

class PointerShortcutManagerTest : public ::testing::Test {
 protected:
  // What the coordinator does: hands each event to the manager, and passes
  // on to the handler what was not consumed and what is to be replayed.
  void send(PointerPhase phase, int pointer, QPointF at, std::int64_t time, Kind kind = Kind::mouse,
            int buttons = bits::primary) {
    // Built once, so the event the manager judges is the same one that goes to the handler when it
    // is not consumed.
    const PointerInput e = makeInput(phase, pointer, at, time, kind, buttons);
    PointerShortcutResult result;
    switch (phase) {
      case PointerPhase::down: result = manager.pointerDown(e, config); break;
      case PointerPhase::move: result = manager.pointerMove(e); break;
      case PointerPhase::up:
        // The callbacks can run long after send has returned, when the scheduler ends a wait. They
        // therefore capture the fixture and neither e nor result, which are gone by then.
        result = manager.pointerUp(
            e, [this] { return config; },
            [this](PointerInputs events) { handled.insert(handled.end(), events.begin(), events.end()); },
            [this](const QString& id, const PointerInput& up) { invoked.emplace_back(id, up); });
        break;
    }
    // Held-back events go in before e, which keeps the order in which they came. The other way
    // round, a handler would see a drag before its press.
    handled.insert(handled.end(), result.replay.begin(), result.replay.end());
    if (!result.consumed) handled.push_back(e);
  }
  // Press and release are 50 ms apart in their time stamps, and the scheduler does not move. Taps
  // at 0 and 300 ms therefore leave 250 ms between the first release and the second press, while
  // no wait has run down yet.
  void tap(int pointer, QPointF at, std::int64_t time, Kind kind = Kind::mouse, int buttons = bits::primary) {
    send(PointerPhase::down, pointer, at, time, kind, buttons);
    send(PointerPhase::up, pointer, at, time + 50 * ms, kind, buttons);
  }

  // Declared before the manager that is built on it, so it is also destroyed after it.
  ManualScheduler scheduler;
  PointerShortcutManager manager{scheduler};
  InputConfiguration config;
  PointerInputs handled;
  std::vector<std::pair<QString, PointerInput>> invoked;
};

// A shortcut is bound, but to the right button, while the taps use the left one. Their events must
// come through without any move of the clock.
TEST_F(PointerShortcutManagerTest, WithoutTapShortcutsNothingIsHeldBack) {
  config = config.withDoubleRightMouseShortcut(QStringLiteral("undo"));
  tap(1, {10, 10}, 0);
  tap(1, {10, 10}, 100 * ms);
  EXPECT_EQ(phases(handled), (std::vector{PointerPhase::down, PointerPhase::up, PointerPhase::down, PointerPhase::up}));
  EXPECT_TRUE(invoked.empty());
}

TEST_F(PointerShortcutManagerTest, SingleClickReachesTheHandlerWholeAfterTheFirstTapWait) {
  config = config.withDoubleLeftMouseShortcut(QStringLiteral("undo"));
  tap(1, {10, 10}, 0);
  EXPECT_TRUE(handled.empty());
  // The clock has stood still since the release, so this stops 1 ms short of the 500 ms wait. The
  // next step completes it, and press and release come out together.
  scheduler.advance(499ms);
  EXPECT_TRUE(handled.empty());
  scheduler.advance(1ms);
  EXPECT_EQ(phases(handled), (std::vector{PointerPhase::down, PointerPhase::up}));
  EXPECT_TRUE(invoked.empty());
  EXPECT_TRUE(manager.isIdle());
}

// The clicks are about 11 pixels apart, which still counts as one place. After the second click
// the wait is 250 ms, not the 500 ms that follow a first one, and the shortcut gets the second
// release, at (20, 15).
TEST_F(PointerShortcutManagerTest, DoubleClickInvokesTheShortcutAndTheHandlerSeesNeitherClick) {
  config = config.withDoubleLeftMouseShortcut(QStringLiteral("undo"));
  tap(1, {10, 10}, 0);
  tap(1, {20, 15}, 300 * ms);
  scheduler.advance(249ms);
  EXPECT_TRUE(invoked.empty());
  scheduler.advance(1ms);
  ASSERT_EQ(invoked.size(), 1u);
  EXPECT_EQ(invoked[0].first, QStringLiteral("undo"));
  EXPECT_EQ(invoked[0].second.event.localPosition, QPointF(20, 15));
  EXPECT_TRUE(handled.empty());
  // Goes past the longer wait as well, to show that the clicks are not replayed late, after the
  // shortcut has run.
  scheduler.advance(1s);
  EXPECT_TRUE(handled.empty());
}

TEST_F(PointerShortcutManagerTest, ClicksThatCannotContinueASequenceAreReplayed) {
  config = config.withDoubleLeftMouseShortcut(QStringLiteral("undo"));
  // Too far apart: the second press flushes the first click, which is then
  // handled before the second.
  tap(1, {10, 10}, 0);
  // The clicks are 30 pixels apart. The two events handled at this point are those of the first
  // click; the second is held as the start of a new sequence and follows after its own 500 ms.
  tap(1, {40, 10}, 100 * ms);
  EXPECT_EQ(handled.size(), 2u);
  scheduler.advance(500ms);
  EXPECT_EQ(handled.size(), 4u);
  EXPECT_TRUE(invoked.empty());
  handled.clear();
  // A press held longer than the window reaches the handler at its release.
  send(PointerPhase::down, 1, {10, 10}, 10'000 * ms);
  // The time stamps put 600 ms between press and release. That alone decides the case, so both
  // events arrive without the scheduler being advanced.
  send(PointerPhase::up, 1, {10, 10}, 10'600 * ms);
  EXPECT_EQ(phases(handled), (std::vector{PointerPhase::down, PointerPhase::up}));
}

// A move of 10 pixels from the press is still held back, one of 30 pixels gives the tap up. From
// then on the events pass straight through: three at the replay, then one more move and the
// release make five.
TEST_F(PointerShortcutManagerTest, DragBeyondTheSlopReplaysAtOnceThenPassesThrough) {
  config = config.withDoubleLeftMouseShortcut(QStringLiteral("undo"));
  send(PointerPhase::down, 1, {10, 10}, 0);
  send(PointerPhase::move, 1, {20, 10}, 10 * ms);
  EXPECT_TRUE(handled.empty());
  send(PointerPhase::move, 1, {40, 10}, 20 * ms);
  EXPECT_EQ(phases(handled), (std::vector{PointerPhase::down, PointerPhase::move, PointerPhase::move}));
  send(PointerPhase::move, 1, {60, 10}, 30 * ms);
  send(PointerPhase::up, 1, {60, 10}, 40 * ms);
  EXPECT_EQ(handled.size(), 5u);
  // Nothing may be left waiting after the drag: a leftover timer would replay events a second time
  // here.
  scheduler.advance(1s);
  EXPECT_EQ(handled.size(), 5u);
  EXPECT_TRUE(invoked.empty());
}

TEST_F(PointerShortcutManagerTest, TripleTapCountsAndAFourthTapStartsOver) {
  config = config.withTripleLeftMouseShortcut(QStringLiteral("redo"));
  // Only a triple tap is bound: a double tap is replayed after the follow-up wait.
  tap(1, {10, 10}, 0);
  tap(1, {10, 10}, 200 * ms);
  scheduler.advance(250ms);
  EXPECT_EQ(handled.size(), 4u);
  EXPECT_TRUE(invoked.empty());
  handled.clear();

  // The time stamps jump ahead by seconds, so these taps cannot join the pair before them.
  tap(1, {10, 10}, 5000 * ms);
  tap(1, {10, 10}, 5200 * ms);
  tap(1, {10, 10}, 5400 * ms);
  scheduler.advance(250ms);
  ASSERT_EQ(invoked.size(), 1u);
  EXPECT_EQ(invoked[0].first, QStringLiteral("redo"));
  EXPECT_TRUE(handled.empty());
  invoked.clear();

  // Taps at 9000, 9200, 9400 and 9600 ms. The first three would make a triple tap on their own,
  // but the fourth arrives before the clock has moved, so redo is not invoked and all eight events
  // reach the handler. The 500 ms cover the longer wait after a first tap.
  for (int i = 0; i < 4; ++i) tap(1, {10, 10}, (9000 + 200 * i) * ms);
  scheduler.advance(500ms);
  EXPECT_TRUE(invoked.empty());
  EXPECT_EQ(handled.size(), 8u);
}

TEST_F(PointerShortcutManagerTest, StylusBarrelButtonTapsUseTheirOwnShortcut) {
  config = config.withDoubleSecondPenButtonShortcut(QStringLiteral("undo"));
  tap(1, {10, 10}, 0, Kind::stylus, bits::primary);  // the bare tip has no shortcut
  EXPECT_EQ(handled.size(), 2u);
  // The middle bit on top of the primary one selects the pen button's shortcut. These four events
  // are held back and then used up, so handled keeps the two events of the bare tip.
  tap(2, {10, 10}, 100 * ms, Kind::stylus, bits::primary | bits::middle);
  tap(2, {10, 10}, 200 * ms, Kind::stylus, bits::primary | bits::middle);
  scheduler.advance(250ms);
  ASSERT_EQ(invoked.size(), 1u);
  EXPECT_EQ(handled.size(), 2u);
}

TEST_F(PointerShortcutManagerTest, MultiFingerTaps) {
  config =
      config.withTwoFingerTouchShortcut(QStringLiteral("two")).withThreeFingerTouchShortcut(QStringLiteral("three"));
  // Times are in milliseconds from the start of the case. Every finger goes down at the same
  // point, and upAt is where it lifts.
  struct Finger {
    std::int64_t down;
    std::int64_t up;
    QPointF upAt;
  };
  struct Case {
    const char* name;
    std::vector<Finger> fingers;
    std::optional<QString> expected;
  };
  const QPointF at(50, 50);
  // The last four cases each break one condition: a count without a shortcut, a second finger 600
  // ms after the first, a finger that stays down for 500 ms, and one that lifts 30 pixels from
  // where it landed.
  const std::vector<Case> cases{
      {"two fingers", {{0, 200, at}, {100, 300, at}}, QStringLiteral("two")},
      {"three fingers", {{0, 200, at}, {50, 250, at}, {100, 300, at}}, QStringLiteral("three")},
      {"four fingers", {{0, 200, at}, {10, 200, at}, {20, 200, at}, {30, 200, at}}, std::nullopt},
      {"late finger", {{0, 700, at}, {600, 700, at}}, std::nullopt},
      {"slow release", {{0, 200, at}, {100, 600, at}}, std::nullopt},
      {"moving finger", {{0, 200, at}, {100, 200, at + QPointF(30, 0)}}, std::nullopt},
  };
  std::int64_t base = 0;
  for (const Case& c : cases) {
    invoked.clear();
    // Ids start at 1 because 0 could carry no sign. The case with two fingers becomes (0, +1),
    // (200, -1), (100, +2), (300, -2), and sorting by time puts the second press before the first
    // release.
    std::vector<std::pair<std::int64_t, int>> timeline;  // time, +id down / -id up
    for (std::size_t i = 0; i < c.fingers.size(); ++i) {
      timeline.emplace_back(c.fingers[i].down, static_cast<int>(i) + 1);
      timeline.emplace_back(c.fingers[i].up, -static_cast<int>(i) - 1);
    }
    // A stable sort keeps events of equal time in finger order, so four releases at 200 ms are
    // sent as 1, 2, 3, 4 on each run.
    std::stable_sort(timeline.begin(), timeline.end(), [](auto a, auto b) { return a.first < b.first; });
    for (const auto& [time, signedId] : timeline) {
      const int id = std::abs(signedId);
      const Finger& f = c.fingers[id - 1];
      if (signedId > 0)
        send(PointerPhase::down, id, at, base + time * ms, Kind::touch);
      else
        send(PointerPhase::up, id, f.upAt, base + time * ms, Kind::touch);
    }
    scheduler.advance(1s);
    if (c.expected) {
      ASSERT_EQ(invoked.size(), 1u) << c.name;
      EXPECT_EQ(invoked[0].first, *c.expected) << c.name;
    } else {
      EXPECT_TRUE(invoked.empty()) << c.name;
    }
    // The manager is shared by all the cases, so state left over from one would spoil the next.
    EXPECT_TRUE(manager.isIdle()) << c.name;
    // Ten seconds between the cases keep the time stamps rising and the touches of two cases
    // apart.
    base += 10'000 * ms;
  }
}

TEST_F(PointerShortcutManagerTest, ScaleGestureAndCancelDuringAPendingDoubleTap) {
  config = config.withDoubleTouchShortcut(QStringLiteral("undo"));
  send(PointerPhase::down, 1, {10, 10}, 0, Kind::touch);
  EXPECT_TRUE(handled.empty());
  // The held events are returned to the caller instead of being replayed, so the caller decides
  // what becomes of the press.
  const PointerInputs held = manager.cancelPendingClickShortcut();
  EXPECT_EQ(phases(held), (std::vector{PointerPhase::down}));
  manager.reset();

  send(PointerPhase::down, 2, {10, 10}, 1000 * ms, Kind::touch);
  // What makes this a cancel is the method called; the event itself carries the phase of a
  // release. The result is true because the manager was holding this pointer back.
  EXPECT_TRUE(manager.pointerCancel(makeInput(PointerPhase::up, 2, {10, 10}, 1010 * ms, Kind::touch, 0)));
  scheduler.advance(1s);
  EXPECT_TRUE(handled.empty());  // a cancelled held-back pointer is dropped
  EXPECT_TRUE(manager.isIdle());
}

// The double click is complete but still inside its 250 ms wait when reset comes. Neither the
// shortcut nor a replay of the four events may follow.
TEST_F(PointerShortcutManagerTest, ResetDropsTheSequenceAndItsTimer) {
  config = config.withDoubleLeftMouseShortcut(QStringLiteral("undo"));
  tap(1, {10, 10}, 0);
  tap(1, {10, 10}, 100 * ms);
  manager.reset();
  scheduler.advance(1s);
  EXPECT_TRUE(invoked.empty());
  EXPECT_TRUE(handled.empty());
  EXPECT_TRUE(manager.isIdle());
}

// Notes the two ends of a long press in one list, so a test can check their order as well as their
// local positions.
struct RecordingHandler final : Handler {
  RecordingHandler() : Handler(Tool(HandTool())) {}
  void onLongPressDown(const LongPressDetails& d) override { calls.push_back({"down", d.localPosition}); }
  void onLongPressEnd(const LongPressDetails& d, const EventContext&) override {
    calls.push_back({"end", d.localPosition});
  }
  std::vector<std::pair<QString, QPointF>> calls;
};

class InvokePointerShortcutTest : public SettingsCubitTest {
 protected:
  // The target refers back to the fixture's members through callbacks and pointers, so it must not
  // outlive the test.
  PointerShortcutTarget target() {
    PointerShortcutTarget t;
    t.input = &input;
    t.handler = [this] { return &handler; };
    t.eventContext = [this] { return std::optional<EventContext>(EventContext(host, QSizeF(800, 600))); };
    t.invokeIntent = [this](const ShortcutIntent& intent) {
      intents.push_back(intent.type);
      return true;
    };
    t.definitions = &definitions;
    return t;
  }

  // Initialised before SetUp runs, so the base class must have its cubit ready once it is
  // constructed.
  EditorInputCubit input{*cubit};
  RecordingHandler handler;
  HandlerTestHost host;
  // Two definitions share one id. The test expects UndoIntent alone, so the first match wins and
  // the search ends there.
  std::vector<ShortcutDefinition> definitions{{QStringLiteral("undo"), {QStringLiteral("UndoIntent"), {}}, {}},
                                              {QStringLiteral("undo"), {QStringLiteral("Other"), {}}, {}}};
  std::vector<QString> intents;
};

// long_press needs no entry in the definitions: it calls the handler's down and end directly, both
// at the local point of the release, and records that point as the last position.
TEST_F(InvokePointerShortcutTest, LongPressAndRegistryShortcuts) {
  const PointerInput up = makeInput(PointerPhase::up, 1, {30, 40}, 0, Kind::stylus, 0);
  invokePointerShortcut(QStringLiteral("long_press"), up, target());
  EXPECT_EQ(handler.calls, (std::vector<std::pair<QString, QPointF>>{{"down", {30, 40}}, {"end", {30, 40}}}));
  EXPECT_EQ(input.state().lastPosition(), QPointF(30, 40));

  invokePointerShortcut(QStringLiteral("undo"), up, target());
  // An unknown id and an empty one do nothing: no intent is added, and the handler keeps its two
  // calls.
  invokePointerShortcut(QStringLiteral("unknown"), up, target());
  invokePointerShortcut(QString(), up, target());
  EXPECT_EQ(intents, std::vector<QString>{QStringLiteral("UndoIntent")});
  EXPECT_EQ(handler.calls.size(), 2u);
}

}  // namespace
}  // namespace quillet::test_support
