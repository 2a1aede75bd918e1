/*
 * Builds settings rows from the shared test tree or from settings made on the spot, and checks
 * what they show and report. A row is built from the record, a tap or a click goes to the
 * setting's change handler, and the handlers here just note what they get. The record therefore
 * stays as it was until a test changes it, which shows whether a row follows its owner or its own
 * clicks. Choices are made in bottom sheets, which the fixture finds among the application's
 * top-level widgets.
 */
#include <material_vireo/dialogs/bottom_sheet.h>
#include <material_vireo/widgets/exact_slider.h>

#include "kit_test_support.h"
#include "settings_test_tree.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QSlider>

namespace quillet {
namespace {

using settings_test::T;

struct SettingsTilesFixture : ::testing::Test {
  test_support::KitApp app;
  QWidget window;
  T settings;

  SettingsTilesFixture() { window.resize(900, 700); }
  // Deletes sheets that a test left open. This body runs before the members are destroyed, so the
  // window and the application still exist. The list is a copy, so deleting widgets does not
  // disturb the loop.
  ~SettingsTilesFixture() override {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<BottomSheet*>(w)) delete w;
    }
  }

  BottomSheet* openSheet() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // Hidden sheets are passed over, so one that has closed but is not yet deleted does not
      // count as open.
      if (auto* sheet = qobject_cast<BottomSheet*>(w); sheet && sheet->isVisible()) return sheet;
    }
    return nullptr;
  }
  QList<VireoListTile*> sheetRows() {
    BottomSheet* sheet = openSheet();
    // An empty list when no sheet is open lets a size check fail cleanly instead of following a
    // null pointer.
    return sheet ? sheet->findChildren<VireoListTile*>() : QList<VireoListTile*>();
  }
};

TEST_F(SettingsTilesFixture, ABoolRowReportsTheOppositeOnATapAndTheSwitchsOwnState) {
  std::vector<bool> reported;
  SettingsVireoBoolSetting<T> setting;
  setting.titleBuilder = settings_test::text("Dark mode");
  setting.value = [](const T& s) { return s.dark; };
  setting.onChanged = [&](SettingsVireoContext, bool v) { reported.push_back(v); };
  settings.dark = true;
  auto* tile = qobject_cast<SettingsVireoBoolTile*>(setting.buildTile(&window, settings, {}));
  ASSERT_NE(tile, nullptr);
  tile->setParent(&window);
  Q_EMIT tile->tapped();
  tile->switchButton()->click();
  // The record says true, so the tap reports the opposite, false. The click turns the switch from
  // on to off and reports false as well.
  EXPECT_EQ(reported, (std::vector<bool>{false, false}));
  // The switch keeps showing the owner's value until the owner changes it.
  EXPECT_TRUE(tile->switchButton()->isChecked());
  settings.dark = false;
  // True means that the existing tile took the new value and need not be rebuilt.
  EXPECT_TRUE(setting.updateTile(tile, &window, settings, {}));
  EXPECT_FALSE(tile->switchButton()->isChecked());
}

TEST_F(SettingsTilesFixture, AListRowShowsTheChosenOptionAtTheEndFrom480AndUnderTheDescriptionBelow) {
  auto tree = settings_test::testTree();
  // The reference points into the tree, so the tree has to live as long as it is used. Index 1 is
  // Startup in the order the tree lists them.
  const auto& startup = (*tree.pages.find("general"))->sections.find("appearance")->settings[1];
  startup->descriptionBuilder = settings_test::text("When the app starts");
  settings.startup = settings_test::Startup::always;
  test_support::showActive(window);
  // The two widths sit on either side of the limit: 480 still has room for the choice at the end,
  // 479 is compact.
  for (const auto& [width, compact] : {std::pair{480, false}, std::pair{479, true}}) {
    auto* tile = qobject_cast<SettingsVireoChoiceTile*>(startup->buildTile(&window, settings, {}));
    ASSERT_NE(tile, nullptr);
    tile->setParent(&window);
    tile->show();
    tile->resize(width, 72);
    EXPECT_EQ(tile->isCompact(), compact) << width;
    EXPECT_EQ(tile->choiceText(), QStringLiteral("Always"));
    EXPECT_EQ(tile->trailing() != nullptr, !compact) << width;
    if (!compact) {
      // The whole choice shows while it needs less than 40 % of the row.
      const int natural = tile->trailing()->property("settingsVireoNaturalWidth").toInt();
      EXPECT_GT(natural, 0);
      // 192 is 40 % of the 480 pixel row.
      EXPECT_LE(natural, 192);
      // The minimum width equals the natural one, so the layout cannot squeeze the choice.
      EXPECT_EQ(tile->trailing()->minimumWidth(), natural);
    }
    if (compact) {
      QStringList texts;
      for (QLabel* label : tile->findChildren<QLabel*>()) {
        // Asks about visibility within the tile, which leaves out labels the tile itself has
        // hidden.
        if (label->isVisibleTo(tile)) texts << label->text();
      }
      EXPECT_TRUE(texts.contains(QStringLiteral("When the app starts")));
      EXPECT_TRUE(texts.contains(QStringLiteral("Always")));
    }
    delete tile;
  }
}

