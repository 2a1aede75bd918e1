// The stylus-only button: shown once a pen was seen, and switching the
// session's value or, once chosen in the settings, the saved setting.

#include <application/cubits/editor_input.h>
#include <application/cubits/settings/tests/settings_cubit_fixture.h>
#include <application/shell/tests/widget_application.h>
#include <application/views/editor/pen_only_toggle.h>

#include <gtest/gtest.h>

namespace quillet::testing {
namespace {

// The base class must have built the cubit by the time these members are initialized. The toggle
// refers to the input and to loaded, so both are declared before it.
class PenOnlyToggleTest : public WidgetApplication, public SettingsCubitTest {
 protected:
  EditorInputCubit input{*cubit};
  bool loaded = true;
  PenOnlyToggle toggle{input, *cubit, [this] { return loaded; }};
};

TEST_F(PenOnlyToggleTest, ShownOnceAPenWasSeenWhileTheInterfaceShows) {
  EXPECT_TRUE(toggle.isHidden());
  // The call itself brings the button out, even with false as its argument.
  input.setPenDetected(false);
  EXPECT_FALSE(toggle.isHidden());
  input.toggleKeyboardHideUI();
  EXPECT_TRUE(toggle.isHidden());
  input.toggleKeyboardHideUI();
  loaded = false;
  // Changing the plain bool notifies nobody, so the toggle has to be told to ask its callback
  // again.
  toggle.refresh();
  EXPECT_TRUE(toggle.isHidden());
}

// With no saved choice, two presses go on and off again and the setting still holds no value.
TEST_F(PenOnlyToggleTest, UnsetSettingSwitchesOnlyTheSession) {
  toggle.toggle();
  EXPECT_TRUE(input.effectivePenOnlyInput());
  EXPECT_TRUE(toggle.isChecked());
  toggle.toggle();
  EXPECT_FALSE(input.effectivePenOnlyInput());
  EXPECT_FALSE(cubit->state().penOnlyInput().has_value());
}

TEST_F(PenOnlyToggleTest, ChosenSettingIsChangedAndSaved) {
  given([](const QuilletSettings& s) { return s.withPenOnlyInput(false); });
  toggle.toggle();
  // Runs the work the change has scheduled before the state is read.
  scheduler.runDue();
  EXPECT_EQ(cubit->state().penOnlyInput(), std::optional<bool>(true));
  EXPECT_FALSE(input.state().sessionPenOnlyInput());
}

}  // namespace
}  // namespace quillet::testing
