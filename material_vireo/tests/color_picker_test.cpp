/*
 * Drives the colour dialog and the colour wheel through their own widgets and calls, and compares
 * packed ARGB values exactly. PickerFixture supplies the application and an active window to serve
 * as the dialog's parent; the wheel test creates its wheel without a window. Tests of the dialog's
 * outcome open it, click a button found by its object name and read response(), while the others
 * work on the picker without open() and read its colour, its hex field or its form.
 */
#include <material_vireo/dialogs/color_picker.h>
#include <material_vireo/widgets/color_wheel_picker.h>
#include <material_vireo/widgets/exact_slider.h>
#include <material_vireo/widgets/number_input.h>

#include "kit_test_support.h"

#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

namespace quillet {
namespace {

// Members are built in the order they are declared, so app must stay above window: a QWidget
// cannot be created before the application exists. The default width of 1200 lies well above the
// 840 at which the compact form ends.
struct PickerFixture {
  test_support::KitApp app;
  QWidget window;
  PickerFixture(int width = 1200) {
    window.resize(width, 900);
    test_support::showActive(window);
  }
};

TEST(ColorPickerTest, OkReturnsAnUntouchedColourWithItsAlpha) {
  PickerFixture f;
  // The alpha of 0x80 is what would get lost if OK rebuilt the colour from its red, green and
  // blue.
  ColorPicker picker(&f.window, {.value = SRGBColor(0x80123456)});
  picker.open();
  picker.findChild<QPushButton*>("ok")->click();
  ASSERT_TRUE(picker.response());
  EXPECT_EQ(picker.response()->color, SRGBColor(0x80123456));
  EXPECT_FALSE(picker.response()->action.has_value());

  ColorPicker touched(&f.window, {.value = SRGBColor(0x80123456)});
  // Red goes to 255 and the edit also makes the colour opaque: 0x80123456 becomes 0xFFFF3456, with
  // green 0x34 and blue 0x56 kept.
  touched.slider(ColorPickerTab::rgb, 0)
      ->slider()
      ->setValue(touched.slider(ColorPickerTab::rgb, 0)->slider()->maximum());
  EXPECT_EQ(touched.color(), SRGBColor(0xFFFF3456));
}

TEST(ColorPickerTest, CallerActionsCloseWithTheirAction) {
  PickerFixture f;
  enum class Action { pin };
  // The builder receives the callback that ends the dialog. Calling it with an enum value stores
  // that value beside the current colour, and actionAs reads it back by the same type.
  ColorPicker picker(&f.window, {.value = SRGBColor(0xFF00FF00), .primaryActions = [](ColorPickerClose close) {
                                   auto* pin = new QPushButton("Pin");
                                   pin->setObjectName("pin");
                                   QObject::connect(pin, &QPushButton::clicked, [close] { close(Action::pin); });
                                   return QList<QWidget*>{pin};
                                 }});
  picker.open();
  picker.findChild<QPushButton*>("pin")->click();
  ASSERT_TRUE(picker.response());
  EXPECT_EQ(picker.response()->actionAs<Action>(), Action::pin);
  EXPECT_EQ(picker.response()->color, SRGBColor(0xFF00FF00));
  ColorPicker cancelled(&f.window, {});
  cancelled.open();
  cancelled.findChild<QPushButton*>("cancel")->click();
  // Cancelling leaves the response empty, so a caller has to test it before reading the colour.
  EXPECT_FALSE(cancelled.response());
}

TEST(ColorPickerTest, HexFieldKeepsWhatWasTypedWhileItNamesTheColour) {
  PickerFixture f;
  ColorPicker picker(&f.window, {});
  // The cases share one picker and run in order, so a colour carries over to the next. "abc"
  // doubles its digits to AABBCC and stays as typed; "abcd" leaves the same colour but is
  // rewritten to "aabbcc"; "zz" changes neither the colour nor its own text; " 123456 " sets the
  // colour and keeps its spaces.
  const struct {
    const char* typed;
    std::uint32_t color;
    const char* shown;
  } cases[] = {{"abc", 0xFFAABBCC, "abc"},
               {"abcd", 0xFFAABBCC, "aabbcc"},
               {"zz", 0xFFAABBCC, "zz"},
               {" 123456 ", 0xFF123456, " 123456 "}};
  for (const auto& c : cases) {
    picker.hexField()->setText(c.typed);
    picker.submitHex();
    EXPECT_EQ(picker.color().value(), c.color) << c.typed;
    EXPECT_EQ(picker.hexField()->text(), c.shown) << c.typed;
  }
}

TEST(ColorPickerTest, PasteTakesOnlyAColourText) {
  PickerFixture f;
  ColorPicker picker(&f.window, {.value = SRGBColor(0xFF0000FF)});
  // Seven digits name no colour, so the blue stays.
  QApplication::clipboard()->setText("1234567");
  picker.pasteHex();
  EXPECT_EQ(picker.color(), SRGBColor(0xFF0000FF));
  // Blanks around the text, the hash sign and capitals are accepted. The field then shows the
  // plain lower-case digits, while copying puts the hash sign back.
  QApplication::clipboard()->setText("  #FF0000 \n");
  picker.pasteHex();
  EXPECT_EQ(picker.color(), SRGBColor(0xFFFF0000));
  EXPECT_EQ(picker.hexField()->text(), "ff0000");
  picker.copyHex();
  EXPECT_EQ(QApplication::clipboard()->text(), "#ff0000");
  picker.resetColor();
  // Reset goes to white, not back to the blue the picker was given.
  EXPECT_EQ(picker.color(), SRGBColor(0xFFFFFFFF));
}

TEST(ColorPickerTest, HueSurvivesOnGrey) {
  PickerFixture f;
  ColorPicker picker(&f.window, {.value = SRGBColor(0xFF808080)});
  picker.changeTab(ColorPickerTab::hsv);
  ExactSlider* hue = picker.slider(ColorPickerTab::hsv, 0);
  // A grey has no saturation, so its RGB value cannot carry a hue. The picker has to remember the
  // hue apart from the colour, or the slider would jump back after this move.
  hue->slider()->setValue(hue->slider()->maximum() / 3);
  EXPECT_EQ(picker.color(), SRGBColor(0xFF808080));
  EXPECT_NEAR(picker.hsvHue(), 119.7, 0.5);
  EXPECT_NEAR(hue->value(), 119.7, 0.5);
}

TEST(ColorPickerTest, AnRgbRowRefusesTypedValuesBeyondAByte) {
  PickerFixture f;
  ColorPicker picker(&f.window, {.value = SRGBColor(0xFF102030)});
  // The picker itself must be the active window here, because typed keys and focus changes are
  // under test.
  test_support::showActive(picker);
  QLineEdit* red = picker.slider(ColorPickerTab::rgb, 0)->field()->lineEdit();
  red->setFocus();
  red->selectAll();
  // The keys take effect one by one: 3, then 30, which is 0x1E, then 300, which is beyond 255 and
  // leaves red at 0x1E.
  QTest::keyClicks(red, "300");
  picker.hexField()->setFocus();
  EXPECT_TRUE(picker.slider(ColorPickerTab::rgb, 0)->field()->isInvalid());
  EXPECT_EQ(picker.color(), SRGBColor(0xFF1E2030));  // "30" was a valid step on the way
}

TEST(ColorWheelPickerTest, PicksHueAndSaturationButKeepsBrightness) {
  test_support::KitApp app;
  ColorWheelPicker wheel(SRGBColor(0xFF000000));
  wheel.resize(300, 356);
  const QRectF box = wheel.wheelRect();
  EXPECT_EQ(box.width(), 300);
  EXPECT_EQ(wheel.pickOnWheel({box.width(), box.height() / 2}), SRGBColor(0xFF000000));  // black stays black
  wheel.setColor(SRGBColor(0xFFFFFFFF));
  // Points are relative to the wheel's box, whose centre is (150, 150) and whose radius is 150. A
  // point 850 below the centre is pulled back to the rim, and since y grows downwards it lies at
  // 90 degrees.
  EXPECT_EQ(wheel.pickOnWheel({150, 150}), SRGBColor(0xFFFFFFFF));   // centre: saturation 0
  EXPECT_EQ(wheel.pickOnWheel({300, 150}), SRGBColor(0xFFFF0000));   // three o'clock: hue 0
  EXPECT_EQ(wheel.pickOnWheel({150, 1000}), SRGBColor(0xFF80FF00));  // below: hue 90, rim
  // Positions left of the bar count as its start, brightness 0.
  EXPECT_EQ(wheel.pickOnBar(-5), SRGBColor(0xFF000000));
  wheel.setColor(SRGBColor(0xFFFF0000));
  // 150 of 300 is half brightness: 255 / 2 = 127.5, rounded to 0x80.
  EXPECT_EQ(wheel.pickOnBar(150), SRGBColor(0xFF800000));
}

TEST(ColorPickerTest, CompactBelow840) {
  // The two widths sit on either side of the limit. Neither makes the dialog full screen, so
  // compact is a separate state.
  for (const auto& [width, compact] : {std::pair{839, true}, std::pair{840, false}}) {
    PickerFixture f(width);
    ColorPicker picker(&f.window, {});
    EXPECT_EQ(picker.isCompact(), compact) << width;
    EXPECT_FALSE(picker.isFullScreenForm());
  }
}

}  // namespace
}  // namespace quillet