TEST_F(SettingsTilesFixture, ListRowsMatchTheirValueOrShowNoChoice) {
  auto tree = settings_test::testTree();
  const auto& choice = (*tree.pages.find("general"))->sections.find("input")->settings[1];
  // The option whose value is nothing is chosen while the value is nothing.
  auto* tile = qobject_cast<SettingsVireoChoiceTile*>(choice->buildTile(&window, settings, {}));
  ASSERT_NE(tile, nullptr);
  tile->setParent(&window);
  EXPECT_EQ(tile->choiceText(), QStringLiteral("No choice"));
  // This value equals neither the empty option nor "1", so the row has no choice to name, which
  // differs from the option titled "No choice".
  settings.choice = QStringLiteral("unknown");
  choice->updateTile(tile, &window, settings, {});
  EXPECT_EQ(tile->choiceText(), std::nullopt);
  tile->resize(300, 72);
  EXPECT_EQ(tile->trailing(), nullptr);
}

TEST_F(SettingsTilesFixture, TheChoiceSheetMarksTheCurrentOptionAndReportsEveryChoice) {
  auto tree = settings_test::testTree();
  // The handler belongs to the concrete type, so the base pointer is cast down. The cast is not
  // checked at run time: the index must hold a list setting over Startup.
  auto startup = std::static_pointer_cast<SettingsVireoListSetting<T, settings_test::Startup>>(
      (*tree.pages.find("general"))->sections.find("appearance")->settings[1]);
  std::vector<settings_test::Startup> chosen;
  startup->onChanged = [&](SettingsVireoContext, settings_test::Startup v) { chosen.push_back(v); };
  test_support::showActive(window);
  // The handler does not store the choice, so the first row is marked in both passes. The first
  // pass taps that row, the second the other one.
  for (int pass = 0; pass < 2; ++pass) {
    startup->openSheet(&window, settings);
    const QList<VireoListTile*> rows = sheetRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0]->isSelected());
    EXPECT_FALSE(rows[1]->isSelected());
    Q_EMIT rows[pass == 0 ? 0 : 1]->tapped();
    // Waits until the sheet is gone, since it may close a little after the tap; otherwise the next
    // pass could find the old sheet.
    QTRY_COMPARE(openSheet(), nullptr);
  }
  // The option already chosen is reported too.
  EXPECT_EQ(chosen, (std::vector{settings_test::Startup::never, settings_test::Startup::always}));
}

