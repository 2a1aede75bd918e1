/*
 * Checks preset sizes, the picker's reports and the reading and writing of ratios. The widget
 * tests act on real widgets and collect what the callbacks receive in a vector, whose length shows
 * whether and how often the owner was told. Calling setText on a field stands in for typing, since
 * the widgets listen to textChanged, which it emits as well.
 */
#include <application/widgets/size/area_size_picker.h>
#include <application/widgets/size/aspect_ratio_text.h>
#include <application/widgets/tests/widget_test_support.h>

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace quillet {
namespace {

TEST(AreaSizePresetTest, SizesEntriesAndOrientation) {
  EXPECT_EQ(areaSizePresetSize(AreaSizePreset::a4), QSizeF(793.7007874015749, 1122.5196850393702));
  // A plain double is compared exactly here, last digit included, whereas == on QSizeF is
  // approximate.
  EXPECT_EQ(areaSizePresetSize(AreaSizePreset::letter).width(), 816.0000000000001);
  EXPECT_EQ(areaSizePresetEntry(AreaSizePreset::a4), QStringLiteral("A4 (794\u00d71123)"));
  EXPECT_EQ(areaSizePresetEntry(AreaSizePreset::screenHd), QStringLiteral("HD (1280\u00d7720)"));
  EXPECT_EQ(areaSizePresetFor(793.7007874015749, 1122.5196850393702), AreaSizePreset::a4);
  EXPECT_EQ(areaSizePresetFor(1122.5196850393702, 793.7007874015749), std::nullopt);
  // The whole numbers shown in the entry are rounded for display and do not match the preset
  // themselves.
  EXPECT_EQ(areaSizePresetFor(794, 1123), std::nullopt);
  // Sizes read as a person writes them, in two decimals at most.
  const std::pair<double, const char*> texts[] = {
      {1280, "1280.0"}, {793.7007874015749, "793.7"}, {816.0000000000001, "816.0"}, {0.125, "0.13"}, {-2.5, "-2.5"},
      {12345678.456, "12345678.46"}};
  for (const auto& [value, text] : texts) EXPECT_EQ(areaSizeNumberText(value), QString::fromLatin1(text)) << value;
}

// The callback writes to reported through this, so reported is declared before picker: it is built
// first and destroyed after it.
struct PickerFixture {
  test_support::WidgetApp app;
  std::vector<QSizeF> reported;
  AreaSizePicker picker;
  explicit PickerFixture(QSizeF size, bool allowZero = false)
      : picker(
            size, [this](QSizeF s) { reported.push_back(s); }, allowZero) {}
};

TEST(AreaSizePickerTest, TypedSizesAreReportedOnlyWhenTheyMayReachAnArea) {
  struct Case {
    bool allowZero;
    QString width, height;
    bool reported;
  };
  for (const Case& c : {Case{true, "0", "500", true}, Case{true, "0", "0", false}, Case{false, "0", "500", false},
                        Case{false, "-3", "500", false}, Case{false, "1,5", "500", true},
                        Case{false, "abc", "500", false}, Case{false, "12", "inf", false}}) {
    PickerFixture f(QSizeF(100, 100), c.allowZero);
    f.picker.heightField()->setText(c.height);
    // Setting the height may already report, as 100×500 does in the first case. Clearing here
    // leaves only the width edit to be judged.
    f.reported.clear();
    f.picker.widthField()->setText(c.width);
    EXPECT_EQ(!f.reported.empty(), c.reported) << c.width.toStdString() << " x " << c.height.toStdString();
    EXPECT_EQ(f.picker.widthField()->text(), c.width);  // refused text stays as typed
  }
}

TEST(AreaSizePickerTest, APresetWritesItsSizeAndReportsItOnce) {
  PickerFixture f(QSizeF(100, 100));
  EXPECT_EQ(f.picker.presetBox()->currentIndex(), -1);
  // A size of no preset says so instead of an empty box.
  EXPECT_EQ(f.picker.presetBox()->placeholderText(), QStringLiteral("Custom"));
  f.picker.applyPreset(AreaSizePreset::letter);
  EXPECT_EQ(f.picker.widthField()->text(), QStringLiteral("816.0"));
  EXPECT_EQ(f.picker.heightField()->text(), QStringLiteral("1056.0"));
  // Two fields were written, yet one report arrives, and it holds the unrounded size and not the
  // "816.0" on show.
  ASSERT_EQ(f.reported.size(), 1u);
  EXPECT_EQ(f.reported[0], QSizeF(816.0000000000001, 1056.0));
  EXPECT_EQ(f.picker.selectedPreset(), AreaSizePreset::letter);
  // The owner confirming the size reports nothing back.
  f.picker.setAreaSize(f.reported[0]);
  EXPECT_EQ(f.reported.size(), 1u);
}

TEST(AreaSizePickerTest, SwapReportsOnlyASizeThatKeepsTheRule) {
  PickerFixture f(areaSizePresetSize(AreaSizePreset::a4));
  EXPECT_EQ(f.picker.selectedPreset(), AreaSizePreset::a4);
  f.picker.swapSides();
  ASSERT_EQ(f.reported.size(), 1u);
  // The fields show 1122.52 and 793.7, so this holds only if the swap turns the stored size and
  // does not read the texts.
  EXPECT_EQ(f.reported[0], QSizeF(1122.5196850393702, 793.7007874015749));
  EXPECT_EQ(f.picker.selectedPreset(), std::nullopt);  // A4 sideways is no preset

  f.picker.widthField()->setText(QStringLiteral("-5"));  // refused, stays typed
  f.reported.clear();
  // The texts now differ from the stored size, so the swap reads them: 793.7 wide and -5 high,
  // which isAcceptedAreaSize refuses.
  f.picker.swapSides();
  EXPECT_TRUE(f.reported.empty());  // a negative height never reaches the area
  EXPECT_EQ(f.picker.heightField()->text(), QStringLiteral("-5"));
}

TEST(AreaSizePickerTest, TheOwnersSizeKeepsTextThatAlreadyReadsAsIt) {
  PickerFixture f(QSizeF(100, 100));
  f.picker.widthField()->setText(QStringLiteral("1,5"));
  ASSERT_EQ(f.reported.size(), 1u);
  // The picker holds 1.5×100 by now. Only the height differs from what its field reads, so only
  // that text is rewritten, and without a report.
  f.picker.setAreaSize(QSizeF(1.5, 200));
  EXPECT_EQ(f.picker.widthField()->text(), QStringLiteral("1,5"));
  EXPECT_EQ(f.picker.heightField()->text(), QStringLiteral("200.0"));
  EXPECT_EQ(f.reported.size(), 1u);
}

TEST(AspectRatioTextTest, WritingRatios) {
  struct Case {
    double ratio;
    const char* text;
  };
  // The multiplier i in aspectRatioText stops at the first near-whole product: 1.5 gives 3 at i =
  // 2, so "3:2", and 0.04 gives 1 at i = 25, so "1:25". 0.0004 has no such product up to 32 and
  // would be "0" in three decimals, so it is written in full.
  for (const Case& c : {Case{16.0 / 9, "16:9"}, Case{1.5, "3:2"}, Case{2, "2"}, Case{0.75, "3:4"},
                        Case{1.41421, "\u221a2:1"}, Case{0.70711, "1:\u221a2"}, Case{0, ""}, Case{-1, ""},
                        Case{0.005, "0.005"}, Case{0.0004, "0.0004"}, Case{0.04, "1:25"},
                        Case{1e9, "1000000000"}, Case{1e20, "1e+20"}, Case{1.7976931348623157e308, "1.7976931348623157e+308"}}) {
    const QString text = aspectRatioText(c.ratio);
    EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.ratio;
    // Every ratio written reads back as a ratio close to it, tiny ones included.
    if (c.ratio > 0) {
      ASSERT_TRUE(readAspectRatio(text)) << c.ratio;
      // The allowance is 0.001 for ratios up to 1 and grows in proportion above, as a fixed one
      // would mean nothing at 1e20.
      EXPECT_NEAR(*readAspectRatio(text), c.ratio, 0.001 * std::max(1.0, c.ratio));
    }
  }
  EXPECT_EQ(aspectRatioText(1.78, QStringLiteral("1.78")), QStringLiteral("1.78"));
}

TEST(AspectRatioTextTest, ReadingRatios) {
  EXPECT_EQ(readAspectRatio(QStringLiteral("16:9")), 16.0 / 9);
  EXPECT_EQ(readAspectRatio(QStringLiteral("16 : 9")), 16.0 / 9);
  EXPECT_EQ(readAspectRatio(QStringLiteral("1,5")), 1.5);
  EXPECT_EQ(readAspectRatio(QStringLiteral("sqrt2")), std::sqrt(2.0));
  EXPECT_EQ(readAspectRatio(QStringLiteral("1/sqrt(2)")), 1 / std::sqrt(2.0));
  // "√2 : 1" fails because the root spellings are compared before spaces are removed; it then goes
  // to the split at the colon, where "√2" is no number.
  for (const char* none : {"\u221a2 : 1", "0:1", "1:0", "a:b", "1:2:3", "-2", "", "inf"})
    EXPECT_EQ(readAspectRatio(QString::fromUtf8(none)), std::nullopt) << none;
}

TEST(AspectRatioInputTest, ReportsWhatIsTypedAndKeepsTheTextTheOwnerConfirms) {
  test_support::WidgetApp app;
  std::vector<double> reported;
  AspectRatioInput input(0, [&](double r) { reported.push_back(r); });
  EXPECT_EQ(input.field()->text(), QString());
  input.field()->setText(QStringLiteral("1.78"));
  ASSERT_EQ(reported.size(), 1u);
  // The same ratio comes back, so setRatio returns at once and the typed text is not touched.
  input.setRatio(reported[0]);
  EXPECT_EQ(input.field()->text(), QStringLiteral("1.78"));
  // "1.78" is 0.28 away from 1.5, too far to be kept, so the field is rewritten.
  input.setRatio(1.5);
  EXPECT_EQ(input.field()->text(), QStringLiteral("3:2"));
  input.field()->setText(QStringLiteral("a:b"));
  // Still one report: neither the owner's rewrite to "3:2" nor the unreadable "a:b" reached the
  // callback.
  EXPECT_EQ(reported.size(), 1u);
}

}  // namespace
}  // namespace quillet
