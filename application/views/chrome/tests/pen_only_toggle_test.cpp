/*
 * Checks when the pen-only button is on show and which value a press changes: the session's mode
 * while the saved setting has no value, the saved setting once it has one. The button is built
 * over the settings cubit and the input holder, so the tests either change those two and look at
 * the button, or press it and look at them.
 */
#include <application/views/chrome/pen_only_toggle.h>
#include <application/views/chrome/tests/chrome_test_support.h>

#include <application/api/preferences/json_file_preferences_store.h>
#include <application/cubits/editor_input.h>
#include <application/cubits/settings/tests/settings_cubit_fixture.h>

#include <QTest>

namespace quillet::test_support {
namespace {

// Real settings in a temporary preferences file, a real input holder and a
// real document bloc.
class PenOnlyToggleTest : public SettingsCubitTest {
 protected:
  PenOnlyToggleTest() { ensureChromeApplication(); }
  void SetUp() override {
    // Has to come before the toggle, which is built on the document's bloc.
    document.openTools({});
    toggle = std::make_unique<PenOnlyToggle>(*document.bloc, input, *cubit);
  }
  void givenPenOnly(std::optional<bool> value) {
    given([&](const QuilletSettings& s) { return s.withPenOnlyInput(value); });
  }
  // The bloc fixture, used only for its document.
  struct Document : ChromeFixture {
    // gtest leaves this pure virtual, so the fixture needs a body to serve as a plain member.
    void TestBody() override {}
  } document;
  EditorInputCubit input{*cubit};
  // Declared after the document and the input holder, so it is destroyed before them.
  std::unique_ptr<PenOnlyToggle> toggle;
};

TEST_F(PenOnlyToggleTest, AppearsAfterTheFirstPenAndHidesWithTheInterface) {
  EXPECT_FALSE(toggle->shown());
  EXPECT_EQ(toggle->sizeHint(), QSize(0, 0));
  // The call is enough to show the button, even with false.
  input.setPenDetected(false);
  EXPECT_TRUE(toggle->shown());
  input.toggleKeyboardHideUI();
  EXPECT_FALSE(toggle->shown());
  input.exitHideUI();
  EXPECT_TRUE(toggle->shown());
  given([](const QuilletSettings& s) { return s.withShowPenOnlyToggle(false); });
  EXPECT_FALSE(toggle->shown());
}

TEST_F(PenOnlyToggleTest, WithTheSettingAutomaticPressingFlipsOnlyTheSessionMode) {
  givenPenOnly(std::nullopt);
  input.setPenDetected(false);
  toggle->click();
  EXPECT_TRUE(input.state().sessionPenOnlyInput());
  EXPECT_TRUE(toggle->isChecked());
  toggle->click();
  EXPECT_FALSE(input.state().sessionPenOnlyInput());
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_FALSE(cubit->state().penOnlyInput().has_value());
}

TEST_F(PenOnlyToggleTest, WithTheSettingSetPressingChangesAndSavesIt) {
  givenPenOnly(false);
  input.setPenDetected(false);
  toggle->click();
  // Runs what the press scheduled before the file is read again.
  scheduler.runDue();
  EXPECT_EQ(cubit->state().penOnlyInput(), std::optional<bool>(true));
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_FALSE(input.state().sessionPenOnlyInput());
  // What a restart reads back.
  EXPECT_EQ(reread().penOnlyInput(), std::optional<bool>(true));
}

}  // namespace
}  // namespace quillet::test_support
