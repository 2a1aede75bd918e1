/*
 * Types, steps, drags and scrolls in a number field and checks its value, its text and its two
 * signals. Text is committed when the focus leaves the field, so most cases type, move the focus
 * to a second widget and then look at the result. One signal follows the value as it changes, the
 * other marks a finished edit, and the cases count both to show that refused or unchanged input
 * reports nothing. Key events need an active window, which is why the window is shown before any
 * typing.
 */
#include <material_vireo/widgets/number_input.h>

#include "kit_test_support.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStyleHints>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace quillet {
namespace {

using test_support::kitApplication;
using test_support::showActive;

// Puts the field under test above a plain line edit that exists to take the focus away. The window
// is the parent of both, so it deletes them.
struct Fixture {
  explicit Fixture(double value, NumberInputOptions options) {
    auto* layout = new QVBoxLayout(&window);
    input = new NumberInput(value, std::move(options), &window);
    other = new QLineEdit(&window);
    layout->addWidget(input);
    layout->addWidget(other);
    window.resize(300, 150);
  }
  // Selecting everything first makes the new text replace the old. The keys arrive one by one, so
  // a live field sees each prefix of the text.
  void type(const QString& text) {
    input->lineEdit()->setFocus();
    input->lineEdit()->selectAll();
    QTest::keyClicks(input->lineEdit(), text);
  }
  void leave() { other->setFocus(); }
  // Members are built in this order and destroyed in reverse, so the application exists before the
  // window and outlives it.
  test_support::KitApp app;
  QWidget window;
  NumberInput* input;
  QLineEdit* other;
};

TEST(NumberInputTest, CommitsTypedTextOnFocusLoss) {
  // With German as the default locale the comma in " 1,5 " is the decimal separator. The spaces
  // are dropped, and the committed value is shown with a point and two digits, as 1.50.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  Fixture f(0, {.min = 0, .max = 10, .fractionDigits = 2, .clamp = true});
  showActive(f.window);
  QSignalSpy changed(f.input, &NumberInput::valueChanged), ended(f.input, &NumberInput::changeEnded);
  f.type(" 1,5 ");
  f.leave();
  ASSERT_EQ(ended.size(), 1);
  EXPECT_EQ(changed.at(0).at(0).toDouble(), 1.5);
  EXPECT_EQ(ended.at(0).at(0).toDouble(), 1.5);
  EXPECT_EQ(f.input->lineEdit()->text(), "1.50");
  // The default locale belongs to the whole process, so it is put back before the rest of this
  // case and the cases after it.
  QLocale::setDefault(QLocale::c());

  const struct {
    const char* text;
    bool invalid;
  } refused[] = {{"abc", true}, {"12", true}, {"inf", true}, {"nan", true}};
  // 12 is a number but lies above the maximum of 10; inf and nan can be read as numbers too and
  // must still be refused. A refused text stays in the field with the error look, so the user can
  // correct it.
  for (const auto& c : refused) {
    f.type(c.text);
    f.leave();
    EXPECT_TRUE(f.input->isInvalid()) << c.text;
    EXPECT_EQ(f.input->lineEdit()->text(), c.text);
    EXPECT_TRUE(f.input->lineEdit()->property("vireoError").toBool());
  }
  // None of the four refused texts ended a change, and the value is still the 1.5 from before.
  EXPECT_EQ(ended.size(), 1);
  EXPECT_EQ(f.input->value(), 1.5);
}

TEST(NumberInputTest, FocusLossWithAnUnchangedNumberIsNoEdit) {
  Fixture f(3, {.fractionDigits = 1});
  showActive(f.window);
  QSignalSpy changed(f.input, &NumberInput::valueChanged), ended(f.input, &NumberInput::changeEnded);
  f.input->lineEdit()->setFocus();
  f.leave();
  // "3.0" reads as the 3 already held, so the comparison is by number and not by text.
  f.type("3.0");
  f.leave();
  EXPECT_EQ(changed.size(), 0);
  EXPECT_EQ(ended.size(), 0);
  // Leaving the field again after a real edit reports it once.
  f.type("4");
  f.leave();
  f.input->lineEdit()->setFocus();
  f.leave();
  EXPECT_EQ(ended.size(), 1);
}

// The bounds of 0 and 10 do not stop a typed 12 when clamp is off. Minus infinity is refused all
// the same, so the count of finished edits stays at the one for 12.
TEST(NumberInputTest, WithoutClampOutOfRangeIsTakenButInfinityNever) {
  Fixture f(0, {.min = 0, .max = 10});
  showActive(f.window);
  QSignalSpy ended(f.input, &NumberInput::changeEnded);
  f.type("12");
  f.leave();
  EXPECT_EQ(f.input->value(), 12);
  EXPECT_FALSE(f.input->isInvalid());
  f.type("-inf");
  f.leave();
  EXPECT_TRUE(f.input->isInvalid());
  EXPECT_EQ(ended.size(), 1);
}

TEST(NumberInputTest, LiveUpdateReportsValidTextWhileTyping) {
  Fixture f(0, {.min = 0, .max = 100, .liveUpdate = true, .clamp = true});
  showActive(f.window);
  QSignalSpy changed(f.input, &NumberInput::valueChanged), ended(f.input, &NumberInput::changeEnded);
  f.type("42");  // "4" and "42"
  ASSERT_EQ(changed.size(), 2);
  EXPECT_EQ(changed.at(1).at(0).toDouble(), 42);
  EXPECT_EQ(ended.size(), 0);
  f.type("420");  // "420" is out of range: not reported, no error look yet
  // Two reports from the first typing and two from this one: "4" and "42" are valid on the way to
  // "420".
  EXPECT_EQ(changed.size(), 4);
  EXPECT_FALSE(f.input->isInvalid());
  f.leave();
  EXPECT_TRUE(f.input->isInvalid());
  // Live reports do not finish an edit, and the text left behind is refused, so leaving adds
  // nothing.
  EXPECT_EQ(ended.size(), 0);
}

TEST(NumberInputTest, FormatsWithFixedOrShortestDigits) {
  // With false as the last argument the digits are a minimum: 0.5 is padded to 0.50 while 0.123456
  // keeps all its digits. With true they are exact, so 0.123456 becomes 0.12.
  EXPECT_EQ(NumberInput::format(0.5, 2, false), "0.50");
  EXPECT_EQ(NumberInput::format(0.123456, 2, false), "0.123456");
  EXPECT_EQ(NumberInput::format(0.123456, 2, true), "0.12");
  EXPECT_EQ(NumberInput::format(3, 0, false), "3");
}

// The step is 2. Shift multiplies it by five, so 10 goes to 20; Alt takes a tenth, so 20 goes to
// 20.2; both together give 2 x 5 / 10 = 1, so 20.2 goes to 19.2. Each case starts from the value
// the one before it left, so their order matters.
TEST(NumberInputTest, KeysStepWithShiftAndAlt) {
  Fixture f(10, {.min = 0, .max = 100, .step = 2});
  showActive(f.window);
  f.input->lineEdit()->setFocus();
  QSignalSpy ended(f.input, &NumberInput::changeEnded);
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    double expected;
  } cases[] = {
      {Qt::Key_Up, Qt::NoModifier, 12},
      {Qt::Key_Down, Qt::NoModifier, 10},
      {Qt::Key_Up, Qt::ShiftModifier, 20},
      {Qt::Key_Up, Qt::AltModifier, 20.2},
      {Qt::Key_Down, Qt::ShiftModifier | Qt::AltModifier, 19.2},
  };
  for (const auto& c : cases) {
    QTest::keyClick(f.input->lineEdit(), c.key, c.modifiers);
    // A tenth of a step has no exact binary form, hence the small tolerance.
    EXPECT_NEAR(f.input->value(), c.expected, 1e-9) << c.key << " " << int(c.modifiers);
  }
  EXPECT_EQ(ended.size(), 5);
  // The five key presses ended five changes; a release on its own must not add a sixth.
  QTest::keyRelease(f.input->lineEdit(), Qt::Key_Up);
  EXPECT_EQ(ended.size(), 5);
}

