/*
 * Pins down the slider that is paired with a number field: its arrangement by width, the mapping
 * from slider positions to values, and the signals it sends. Values reach it by two paths, the
 * track and the typed text, and both report through valueChanged, with changeEnded marking the end
 * of an edit. Most value checks are exact, because positions on a grid must give the same doubles
 * as the written decimals. Tests that need real focus or layout changes show a window; the rest
 * use the slider alone.
 */
#include <material_vireo/widgets/exact_slider.h>
#include <material_vireo/widgets/number_input.h>

#include "kit_test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace quillet {
namespace {

using Arrangement = ExactSlider::Arrangement;

TEST(ExactSliderTest, ArrangementFollowsTheWidth) {
  test_support::KitApp app;
  QWidget window;  // no layout: the slider takes exactly the width it is given
  window.resize(800, 400);
  // The window owns the slider, so the reference stays good until the window goes.
  ExactSlider& slider = *new ExactSlider(1, {.header = "Width", .min = 0, .max = 10, .defaultValue = 0}, &window);
  test_support::showActive(window);
  const struct {
    int width;
    Arrangement expected;
  } cases[] = {{299, Arrangement::column},
               {300, Arrangement::middle},
               {499, Arrangement::middle},
               {500, Arrangement::wide},
               {250, Arrangement::column}};
  // The widths sit on both sides of the limits: column below 300, middle from 300 to 499, wide
  // from 500. The final 250 shows that the arrangement also changes back after having been wide.
  for (const auto& c : cases) {
    slider.resize(c.width, 120);
    EXPECT_EQ(slider.arrangement(), c.expected) << c.width;
  }
  // Inline: 180 + 80 + 96 + 48 (reset) + 12 = 416 inside the padding.
  const ExactSliderOptions inlineOptions{
      .header = "H", .defaultValue = 1, .inlineLayout = true, .contentPadding = QMargins(10, 0, 10, 0)};
  // 416 for the parts plus 10 of padding on the left and right gives 436; one pixel less and the
  // row breaks in two.
  EXPECT_EQ(ExactSlider::arrangementFor(inlineOptions, 436), Arrangement::oneRow);
  EXPECT_EQ(ExactSlider::arrangementFor(inlineOptions, 435), Arrangement::twoRows);
  ExactSliderOptions twoRows = inlineOptions;
  twoRows.inlineLayout = false;
  // Without the inline option, no amount of width brings the parts into one row.
  EXPECT_EQ(ExactSlider::arrangementFor(twoRows, 2000), Arrangement::twoRows);
}

TEST(ExactSliderTest, DivisionsKeepEveryPositionOnTheGrid) {
  test_support::KitApp app;
  EXPECT_EQ(ExactSlider::divisionsOf({.fractionDigits = 0, .min = 0, .max = 10}), 10);
  // One fraction digit means steps of 0.1, so a length of 2 has 20 of them.
  EXPECT_EQ(ExactSlider::divisionsOf({.fractionDigits = 1, .min = 1, .max = 3}), 20);
  ExactSlider slider(0, {.fractionDigits = 0, .min = 0, .max = 10, .useDivisions = true});
  QSignalSpy changed(&slider, &ExactSlider::valueChanged);
  for (int position = 0; position <= slider.slider()->maximum(); ++position) {
    slider.slider()->setValue(position);
    EXPECT_EQ(slider.value(), double(position));
  }
}

TEST(ExactSliderTest, DivisionsAreRoundedAndCapped) {
  test_support::KitApp app;
  // Ranges whose length is no whole number in doubles, and one too long to count.
  const struct {
    double min, max;
    int digits;
    int divisions;
  } cases[] = {{0.1, 2.3, 1, 22}, {0.1, 0.3, 1, 2}, {0, 1e6, 4, 10000}};
  // In doubles, 2.3 - 0.1 and 0.3 - 0.1 fall just short of 2.2 and 0.2, so cutting off the
  // fraction would give 21 and 1 divisions instead of 22 and 2. The last range would need 1e6 *
  // 10^4 = 1e10 divisions and is held at 10000, which makes one division 100 long.
  for (const auto& c : cases) {
    const ExactSliderOptions options{.fractionDigits = c.digits, .min = c.min, .max = c.max, .useDivisions = true};
    EXPECT_EQ(ExactSlider::divisionsOf(options), c.divisions) << c.min << ".." << c.max;
    ExactSlider slider(c.min, options);
    // Stops the test on a wrong maximum, since the loop below runs up to it.
    ASSERT_EQ(slider.slider()->maximum(), c.divisions) << c.min << ".." << c.max;
    const double unit = std::pow(10.0, c.digits);
    for (int position = 0; position <= slider.slider()->maximum(); ++position) {
      slider.slider()->setValue(position);
      // Every position is a value of the grid of the last digit.
      EXPECT_EQ(slider.value(), std::round(slider.value() * unit) / unit) << c.min << ".." << c.max << " @" << position;
    }
    // The loop ends on the last position, which must give the upper bound itself and not a sum
    // that is off in the last bit.
    EXPECT_EQ(slider.value(), c.max);
    slider.slider()->setValue(0);
    EXPECT_EQ(slider.value(), c.min);
  }
  ExactSlider small(0.1, {.fractionDigits = 1, .min = 0.1, .max = 0.3, .useDivisions = true});
  small.slider()->setValue(1);
  // Compared exactly: the value one division above 0.1 must be the double written as 0.2,
  // whichever range the division came from.
  EXPECT_EQ(small.value(), 0.2);
  ExactSlider wide(0.1, {.fractionDigits = 1, .min = 0.1, .max = 2.3, .useDivisions = true});
  wide.slider()->setValue(1);
  EXPECT_EQ(wide.value(), 0.2);
}

TEST(ExactSliderTest, SliderSnapsToTheStepAndReportsEveryMove) {
  test_support::KitApp app;
  ExactSlider stepped(0, {.min = 0, .max = 10, .step = 0.5});
  QSignalSpy changed(&stepped, &ExactSlider::valueChanged);
  // The track has 1000 positions per unit here. 1.26 / 0.5 = 2.52 rounds to 3 steps, which is 1.5;
  // 1.27 gives 2.54 and the same 1.5.
  stepped.slider()->setValue(1260);  // 1.26 of 0..10
  EXPECT_EQ(changed.last().at(0).toDouble(), 1.5);
  stepped.slider()->setValue(1270);  // still 1.5: reported again
  EXPECT_EQ(changed.size(), 2);
  ExactSlider free(0, {.min = 0, .max = 10});
  QSignalSpy freeChanged(&free, &ExactSlider::valueChanged);
  free.slider()->setValue(1260);
  // With no step the position is passed on unrounded, so the comparison allows for the last bits
  // of the double.
  EXPECT_DOUBLE_EQ(freeChanged.last().at(0).toDouble(), 1.26);
}

TEST(ExactSliderTest, ResetButtonReportsTheDefaultEvenWhenEqual) {
  test_support::KitApp app;
  ExactSlider without(3, {.min = 0, .max = 10});
  // The button exists only when there is a default to go back to.
  EXPECT_EQ(without.resetButton(), nullptr);
  ExactSlider slider(4, {.min = 0, .max = 10, .defaultValue = 4});
  QSignalSpy changed(&slider, &ExactSlider::valueChanged), ended(&slider, &ExactSlider::changeEnded);
  // The value is already 4, but the click still sends one change and one end, so a listener can
  // tell a reset from no action at all.
  slider.resetButton()->click();
  EXPECT_EQ(changed.size(), 1);
  ASSERT_EQ(ended.size(), 1);
  EXPECT_EQ(ended.at(0).at(0).toDouble(), 4);
}

TEST(ExactSliderTest, TheWheelIsLeftToWhatHoldsTheSliderAndTheValueStays) {
  test_support::KitApp app;
  ExactSlider slider(4, {.min = 0, .max = 10});
  QSignalSpy changed(&slider, &ExactSlider::valueChanged);
  QSlider* track = slider.slider();
  const QPointF at = track->rect().center();
  // One notch downwards, sent straight to the track. Taking it would change the value whenever a
  // panel is scrolled with the pointer over a slider.
  QWheelEvent turn(at, track->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(track, &turn);
  // Not taken, so a turn from the mouse goes on to the scrolling panel.
  EXPECT_FALSE(turn.isAccepted());
  EXPECT_EQ(slider.value(), 4);
  EXPECT_EQ(changed.size(), 0);
  EXPECT_EQ(track->focusPolicy(), Qt::NoFocus) << "the keys go to the number field";
}

TEST(ExactSliderTest, TypedValuesBeyondTheRangeFollowClamp) {
  test_support::KitApp app;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  // The two sliders differ in how they treat typed text: this one lets a value pass its maximum,
  // while the colour channel refuses anything above 255.
  auto* unclamped = new ExactSlider(10, {.fractionDigits = 0, .min = 0, .max = 255}, &window);
  auto* channel = ExactSlider::srgb(SRGBColor(0xFFFF0000), "Red", SRGBColor(0xFF000000), 300, &window);
  layout->addWidget(unclamped);
  layout->addWidget(channel);
  test_support::showActive(window);
  EXPECT_EQ(channel->value(), 255);
  EXPECT_EQ(channel->field()->lineEdit()->text(), "255");

  QSignalSpy changed(unclamped, &ExactSlider::valueChanged), ended(unclamped, &ExactSlider::changeEnded);
  QLineEdit* edit = unclamped->field()->lineEdit();
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, "300");
  EXPECT_EQ(unclamped->value(), 300);
  EXPECT_EQ(changed.last().at(0).toDouble(), 300);
  // The value is 300, but the track can only show its end.
  EXPECT_EQ(unclamped->slider()->value(), unclamped->slider()->maximum());
  channel->field()->lineEdit()->setFocus();  // the commit ends the change
  EXPECT_EQ(ended.size(), 1);

  QSignalSpy channelChanged(channel, &ExactSlider::valueChanged);
  QLineEdit* channelEdit = channel->field()->lineEdit();
  channelEdit->selectAll();
  QTest::keyClicks(channelEdit, "300");
  // Moving the focus away commits the text. 3 and 30 may be reported on the way, 300 never.
  unclamped->field()->lineEdit()->setFocus();
  EXPECT_TRUE(channel->field()->isInvalid());
  for (const auto& args : channelChanged) EXPECT_LE(args.at(0).toDouble(), 255);
}

}  // namespace
}  // namespace quillet
