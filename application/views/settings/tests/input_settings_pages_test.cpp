/*
 * Drives the input pages through their own widgets and checks what ends up in the settings and in
 * the shortcut registry. Mappings, sensitivities and hold shortcuts live in the settings, while
 * key combinations live in the registry, so a reset of the keyboard page has to reach both. After
 * an interaction the tests run the scheduler's due work before they look at the result. They then
 * read either the state in memory, through the cubit, or the stored settings, through reread().
 * The last test needs no page: it works on the mapping options alone and records what they report.
 */
#include <application/dialogs/input_mapping_modal.h>
#include <application/shortcuts/application_chordkit.h>
#include <application/views/settings/pages/keyboard_shortcut_rows.h>
#include <application/views/settings/pages/pointer_test_view.h>
#include <application/views/settings/tests/settings_pages_fixture.h>
#include <chordkit/key_recorder/key_recorder_list_tile.h>
#include <chordkit/shortcut_manager/chordkit.h>
#include <material_vireo/settings/setting_tiles.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace quillet {
namespace {

using test_support::SettingsPagesFixture;

// Gives the settings pages a real shortcut registry and finds their rows by the id path of page,
// section and setting.
class InputSettingsPagesTest : public SettingsPagesFixture {
 protected:
  // The registry has to be in the environment before a page is opened, since the keyboard rows
  // work on it. Running the due work lets what its creation scheduled finish first.
  InputSettingsPagesTest() {
    registry = createApplicationChordkit(*store);
    environment.shortcuts = registry.get();
    scheduler.runDue();
  }

  // A missing row gives "<no row>" and a row without a matching choice gives an empty text, so a
  // test that expects the empty text can't pass on a wrong id.
  QString choiceText(const char* id) {
    auto* row = tileAs<SettingsVireoChoiceTile>(id);
    return row ? row->choiceText().value_or(QString()) : QStringLiteral("<no row>");
  }
  KeyboardShortcutRows* shortcutRows(const char* section) {
    // The joined string is a temporary that lasts until the call has returned, so its c_str()
    // stays valid for the lookup.
    return tileAs<KeyboardShortcutRows>((std::string("inputs.keyboard.") + section + ".shortcuts").c_str());
  }
  // The hold shortcuts as they show now (earlier content waits to be deleted).
  QWidget* holdSection() {
    QWidget* box = tile(QStringLiteral("inputs.keyboard.holdShortcuts.list"));
    return box ? box->findChild<QWidget*>(QStringLiteral("holdShortcuts"), Qt::FindDirectChildrenOnly) : nullptr;
  }
  // The key of the hold shortcut at a position (the tile has no meta-object of its own).
  KeyRecorderListTile* keyTile(int index) {
    QWidget* row = holdSection()->findChild<QWidget*>(QStringLiteral("holdShortcut%1").arg(index));
    return row ? static_cast<KeyRecorderListTile*>(row->findChild<QWidget*>(QStringLiteral("holdShortcutKey")))
               : nullptr;
  }
  // Reads the state in memory; the tests use reread() where the stored value matters.
  List<HoldShortcut> holds() const { return cubit->state().inputConfiguration().holdShortcuts(); }
  void click(QAbstractButton* button) {
    // ASSERT_ macros return from the function they are in, so this helper has to return void.
    ASSERT_NE(button, nullptr);
    button->click();
    scheduler.runDue();
  }