TEST(NumberInputTest, StepsClampAndAStepAtTheBoundReportsNothing) {
  Fixture f(9, {.min = 0, .max = 10, .step = 5});
  showActive(f.window);
  f.input->lineEdit()->setFocus();
  QSignalSpy changed(f.input, &NumberInput::valueChanged);
  // 9 + 5 would be 14, and the step stops at 10 although clamp is not set: that option governs
  // typed text, not steps. The next press finds the value already at 10 and stays silent.
  QTest::keyClick(f.input->lineEdit(), Qt::Key_Up);
  EXPECT_EQ(f.input->value(), 10);
  QTest::keyClick(f.input->lineEdit(), Qt::Key_Up);
  EXPECT_EQ(changed.size(), 1);
}

TEST(NumberInputTest, ControlDragStepsEveryEightPixels) {
  Fixture f(0, {.min = -100, .max = 100, .step = 1});
  showActive(f.window);
  QLineEdit* edit = f.input->lineEdit();
  QSignalSpy ended(f.input, &NumberInput::changeEnded);
  const QPoint start(20, edit->height() / 2);
  QTest::mousePress(edit, Qt::LeftButton, Qt::ControlModifier, start);
  // 20 pixels are two whole steps of 8 with 4 left over.
  QTest::mouseMove(edit, start + QPoint(20, 0));
  EXPECT_EQ(f.input->value(), 2);
  QTest::mouseMove(edit, start + QPoint(24, 0));  // the carried 4 pixels make the third step
  EXPECT_EQ(f.input->value(), 3);
  // One pixel left of the start is less than a step, so the value is back at 0 and not at -1.
  QTest::mouseMove(edit, start + QPoint(-1, 0));
  EXPECT_EQ(f.input->value(), 0);
  QTest::mouseRelease(edit, Qt::LeftButton, Qt::ControlModifier, start);
  // The moves changed the value three times, but the drag counts as one edit, ended by the
  // release.
  EXPECT_EQ(ended.size(), 1);
  // Without Control a press is an ordinary press.
  QTest::mousePress(edit, Qt::LeftButton, Qt::NoModifier, start);
  QTest::mouseMove(edit, start + QPoint(40, 0));
  QTest::mouseRelease(edit, Qt::LeftButton, Qt::NoModifier, start + QPoint(40, 0));
  EXPECT_EQ(f.input->value(), 0);
  EXPECT_EQ(ended.size(), 1);
}

