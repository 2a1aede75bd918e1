/*
 * Drives a colour field through its three outcomes: the reset button, the colour dialog and a
 * palette chooser supplied from outside. The fixture replaces the chooser with a stub that records
 * the colour it was opened with and answers at once or not at all, so the tests can tell which
 * route a choice took. Chosen colours only pass through the callback; the owner has to hand them
 * back with setValue before the field holds them.
 */
#include <application/widgets/color/color_field.h>
#include <application/widgets/tests/widget_test_support.h>

#include <material_vireo/dialogs/color_picker.h>

#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quillet {
namespace {

struct ColorFieldFixture {
  test_support::WidgetApp app;
  QWidget window;
  std::vector<SRGBColor> reported;
  // What the palette chooser was opened with, and what it answers.
  std::vector<SRGBColor> paletteOpenedWith;
  // Empty means the chooser is closed without a choice: `chosen` is then never called.
  std::optional<SRGBColor> paletteAnswer;
  ColorFieldFixture() {
    window.resize(400, 200);
    window.show();
  }
  // Overwrites onChanged so that reports land in `reported`. Without a palette the chooser option
  // stays as the caller gave it. The window is the field's parent and deletes it, so tests must
  // not.
  ColorField* make(ColorFieldOptions options, bool withPalette = true) {
    options.onChanged = [this](SRGBColor c) { reported.push_back(c); };
    if (withPalette)
      options.paletteChooser = [this](QWidget*, SRGBColor initial, std::function<void(SRGBColor)> chosen) {
        paletteOpenedWith.push_back(initial);
        if (paletteAnswer) chosen(*paletteAnswer);
      };
    auto* field = new ColorField(std::move(options), &window);
    field->resize(400, 56);
    field->show();
    return field;
  }
};

TEST(ColorFieldTest, TheResetButtonShowsWheneverADefaultIsGivenAndReportsIt) {
  const struct {
    // The second case is the value 0: having a default decides whether the button exists, not
    // which colour it is.
    std::optional<SRGBColor> defaultColor;
  } cases[] = {{std::nullopt}, {SRGBColor(0u)}, {SRGBColor(0xFF336699u)}};
  for (const auto& c : cases) {
    ColorFieldFixture f;
    ColorField* field = f.make({.value = SRGBColor(0xFF112233u), .defaultColor = c.defaultColor, .title = "Color"});
    ASSERT_EQ(field->resetButton() != nullptr, c.defaultColor.has_value());
    // There is no button to click in this case, so the rest would dereference null.
    if (!c.defaultColor) continue;
    EXPECT_EQ(field->resetButton()->toolTip(), QStringLiteral("Reset"));
    field->resetButton()->click();
    ASSERT_EQ(f.reported.size(), 1u);
    EXPECT_EQ(f.reported[0], *c.defaultColor);
    EXPECT_TRUE(f.paletteOpenedWith.empty());  // the reset is no tap on the row
  }
}

TEST(ColorFieldTest, ACustomFieldOpensTheColourDialogOnItsRgbTab) {
  ColorFieldFixture f;
  ColorField* field = f.make({.value = SRGBColor(0xFF102030u), .custom = true, .title = "Color"});
  // Emits the row's signal directly, where the second round below calls choose(); both ways must
  // lead to the dialog.
  Q_EMIT field->tapped();
  ColorPicker* picker = field->openPicker();
  ASSERT_TRUE(picker);
  EXPECT_TRUE(f.paletteOpenedWith.empty());
  EXPECT_EQ(picker->tab(), ColorPickerTab::rgb);
  EXPECT_EQ(picker->color(), SRGBColor(0xFF102030u));
  // Cancelled: nothing reported.
  picker->findChild<QPushButton*>("cancel")->click();
  EXPECT_TRUE(f.reported.empty());

  field->choose();
  // The pointer is fetched again because the first dialog was cancelled and this choose() opens
  // its own.
  picker = field->openPicker();
  ASSERT_TRUE(picker);
  // The colour set here reaches the owner only through the OK button, just as the cancelled round
  // reported nothing.
  picker->setColor(SRGBColor(0xFFAABBCCu));
  picker->findChild<QPushButton*>("ok")->click();
  ASSERT_EQ(f.reported.size(), 1u);
  EXPECT_EQ(f.reported[0], SRGBColor(0xFFAABBCCu));
  // The owner shows the new colour; the field keeps none of its own.
  EXPECT_EQ(field->value(), SRGBColor(0xFF102030u));
  field->setValue(f.reported[0]);
  EXPECT_EQ(field->value(), SRGBColor(0xFFAABBCCu));
}

TEST(ColorFieldTest, APaletteFieldAsksTheDocumentsChooser) {
  ColorFieldFixture f;
  ColorField* field = f.make({.value = SRGBColor(0xFF445566u), .title = "Color"});
  // `paletteAnswer` is still empty, so the stub records the field's colour as its starting point
  // and reports nothing.
  field->choose();  // closed without a colour
  ASSERT_EQ(f.paletteOpenedWith.size(), 1u);
  EXPECT_EQ(f.paletteOpenedWith[0], SRGBColor(0xFF445566u));
  EXPECT_TRUE(f.reported.empty());
  EXPECT_FALSE(field->openPicker());
  f.paletteAnswer = SRGBColor(0xFF00FF00u);
  field->choose();
  // Comparing the whole list also shows that the first, unanswered round added no entry.
  EXPECT_EQ(f.reported, std::vector<SRGBColor>{SRGBColor(0xFF00FF00u)});

  // No document to ask: the free dialog.
  ColorField* alone = f.make({.value = SRGBColor(0xFF445566u), .title = "Color"}, false);
  alone->choose();
  ASSERT_TRUE(alone->openPicker());
  EXPECT_EQ(alone->openPicker()->tab(), ColorPickerTab::rgb);
}

}  // namespace
}  // namespace quillet