TEST_F(SettingsTilesFixture, AMultiSelectSummarisesInOptionOrderAndMovesARetickedValueToTheEnd) {
  auto tree = settings_test::testTree();
  auto panels = std::static_pointer_cast<SettingsVireoMultiSelectSetting<T, QString>>(
      (*tree.pages.find("general"))->sections.find("input")->settings[0]);
  EXPECT_EQ(panels->summary(&window, settings), QStringLiteral("Nothing"));
  settings.panels = {QStringLiteral("C"), QStringLiteral("A")};
  // The record holds C before A, but the summary follows the options: A is Slider and comes first,
  // C is Buttons.
  EXPECT_EQ(panels->summary(&window, settings), QStringLiteral("Slider, Buttons"));

  std::vector<std::vector<QString>> reported;
  panels->onChanged = [&](SettingsVireoContext, std::vector<QString> set) { reported.push_back(set); };
  test_support::showActive(window);
  panels->openSheet(&window, settings);
  QList<QCheckBox*> boxes = openSheet()->findChildren<QCheckBox*>();
  ASSERT_EQ(boxes.size(), 3);
  EXPECT_TRUE(boxes[0]->isChecked());
  EXPECT_FALSE(boxes[1]->isChecked());
  // The record still holds C and A throughout, so the sheet has to carry its own set from click to
  // click: A, then A and C, then A, C and B.
  boxes[2]->click();  // clears C
  boxes[2]->click();  // ticks C again: it goes last
  boxes[1]->click();
  const std::vector<std::vector<QString>> expected = {
      {"A"}, {"A", "C"}, {"A", "C", "B"}};
  EXPECT_EQ(reported, expected);
  // The sheet stays open for more toggles.
  EXPECT_NE(openSheet(), nullptr);
}

TEST_F(SettingsTilesFixture, ASliderRowReportsEveryValueOfADrag) {
  auto tree = settings_test::testTree();
  auto sensitivity = std::static_pointer_cast<SettingsVireoSliderSetting<T>>(
      (*tree.pages.find("inputs"))->sections.find("mouse")->settings[0]);
  std::vector<double> reported;
  sensitivity->onChanged = [&](SettingsVireoContext, double v) { reported.push_back(v); };
  auto* tile = qobject_cast<SettingsVireoSliderTile*>(sensitivity->buildTile(&window, settings, {}));
  ASSERT_NE(tile, nullptr);
  tile->setParent(&window);
  QSlider* slider = tile->slider()->slider();
  // Setting the slider down makes Qt treat the position changes that follow as a drag, until it is
  // released below.
  slider->setSliderDown(true);
  for (int step = 1; step <= 3; ++step) slider->setSliderPosition(slider->minimum() + step * 10);
  slider->setSliderDown(false);
  // At least three, because the release may report the last value once more.
  EXPECT_GE(reported.size(), 3u);
}

TEST_F(SettingsTilesFixture, AnAdvancedSwitchShowsItsOptionAndKeepsSwitchAndTapApart) {
  SettingsVireoAdvancedSwitchSetting<T, settings_test::Startup> rail;
  rail.titleBuilder = settings_test::text("Navigation rail");
  rail.value = [](const T& s) { return s.dark; };
  rail.options = {settings_test::option("never", settings_test::Startup::never, "Left"),
                  settings_test::option("always", settings_test::Startup::always, "Right")};
  rail.optionValue = [](const T& s) { return s.startup; };
  std::vector<bool> switched;
  std::vector<settings_test::Startup> options;
  rail.onChanged = [&](SettingsVireoContext, bool v) { switched.push_back(v); };
  rail.onOptionChanged = [&](SettingsVireoContext, settings_test::Startup v) { options.push_back(v); };
  test_support::showActive(window);
  // The record has dark off and startup at never, so the switch starts off and the label names the
  // first option, Left.
  auto* tile = qobject_cast<SettingsVireoAdvancedSwitchTile*>(rail.buildTile(&window, settings, {.selected = true}));
  ASSERT_NE(tile, nullptr);
  tile->setParent(&window);
  EXPECT_EQ(tile->trailingLabel()->text(), QStringLiteral("Left"));
  EXPECT_TRUE(tile->isSelected());
  tile->switchButton()->click();
  EXPECT_EQ(switched, std::vector<bool>{true});
  // The switch reports through its own handler; the option's handler must stay silent.
  EXPECT_TRUE(options.empty());
  // A tap on the rest of the row opens the option sheet instead of turning the switch.
  Q_EMIT tile->tapped();
  ASSERT_EQ(sheetRows().size(), 2);
  Q_EMIT sheetRows()[1]->tapped();
  EXPECT_EQ(options, std::vector{settings_test::Startup::always});
  // Still the one report from the click: neither the tap nor the choice moved the switch.
  EXPECT_EQ(switched.size(), 1u);
}

}  // namespace
}  // namespace quillet