  // Owned here; environment.shortcuts is only a bare pointer to it.
  std::unique_ptr<Chordkit> registry;
};

TEST_F(InputSettingsPagesTest, SensitivitiesAreStoredAsFactorsOnEveryChangeAndTheResetKeepsTheMappings) {
  given([](const QuilletSettings& s) {
    // The pan factor of 25 lies beyond the slider's end. The mouse mapping and the hold shortcut
    // are there to show that this page's reset leaves them alone.
    return s.withPanGestureSensitivity(25.0).withInputConfiguration(
        s.inputConfiguration().withLeftMouse(4).withHoldShortcuts({HoldShortcut(0x61, -1)}));
  });
  open("inputs");
  auto* tolerance = tileAs<SettingsVireoSliderTile>("inputs.sensitivity.selectSensitivity");
  ASSERT_NE(tolerance, nullptr);
  // The slider counts in percent, so the default factor of 1.0 stands at 100.
  EXPECT_EQ(tolerance->slider()->value(), 100);
  // A factor beyond the slider shows at its end and stays until moved.
  EXPECT_EQ(tileAs<SettingsVireoSliderTile>("inputs.sensitivity.panGestureSensitivity")->slider()->value(), 1000);
  // The slider ends at 1000, a factor of 10. Merely opening the page must not write that value
  // over the 25.
  EXPECT_EQ(cubit->state().panGestureSensitivity(), 25.0);

  // The value is rounded to a whole percent before it is divided: 57.4 becomes 57 and is stored as
  // 0.57, not 0.574.
  Q_EMIT tolerance->slider()->valueChanged(57.4);  // as typed in its field
  scheduler.runDue();
  EXPECT_EQ(reread().selectSensitivity(), 0.57);
  Q_EMIT tolerance->slider()->valueChanged(230);  // a drag writes at once
  scheduler.runDue();
  EXPECT_EQ(cubit->state().selectSensitivity(), 2.3);

  ASSERT_TRUE(details->page()->resetButton());
  details->page()->resetButton()->click();
  scheduler.runDue();
  const QuilletSettings after = reread();
  // Both factors return to 1.0, including the one that the slider could not show.
  EXPECT_EQ(after.selectSensitivity(), 1.0);
  EXPECT_EQ(after.panGestureSensitivity(), 1.0);
  EXPECT_EQ(after.inputConfiguration().leftMouse(), 4);
  EXPECT_EQ(after.inputConfiguration().holdShortcuts().size(), 1u);
}

TEST_F(InputSettingsPagesTest, ThePointerTestShowsWhatAPointerReports) {
  open("inputs");
  auto* test = details->findChild<PointerTestView*>();
  ASSERT_NE(test, nullptr);
  // Before the first event the rows hold placeholders, with question marks for a pressure that
  // isn't known yet.
  EXPECT_EQ(test->typeRow()->subtitleLabel()->text(), QStringLiteral("None"));
  EXPECT_EQ(test->inputRow()->subtitleLabel()->text(), QStringLiteral("0 (0)"));
  EXPECT_EQ(test->pressureRow()->subtitleLabel()->text(), QStringLiteral("? (? - ?)"));

  QTest::mousePress(test->area(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  // The area is coloured only while the button is down.
  EXPECT_EQ(test->color(), QColor(0x4C, 0xAF, 0x50));
  EXPECT_EQ(test->typeRow()->subtitleLabel()->text(), QStringLiteral("Mouse"));
  EXPECT_EQ(test->inputRow()->subtitleLabel()->text(), QStringLiteral("1 (1)"));
  EXPECT_EQ(test->pressureRow()->subtitleLabel()->text(), QStringLiteral("1.0 (0.0 - 1.0)"));
  QTest::mouseRelease(test->area(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_EQ(test->color(), std::nullopt);
  // After the release the colour is gone, but the rows keep the last report so that it can still
  // be read.
  EXPECT_EQ(test->typeRow()->subtitleLabel()->text(), QStringLiteral("Mouse"));
}

TEST_F(InputSettingsPagesTest, PointerPagesShowTheDefaultsAndStoreEachChoiceInItsOwnField) {
  open("inputs.mouse");
  // The two arrays belong together by index: each field and the text of its default.
  const char* mouse[] = {"leftMouse", "middleMouse", "rightMouse", "backMouse", "forwardMouse"};
  const char* expected[] = {"Active Tool", "Hand Tool", "Toolbar Position: 2", "None", "None"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(choiceText((std::string("inputs.mouse.shortcuts.") + mouse[i]).c_str()),
              QString::fromLatin1(expected[i]));
  }
  EXPECT_EQ(choiceText("inputs.mouse.repeatedTapShortcuts.doubleLeftMouseShortcut"), QStringLiteral("None"));
  EXPECT_EQ(tileAs<SettingsVireoChoiceTile>("inputs.mouse.repeatedTapShortcuts.tripleLeftMouseShortcut")->title(),
            QStringLiteral("Triple Left"));

  // Two rows changed one after the other: both stay.
  choose("inputs.mouse.shortcuts.backMouse", "Toolbar Position: 99");
  // Repeated taps store the id of a shortcut as text, unlike the single buttons, which store a
  // number.
  choose("inputs.mouse.repeatedTapShortcuts.doubleLeftMouseShortcut", "Undo");
  choose("inputs.mouse.repeatedTapShortcuts.tripleRightMouseShortcut", "Long press");
  InputConfiguration stored = reread().inputConfiguration();
  // Positions are shown from 1 and stored from 0, so 99 becomes 98.
  EXPECT_EQ(stored.backMouse(), std::optional<std::int64_t>(98));
  // The second and third choice must build on the settings as changed by the ones before; a row
  // that wrote back an older copy would lose them.
  EXPECT_EQ(stored.doubleLeftMouseShortcut(), std::optional<QString>(QStringLiteral("undo")));
  EXPECT_EQ(stored.tripleRightMouseShortcut(), std::optional<QString>(QStringLiteral("long_press")));
  // "None" stores nothing, not a mapping.
  choose("inputs.mouse.shortcuts.backMouse", "None");
  EXPECT_EQ(reread().inputConfiguration().backMouse(), std::nullopt);

  // A stored value no option offers shows nothing.
  given([](const QuilletSettings& s) {
    // 150 lies beyond the positions on offer, and "export" isn't among the choices for a tap. The
    // rows must show an empty text rather than "None", which would claim that nothing is stored.
    return s.withInputConfiguration(
        s.inputConfiguration().withRightMouse(150).withDoubleMiddleMouseShortcut(QStringLiteral("export")));
  });
  EXPECT_EQ(choiceText("inputs.mouse.shortcuts.rightMouse"), QString());
  EXPECT_EQ(choiceText("inputs.mouse.repeatedTapShortcuts.doubleMiddleMouseShortcut"), QString());

  // The mouse page's reset leaves the stylus and the hold shortcuts alone.
  given([](const QuilletSettings& s) {
    return s.withInputConfiguration(s.inputConfiguration().withPen(6).withHoldShortcuts({HoldShortcut(0x62, 2)}));
  });
  details->page()->resetButton()->click();
  scheduler.runDue();
  stored = reread().inputConfiguration();
  // The stray 150 gives way to the default of 1, which the page shows as position 2.
  EXPECT_EQ(stored.rightMouse(), 1);
  EXPECT_EQ(stored.doubleLeftMouseShortcut(), std::nullopt);
  // The stylus mapping and the hold shortcut set just before are still there.
  EXPECT_EQ(stored.pen(), 6);
  EXPECT_EQ(stored.holdShortcuts().size(), 1u);
}

TEST_F(InputSettingsPagesTest, StylusAndTouchChoicesAreStoredAndTheirResetsStayOnTheirPage) {
  open("inputs.stylus");
  EXPECT_EQ(choiceText("inputs.stylus.behavior.penOnlyInput"), QStringLiteral("Automatic"));
  EXPECT_EQ(choiceText("inputs.stylus.behavior.ignorePressure"), QStringLiteral("First"));
  EXPECT_EQ(choiceText("inputs.stylus.shortcuts.invertedPen"), QStringLiteral("Toolbar Position: 4"));
  // The setting has three states: "Always off" stores false, while "Automatic" stores no value at
  // all.
  choose("inputs.stylus.behavior.penOnlyInput", "Always off");
  EXPECT_EQ(reread().penOnlyInput(), std::optional<bool>(false));
  choose("inputs.stylus.behavior.penOnlyInput", "Automatic");
  EXPECT_EQ(reread().penOnlyInput(), std::nullopt);
  choose("inputs.stylus.behavior.ignorePressure", "Always");
  choose("inputs.stylus.shortcuts.firstPenButton", "Hand Tool");
  EXPECT_EQ(reread().ignorePressure(), IgnorePressure::always);
  // The hand tool is stored as -1, outside the range of toolbar positions, which start at 0.
  EXPECT_EQ(reread().inputConfiguration().firstPenButton(), -1);

  // The touch page is opened in the same test so that its reset can be checked against the stylus
  // choices made above.
  open("inputs.touch");
  EXPECT_EQ(choiceText("inputs.touch.shortcuts.touch"), QStringLiteral("Active Tool"));
  choose("inputs.touch.shortcuts.twoFingerTouchShortcut", "Tool 3");
  // The shortcut ids count from 0 as well: "Tool 3" is tool_2.
  EXPECT_EQ(reread().inputConfiguration().twoFingerTouchShortcut(), std::optional<QString>(QStringLiteral("tool_2")));
  details->page()->resetButton()->click();
  scheduler.runDue();
  EXPECT_EQ(reread().inputConfiguration().twoFingerTouchShortcut(), std::nullopt);
  // The touch reset must not reach these two stylus fields.
  EXPECT_EQ(reread().ignorePressure(), IgnorePressure::always);
  EXPECT_EQ(reread().inputConfiguration().firstPenButton(), -1);
}

TEST_F(InputSettingsPagesTest, ARecordedCombinationInUseNamesTheOtherShortcutAndASwapMovesBoth) {
  open("inputs.keyboard");
  KeyboardShortcutRows* project = shortcutRows("project");
  ASSERT_NE(project, nullptr);
  KeyRecorderListTile* undo = project->rowFor(QStringLiteral("undo"));
  ASSERT_NE(undo, nullptr);
  // A row on its default combination has no reset button.
  EXPECT_EQ(undo->resetButton(), nullptr);
  // The recorder takes keys only while it is recording, so this has to come before the key click.
  undo->recorder().toggleRecording();
  QTest::keyClick(&undo->recorder(), Qt::Key_K, Qt::ControlModifier);
  scheduler.runDue();
  // Nothing changed yet: the row names the shortcut on Ctrl+K.
  ASSERT_NE(undo->conflictLabel(), nullptr);
  EXPECT_TRUE(undo->conflictLabel()->text().endsWith(QStringLiteral("Search"))) << undo->conflictLabel()->text().toStdString();
  EXPECT_EQ(registry->getActivator(QStringLiteral("undo")), SingleActivator::of(Qt::Key_Z, Qt::ControlModifier));
  // The swap gives undo the new Ctrl+K and passes its old Ctrl+Z to search, so neither shortcut is
  // left without a combination.
  click(undo->swapButton());
  EXPECT_EQ(registry->getActivator(QStringLiteral("undo")), SingleActivator::of(Qt::Key_K, Qt::ControlModifier));
  EXPECT_EQ(registry->getActivator(QStringLiteral("search")), SingleActivator::of(Qt::Key_Z, Qt::ControlModifier));
  // The rows follow, each with a reset.
  undo = project->rowFor(QStringLiteral("undo"));
  // The rows are looked up again after the swap instead of relying on the earlier pointers.
  KeyRecorderListTile* search = project->rowFor(QStringLiteral("search"));
  EXPECT_EQ(undo->activator(), SingleActivator::of(Qt::Key_K, Qt::ControlModifier));
  EXPECT_EQ(search->activator(), SingleActivator::of(Qt::Key_Z, Qt::ControlModifier));
  ASSERT_NE(search->resetButton(), nullptr);
  // A reset restores the default without asking, even where another shortcut holds that
  // combination.
  click(search->resetButton());
  // Back on its default, Ctrl+K again, which undo also has now.
  EXPECT_EQ(registry->getActivator(QStringLiteral("search")), SingleActivator::of(Qt::Key_K, Qt::ControlModifier));
  EXPECT_EQ(project->rowFor(QStringLiteral("search"))->resetButton(), nullptr);

  // A free combination is taken at once.
  KeyRecorderListTile* settings = shortcutRows("general")->rowFor(QStringLiteral("settings"));
  settings->recorder().toggleRecording();
  // F7 belongs to no other shortcut, so the registry has it without a further click.
  QTest::keyClick(&settings->recorder(), Qt::Key_F7);
  scheduler.runDue();
  EXPECT_EQ(registry->getActivator(QStringLiteral("settings")), SingleActivator::of(Qt::Key_F7));
}

TEST_F(InputSettingsPagesTest, ShortcutRowsTakeTwoColumnsOnlyBeyondSixHundredPixels) {
  Chordkit& kit = *registry;
  // The last id is unknown to the registry and must get no row, rather than an empty one.
  KeyboardShortcutRows rows(kit, {QStringLiteral("undo"), QStringLiteral("redo"), QStringLiteral("gone")});
  // A hidden widget gets its resize event only when it is shown, so the rows are shown before
  // their width is changed.
  rows.show();
  // The limit itself still gives one column; the second starts one pixel further.
  rows.resize(600, 200);
  EXPECT_EQ(rows.columns(), 1);
  rows.resize(601, 200);
  EXPECT_EQ(rows.columns(), 2);
  EXPECT_EQ(rows.rowFor(QStringLiteral("gone")), nullptr);
  EXPECT_EQ(rows.rowFor(QStringLiteral("redo"))->findChild<QLabel*>()->text(), QStringLiteral("Redo"));
}

TEST_F(InputSettingsPagesTest, HoldShortcutsAreAddedRecordedAsOneKeyMappedAndRemoved) {
  open("inputs.keyboard");
  ASSERT_NE(holdSection(), nullptr);
  click(holdSection()->findChild<QToolButton*>(QStringLiteral("holdShortcutAdd")));
  click(holdSection()->findChild<QToolButton*>(QStringLiteral("holdShortcutAdd")));
  ASSERT_EQ(holds().size(), 2u);
  // A new entry has no key yet, stored as 0, and starts on the hand tool, -1.
  EXPECT_EQ(holds()[1], HoldShortcut(0, -1));

  // Ctrl+H stores the key H alone, with the id settings files give it.
  KeyRecorderListTile* key = keyTile(0);
  ASSERT_NE(key, nullptr);
  key->recorder().toggleRecording();
  QTest::keyClick(&key->recorder(), Qt::Key_H, Qt::ControlModifier);
  scheduler.runDue();
  // The modifier is dropped. 0x68 is the lower-case letter h, whereas Qt::Key_H is 0x48, so the
  // key is translated on its way into the settings and back again for the tile.
  EXPECT_EQ(reread().inputConfiguration().holdShortcuts()[0], HoldShortcut(0x68, -1));
  EXPECT_EQ(keyTile(0)->activator(), SingleActivator::of(Qt::Key_H));

  // The action opens the mapping sheet; each reported mapping is stored.
  auto* action = holdSection()->findChild<QWidget*>(QStringLiteral("holdShortcut1"))->findChild<VireoListTile*>(
      QStringLiteral("holdShortcutAction"));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->title(), QStringLiteral("Hand Tool"));
  // The row's signal is emitted directly, in place of a click, to open the sheet.
  Q_EMIT action->tapped();
  ASSERT_NE(sheet(), nullptr);
  auto* options = sheet()->findChild<InputMappingOptions*>();
  ASSERT_NE(options, nullptr);
  options->chooseCategory(InputMappingCategory::toolOnToolbar);
  scheduler.runDue();
  // Choosing the category already reports its first position, 0, before anything is typed.
  EXPECT_EQ(holds()[1].mapping(), 0);
  // With the whole text selected, the 7 replaces the old number instead of being added to it.
  // Position 7 is stored as 6.
  options->positionField()->selectAll();
  QTest::keyClicks(options->positionField(), QStringLiteral("7"));
  scheduler.runDue();
  EXPECT_EQ(reread().inputConfiguration().holdShortcuts()[1].mapping(), 6);
  sheet()->reject();

  // Removing the second of three keeps the others in order.
  click(holdSection()->findChild<QToolButton*>(QStringLiteral("holdShortcutAdd")));
  // Replaces the whole list, so the entries made above no longer matter, and the distinct keys and
  // mappings show which one is removed.
  given([](const QuilletSettings& s) {
    return s.withInputConfiguration(s.inputConfiguration().withHoldShortcuts(
        {HoldShortcut(0x61, 1), HoldShortcut(0x62, 2), HoldShortcut(0x01100000042, 3)}));
  });
  // A key this version cannot name is kept and shown by its id.
  EXPECT_TRUE(keyTile(2)->findChild<QLabel*>()->text().contains(QString::number(0x01100000042)));
  // The row names count from 0, so holdShortcut1 is the entry for 0x62. The unnamed key behind it
  // moves up with its mapping unchanged.
  click(holdSection()->findChild<QWidget*>(QStringLiteral("holdShortcut1"))->findChild<QToolButton*>(
      QStringLiteral("holdShortcutRemove")));
  EXPECT_EQ(reread().inputConfiguration().holdShortcuts(),
            List<HoldShortcut>({HoldShortcut(0x61, 1), HoldShortcut(0x01100000042, 3)}));

  // The page's reset empties the list and puts every binding back.
  finish(registry->updateBinding(QStringLiteral("redo"), SingleActivator::of(Qt::Key_R, Qt::ControlModifier)));
  details->page()->resetButton()->click();
  scheduler.runDue();
  EXPECT_TRUE(reread().inputConfiguration().holdShortcuts().empty());
  EXPECT_EQ(registry->getActivator(QStringLiteral("redo")), SingleActivator::of(Qt::Key_Y, Qt::ControlModifier));
}

TEST(InputMappingOptionsTest, CategoriesAndTypedPositionsReportTheirMappingAtOnce) {
  // Widgets need an application object, which the page fixture would otherwise provide.
  test_support::WidgetApplication app;
  // One action on the options, the text then shown in the position field, and the mappings
  // reported during that action, in order.
  struct Step {
    const char* what;
    std::function<void(InputMappingOptions&)> act;
    QString shown;
    std::vector<std::int64_t> reported;
  };
  std::vector<std::int64_t> reported;
  {
    // Opened on a stored position, the options show the toolbar category and the number plus one:
    // 4 reads as 5.
    InputMappingOptions options(InputMapping(4), [&](InputMapping m) { reported.push_back(m.value); });
    EXPECT_EQ(options.category(), InputMappingCategory::toolOnToolbar);
    EXPECT_EQ(options.positionField()->text(), QStringLiteral("5"));
  }
  // The hand tool has no position, so the field is disabled and shows 1 as the number to start
  // from.
  InputMappingOptions options(InputMapping(-1), [&](InputMapping m) { reported.push_back(m.value); });
  EXPECT_EQ(options.positionField()->text(), QStringLiteral("1"));
  EXPECT_FALSE(options.positionField()->isEnabled());
  // Builds a step that replaces the field's content by typing. An empty text stands for deleting
  // the selection with Backspace, since typing no keys would leave the old number.
  const auto type = [](const char* text) {
    return [text](InputMappingOptions& o) {
      o.positionField()->selectAll();
      if (*text) {
        QTest::keyClicks(o.positionField(), QString::fromLatin1(text));
      } else {
        QTest::keyClick(o.positionField(), Qt::Key_Backspace);
      }
    };
  };
  // The steps share one widget, so each starts from what the one before left and their order
  // matters. Typing 250 reports after each key: 2 gives 1, 25 gives 24, and 250 is cut to 99 and
  // gives 98. Numbers below 1 and letters turn into position 1. A cleared field stays empty but
  // reports 0, and the active tool is -2 while the 7 is remembered for the way back.
  const Step steps[] = {
      {"choose the tool bar", [](InputMappingOptions& o) { o.chooseCategory(InputMappingCategory::toolOnToolbar); },
       "1", {0}},
      {"type 0", type("0"), "1", {0}},
      {"type 250", type("250"), "99", {1, 24, 98}},
      {"type letters", type("x"), "1", {0}},
      {"clear", type(""), "", {0}},
      {"type 7", type("7"), "7", {6}},
      {"choose the active tool", [](InputMappingOptions& o) { o.chooseCategory(InputMappingCategory::activeTool); },
       "7", {-2}},
      {"back to the tool bar", [](InputMappingOptions& o) { o.chooseCategory(InputMappingCategory::toolOnToolbar); },
       "7", {6}},
  };
  for (const Step& step : steps) {
    // Drops the reports of the earlier steps, so that a step is compared with its own alone.
    reported.clear();
    step.act(options);
    EXPECT_EQ(options.positionField()->text(), step.shown) << step.what;
    EXPECT_EQ(reported, step.reported) << step.what;
  }
  // Enter on an empty field shows 1 and reports nothing further.
  type("")(options);
  // Emptying the field has reported once already; clearing here leaves just what editingFinished
  // adds.
  reported.clear();
  Q_EMIT options.positionField()->editingFinished();
  EXPECT_EQ(options.positionField()->text(), QStringLiteral("1"));
  EXPECT_TRUE(reported.empty());
}

}  // namespace
}  // namespace quillet