TEST(NumberInputTest, WheelStepsOnlyAFocusedFieldAndScrollsThePanelOtherwise) {
  kitApplication();
  QScrollArea area;
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  auto* input = new NumberInput(5, {.min = 0, .max = 10});
  layout->addWidget(input);
  // Makes the content far taller than the 200 pixel area, so there is something to scroll.
  layout->addSpacing(2000);
  area.setWidget(content);
  area.resize(300, 200);
  showActive(area);
  area.setFocus();
  // An ignored wheel event goes on to the parents, so the scroll area takes it.
  const auto wheel = [&](int delta) {
    const QPoint at = input->lineEdit()->rect().center();
    QWheelEvent event(at, input->lineEdit()->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(input->lineEdit(), &event);
    return event.isAccepted();
  };
  EXPECT_FALSE(wheel(-120));
  EXPECT_EQ(input->value(), 5);

  input->lineEdit()->setFocus();
  // 120 is one notch of a usual wheel and makes one step, from 5 to 6.
  EXPECT_TRUE(wheel(120));
  EXPECT_EQ(input->value(), 6);
}

TEST(NumberInputTest, StepButtonsDisableAtTheBoundsAndRepeatWhileHeld) {
  Fixture f(10, {.min = 7, .max = 10, .step = 1, .showStepButtons = true});
  showActive(f.window);
  EXPECT_FALSE(f.input->incrementButton()->isEnabled());
  EXPECT_TRUE(f.input->decrementButton()->isEnabled());
  QSignalSpy ended(f.input, &NumberInput::changeEnded);
  QTest::mouseClick(f.input->decrementButton(), Qt::LeftButton);
  EXPECT_EQ(f.input->value(), 9);
  QTest::mousePress(f.input->decrementButton(), Qt::LeftButton);
  // Held, the button steps again after the hold interval and then repeats;
  // waiting on the values keeps the test independent of the machine's load.
  const int hold = QGuiApplication::styleHints()->mousePressAndHoldInterval();
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.input->value() == 8; }, hold + 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.input->value() == 7; }, 10000));
  EXPECT_FALSE(f.input->isStepping()) << "the bound ends the repeat, though the button is still held";
  // One for each step: the click to 9, then 8 and 7 while held.
  EXPECT_EQ(ended.size(), 3);
  EXPECT_FALSE(f.input->decrementButton()->isEnabled());
}

TEST(NumberInputTest, ANewValueDoesNotOverwriteTextBeingEdited) {
  Fixture f(1, {.fractionDigits = 1});
  showActive(f.window);
  f.type("7");
  // The value becomes 2 at once, but the field has the focus and keeps the typed 7. Leaving
  // commits that 7 over the 2; after that, without focus, a new value shows in the text again.
  f.input->setValue(2);
  EXPECT_EQ(f.input->lineEdit()->text(), "7");
  EXPECT_EQ(f.input->value(), 2);
  f.leave();
  EXPECT_EQ(f.input->value(), 7);
  f.input->setValue(4);
  EXPECT_EQ(f.input->lineEdit()->text(), "4.0");
}

}  // namespace
}  // namespace quillet
