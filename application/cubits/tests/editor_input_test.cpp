/*
 * Checks how EditorInputCubit holds pointers, buttons, the last position, pen detection and the
 * hidden interface, built over the settings cubit of the shared fixture. A subscription appends
 * each emitted state to a list, so the length of that list tells a real change from a call that
 * changed nothing. A counting scheduler, set as the tool runtime, shows which changes are passed
 * on to collaboration. Tests that depend on settings apply them first and then build a cubit of
 * their own, whose states do not reach the list.
 */
#include <application/cubits/editor_input.h>
#include <application/cubits/settings/tests/settings_cubit_fixture.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quillet::test_support {
namespace {

struct CountingTools final : NetworkingStateScheduler {
  void scheduleNetworkingState() override { ++calls; }
  int calls = 0;
};

class EditorInputCubitTest : public SettingsCubitTest {
 protected:
  EditorInputCubitTest() {
    input.setToolRuntime(&tools);
    // The counts in the tests rely on subscribe not delivering the current state: the list starts
    // empty and two real changes give two entries.
    inputSubscription = input.subscribe([this](const EditorInputState& s) { states.push_back(s); });
  }
  void givenSettings(std::optional<bool> penOnly, bool gestures = true, bool moveOnGesture = true) {
    given([&](const QuilletSettings& s) {
      return s.withPenOnlyInput(penOnly).withInputGestures(gestures).withMoveOnGesture(moveOnGesture);
    });
  }

  // The order of these members matters. They are destroyed from the last to the first, so the
  // subscription ends before the list its callback writes to, and the cubit goes before the tools
  // it was given a pointer to.
  CountingTools tools;
  EditorInputCubit input{*cubit};
  std::vector<EditorInputState> states;
  Subscription inputSubscription;
};

TEST_F(EditorInputCubitTest, PointersKeepArrivalOrderWithoutRepeatsAndUnchangedOperationsEmitNothing) {
  input.addPointer(3);
  input.addPointer(1);
  input.addPointer(3);
  input.removePointer(7);
  EXPECT_EQ(states.size(), 2u);
  EXPECT_EQ(std::vector<std::int64_t>(input.state().pointers().begin(), input.state().pointers().end()),
            (std::vector<std::int64_t>{3, 1}));
  input.setButtons(2);
  input.setButtons(2);
  input.removePointer(3);
  input.resetInputState();
  // Pointer 3, pointer 1, the buttons, the removal of 3 and the reset make five. The reset clears
  // the remaining pointer 1 and the buttons in a single state.
  EXPECT_EQ(states.size(), 5u);
  EXPECT_TRUE(input.state().pointers().empty());
  EXPECT_FALSE(input.state().buttons().has_value());
  input.resetInputState();
  input.removeButtons();
  EXPECT_EQ(states.size(), 5u);
}

TEST_F(EditorInputCubitTest, SubPixelMovesKeepTheLastPositionAndDoNotReachCollaboration) {
  input.updateLastPosition({10, 10});
  input.updateLastPosition({10.6, 10.9});
  // The move is 0.6 by 0.9, a distance of about 1.08, and is still dropped: each axis is compared
  // by itself, not the length of the move.
  EXPECT_EQ(input.state().lastPosition(), QPointF(10, 10));
  EXPECT_EQ(tools.calls, 1);
  // The comparison is with the kept (10, 10), not with the dropped (10.6, 10.9), from which y
  // would differ by only 0.1.
  input.updateLastPosition({10.2, 11});  // a whole pixel on one axis is enough
  EXPECT_EQ(input.state().lastPosition(), QPointF(10.2, 11));
  EXPECT_EQ(tools.calls, 2);
  input.addPointer(1);  // other fields never tell collaboration
  EXPECT_EQ(tools.calls, 2);
}

TEST_F(EditorInputCubitTest, FirstStylusContactFollowsThePenOnlySetting) {
  struct Case {
    std::optional<bool> setting;
    bool sessionPenOnly;
    bool effective;
  };
  // With no setting, the first contact turns the session mode on. An explicit false keeps it off.
  // With true the session flag stays off too, yet the effective value is true because the setting
  // alone is enough.
  for (const Case& c : {Case{std::nullopt, true, true}, Case{false, false, false}, Case{true, false, true}}) {
    givenSettings(c.setting);
    EditorInputCubit fresh(*cubit);
    fresh.detectPen();
    EXPECT_TRUE(fresh.state().penDetected());
    EXPECT_EQ(fresh.state().sessionPenOnlyInput(), c.sessionPenOnly) << c.setting.value_or(-1);
    EXPECT_EQ(fresh.effectivePenOnlyInput(), c.effective) << c.setting.value_or(-1);
    // The user turned the mode off: later contacts leave it off.
    fresh.setSessionPenOnlyInput(false);
    fresh.detectPen();
    EXPECT_FALSE(fresh.state().sessionPenOnlyInput());
  }
}

TEST_F(EditorInputCubitTest, SetPenDetectedTurnsThePenOnlyModeOnOnlyWhenAsked) {
  // The argument does not say whether a pen is there: false marks it as detected as well, and only
  // true also turns the session mode on, even for a pen detected earlier.
  input.setPenDetected(false);
  EXPECT_TRUE(input.state().penDetected());
  EXPECT_FALSE(input.state().sessionPenOnlyInput());
  input.setPenDetected(false);
  EXPECT_EQ(states.size(), 1u);
  input.setPenDetected(true);
  EXPECT_TRUE(input.state().sessionPenOnlyInput());
}

TEST_F(EditorInputCubitTest, MoveNeedsTwoPointersAndBothGestureSettings) {
  struct Case {
    bool gestures;
    bool moveOnGesture;
    int pointers;
    bool enabled;
  };
  for (const Case& c : {Case{true, true, 1, false}, Case{true, true, 2, true}, Case{false, true, 2, false},
                        Case{true, false, 3, false}}) {
    givenSettings(std::nullopt, c.gestures, c.moveOnGesture);
    EditorInputCubit fresh(*cubit);
    for (int p = 0; p < c.pointers; ++p) fresh.addPointer(p);
    EXPECT_EQ(fresh.moveEnabled(), c.enabled) << c.gestures << c.moveOnGesture << c.pointers;
  }
}

TEST_F(EditorInputCubitTest, HidingTheInterface) {
  input.toggleKeyboardHideUI();
  EXPECT_EQ(input.state().hideUi(), HideState::keyboard);
  input.toggleKeyboardHideUI();
  EXPECT_EQ(input.state().hideUi(), HideState::visible);
  input.enterTouchHideUI();
  input.toggleKeyboardHideUI();  // the keyboard brings a touch-hidden interface back too
  EXPECT_EQ(input.state().hideUi(), HideState::visible);
  input.enterTouchHideUI();
  input.exitHideUI();
  EXPECT_EQ(input.state().hideUi(), HideState::visible);
  input.exitHideUI();
  // Six calls changed the state: three toggles, two touch entries and the first exit. The second
  // exit finds the interface visible and emits nothing.
  EXPECT_EQ(states.size(), 6u);
}

TEST(EditorInputStateTest, TextFormAndEquality) {
  const EditorInputState a = EditorInputState().withPointers({1, 2}).withHideUi(HideState::touch);
  EXPECT_EQ(a.toString(), QStringLiteral("EditorInputState(lastPosition: null, pointers: [1, 2], buttons: null, "
                                         "penDetected: false, sessionPenOnlyInput: false, hideUi: HideState.touch)"));
  // The order of pointers is part of equality, while the order in which the fields were set is
  // not.
  EXPECT_NE(a, a.withPointers({2, 1}));
  EXPECT_EQ(a, EditorInputState().withHideUi(HideState::touch).withPointers({1, 2}));
}

}  // namespace
}  // namespace quillet::test_support
