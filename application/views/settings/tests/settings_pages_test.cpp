/*
 * Drives the settings pages through their own controls and checks what ends up in the settings
 * record. A test opens a page by its id, picks an option, ends a slider change or clicks a switch,
 * and lets the scheduler run what is due before it looks at the result. cubit->state() is the
 * record in memory and reread() the saved one, while given() puts a prepared record in place. The
 * resets are tested with fields of other pages changed as well, to show that those stay. The log
 * tests add a logger on a temporary directory, which has to outlive the page that listens to it.
 */
#include <application/cubits/settings/tests/settings_cubit_fixture.h>
#include <application/views/settings/tests/settings_pages_fixture.h>
#include <application/i18n/locale_names.h>
#include <application/logging/logger.h>
#include <application/shell/tests/widget_application.h>
#include <application/views/settings/settings_environment.h>
#include <application/views/settings/settings_page.h>
#include <application/views/settings/settings_tree.h>
#include <material_vireo/dialogs/bottom_sheet.h>
#include <material_vireo/dialogs/responsive_dialog.h>
#include <material_vireo/settings/settings_vireo_generated_page.h>
#include <material_vireo/widgets/exact_slider.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QCheckBox>
#include <QTest>
#include <QToolButton>

namespace quillet {
namespace {

// Gives the shared fixture a suite name of its own here; the log tests build on it.
class SettingsPagesTest : public test_support::SettingsPagesFixture {};

// Three check boxes are stored as one enum value, so every combination has to map to a value and
// back to a text, including the one with nothing checked.
TEST_F(SettingsPagesTest, TheCameraControlsLayoutStoresTheOneValueOfItsParts) {
  open("view");
  auto* layout = tileAs<SettingsVireoChoiceTile>("view.interface.zoomPanelControls");
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->choiceText(), QStringLiteral("Slider, Text field, Buttons"));
  Q_EMIT layout->tapped();
  ASSERT_NE(sheet(), nullptr);
  QList<QCheckBox*> parts = sheet()->findChildren<QCheckBox*>();
  ASSERT_EQ(parts.size(), 3);
  parts[1]->click();  // the text field goes
  scheduler.runDue();
  EXPECT_EQ(cubit->state().zoomPanelControls(), ZoomPanelControls::sliderAndButtons);
  // Two clicks with no scheduler run between them: the second has to build on the first. If it
  // started from the stored value instead, the slider would come back.
  parts[0]->click();
  parts[2]->click();
  scheduler.runDue();
  EXPECT_EQ(cubit->state().zoomPanelControls(), ZoomPanelControls::none_);
  EXPECT_EQ(reread().zoomPanelControls(), ZoomPanelControls::none_);
  // The same tile as at the start: its text follows the record without the page being opened
  // again.
  EXPECT_EQ(layout->choiceText(), QStringLiteral("Reset only"));
}

TEST_F(SettingsPagesTest, ViewChoicesAreStoredAndTheResetTouchesOnlyThePagesFields) {
  open("view");
  choose("view.interface.setting5", "Bottom left");  // the properties
  choose("view.interface.zoomPosition", "Top left");
  EXPECT_EQ(cubit->state().propertyPosition(), ZoomPosition::bottomLeft);
  EXPECT_EQ(cubit->state().zoomPosition(), ZoomPosition::topLeft);
  choose("view.interface.setting6", "Left");
  EXPECT_EQ(reread().toolbarPosition(), ToolbarPosition::left);

  // The navigation rail: its switch and its second choice.
  auto* rail = tileAs<SettingsVireoAdvancedSwitchTile>("view.interface.navigationRail");
  ASSERT_NE(rail, nullptr);
  EXPECT_EQ(rail->trailingLabel()->text(), QStringLiteral("Left"));
  // This row holds two separate fields. The switch sets whether the rail is shown and the choice
  // sets its side, so the side can be chosen while the rail is off, as happens next.
  rail->switchButton()->click();
  scheduler.runDue();
  EXPECT_FALSE(cubit->state().navigationRail());
  choose("view.interface.navigationRail", "Right");
  EXPECT_EQ(cubit->state().navigatorPosition(), NavigatorPosition::right);
  EXPECT_EQ(rail->trailingLabel()->text(), QStringLiteral("Right"));

  // Toolbar rows stay whole numbers from 1 to 4.
  for (const auto& [typed, stored] : {std::pair{2.6, 3}, std::pair{7.0, 4}, std::pair{0.0, 1}}) {
    // 2.6 is rounded to 3, 7.0 is cut to the upper limit 4, and 0.0 is raised to the lower limit
    // 1.
    endChange("view.interface.setting8", typed);
    EXPECT_EQ(reread().toolbarRows(), stored) << typed;
  }

  // Changes one field of this page, the calibrated zoom, and two that are not: the image scale and
  // the experiment's flag. The reset may touch only the first.
  given([](const QuilletSettings& s) {
    return s.withUseCalibratedZoom(true).withImageScale(0.8).withFlags(test_support::texts({"calibratedZoom"}));
  });
  ASSERT_NE(details->page()->resetButton(), nullptr);
  details->page()->resetButton()->click();
  scheduler.runDue();
  const QuilletSettings after = reread();
  EXPECT_EQ(after.propertyPosition(), ZoomPosition::topRight);
  EXPECT_EQ(after.toolbarPosition(), ToolbarPosition::inline_);
  EXPECT_TRUE(after.navigationRail());
  EXPECT_FALSE(after.useCalibratedZoom());
  EXPECT_EQ(after.toolbarRows(), 1);
  // Other pages' fields and the experiments stay.
  EXPECT_EQ(after.imageScale(), 0.8);
  EXPECT_TRUE(after.hasFlag(QStringLiteral("calibratedZoom")));
}

// The row exists only while the flag is set. The page has to add and remove it while open, and the
// search has to agree with the page.
TEST_F(SettingsPagesTest, TheDisplayCalibrationRowFollowsTheExperimentAtOnce) {
  open("view");
  EXPECT_EQ(tile(QStringLiteral("view.interface.displayCalibration")), nullptr);
  finish(cubit->addFlag(QStringLiteral("calibratedZoom")));
  EXPECT_NE(tile(QStringLiteral("view.interface.displayCalibration")), nullptr);
  const auto found = [this](const char* query) {
    QStringList ids;
    // The search is given the current record, which is how it can leave out rows that are hidden
    // at present. The lambda reads the state at each call, so it serves both before and after the
    // change.
    for (const auto& hit : settingsTree().search(&window, cubit->state(), QString::fromUtf8(query))) {
      // A hit on a whole page has no setting id and is listed under the page's id.
      ids << hit.settingId.value_or(hit.pageId);
    }
    return ids;
  };
  EXPECT_TRUE(found("calibrate display").contains(QStringLiteral("view.interface.displayCalibration")));
  finish(cubit->removeFlag(QStringLiteral("calibratedZoom")));
  EXPECT_EQ(tile(QStringLiteral("view.interface.displayCalibration")), nullptr);
  EXPECT_FALSE(found("calibrate display").contains(QStringLiteral("view.interface.displayCalibration")));
}

// One choice stands for three stored flags. "Yes" sets autosave and clears the save button and the
// delay; "Delay" sets the save button and the delay. The slider for the seconds is there only in
// the delay mode.
TEST_F(SettingsPagesTest, TheAutosaveModeReadsAndWritesItsThreeFields) {
  open("behaviors");
  auto* autosave = tileAs<SettingsVireoChoiceTile>("behaviors.behavior.autosave");
  ASSERT_NE(autosave, nullptr);
  EXPECT_EQ(autosave->choiceText(), QStringLiteral("Delay"));
  ASSERT_NE(tileAs<ExactSlider>("behaviors.behavior.setting1"), nullptr);
  EXPECT_EQ(tileAs<ExactSlider>("behaviors.behavior.setting1")->value(), 3);

  choose("behaviors.behavior.autosave", "Yes");
  EXPECT_TRUE(cubit->state().autosave());
  EXPECT_FALSE(cubit->state().showSaveButton());
  EXPECT_FALSE(cubit->state().delayedAutosave());
  EXPECT_EQ(tile(QStringLiteral("behaviors.behavior.setting1")), nullptr);
  choose("behaviors.behavior.autosave", "Delay");
  EXPECT_TRUE(reread().showSaveButton());
  EXPECT_TRUE(reread().delayedAutosave());
  EXPECT_NE(tile(QStringLiteral("behaviors.behavior.setting1")), nullptr);

  // A combination stored from elsewhere: with autosave off, the delay flag does not count, so the
  // row reads "No" and the slider is gone.
  given([](const QuilletSettings& s) { return s.withAutosave(false).withDelayedAutosave(true); });
  EXPECT_EQ(autosave->choiceText(), QStringLiteral("No"));
  EXPECT_EQ(tile(QStringLiteral("behaviors.behavior.setting1")), nullptr);
}

TEST_F(SettingsPagesTest, BehaviourSlidersStoreWhatWasTypedWithinTheirLimits) {
  open("behaviors");
  for (const auto& [typed, stored] : {std::pair{120.0, 120}, std::pair{5000.0, 3600}, std::pair{0.0, 1},
                                      std::pair{2.9, 2}}) {
    // 120 is kept, 5000 is cut to 3600 and 0 is raised to 1. 2.9 becomes 2: the fraction is
    // dropped here, unlike the toolbar rows of the view page, which are rounded.
    endChange("behaviors.behavior.setting1", typed);
    EXPECT_EQ(reread().autosaveDelaySeconds(), stored) << typed;
  }
  // The slider works in percent and the record in fractions: 25 is stored as 0.25. The rotation
  // step below is stored as typed.
  endChange("behaviors.behavior.setting11", 25);
  EXPECT_DOUBLE_EQ(reread().zoomStep(), 0.25);
  endChange("behaviors.behavior.setting10", 30);
  EXPECT_EQ(reread().rotationStep(), 30);
  // Steps and scales at or below zero would stop zooming or hide imports:
  // they go to the slider's minimum.
  endChange("behaviors.behavior.setting10", -5);
  EXPECT_EQ(reread().rotationStep(), 1);
  // The minimum is one percent, so 0 ends up as 0.01. The image scale below follows the same rule.
  endChange("behaviors.behavior.setting11", 0);
  EXPECT_DOUBLE_EQ(reread().zoomStep(), 0.01);
  endChange("behaviors.import.setting1", 0);
  EXPECT_DOUBLE_EQ(reread().imageScale(), 0.01);
}

TEST_F(SettingsPagesTest, TheBehaviourResetRestoresCollaborationAndKeepsTheDocumentStates) {
  open("behaviors");
  // Changes two fields that this page resets, collaboration and resolution, and two that it must
  // leave alone: the document states, which have a page of their own below this one, and the
  // toolbar rows of the view page.
  given([](const QuilletSettings& s) {
    return s.withCollaboration(s.collaboration().withSyncToolbar(true))
        .withDocumentStatePersistence(s.documentStatePersistence().withMaxEntries(50))
        .withRenderResolution(RenderResolution::high)
        .withToolbarRows(3);
  });
  details->page()->resetButton()->click();
  scheduler.runDue();
  const QuilletSettings after = reread();
  EXPECT_FALSE(after.collaboration().syncToolbar());
  EXPECT_EQ(after.renderResolution(), RenderResolution::normal);
  EXPECT_EQ(after.documentStatePersistence().maxEntries(), 50);
  EXPECT_EQ(after.toolbarRows(), 3);
}

TEST_F(SettingsPagesTest, ViewportAndResolutionChoicesAreStoredAndFoundByTheirOptions) {
  open("behaviors");
  choose("behaviors.behavior.contentViewport", "1.5x");
  EXPECT_EQ(reread().limitViewportMultiplier(), 1.5);
  // "Off" is stored as no value at all and not as a multiplier of some size.
  choose("behaviors.behavior.contentViewport", "Off");
  EXPECT_EQ(reread().limitViewportMultiplier(), std::nullopt);
  choose("behaviors.behavior.setting8", "High");
  EXPECT_EQ(reread().renderResolution(), RenderResolution::high);

  const auto ids = [this](const char* query) {
    QStringList out;
    for (const auto& hit : settingsTree().search(&window, cubit->state(), QString::fromUtf8(query))) {
      // Joins the name shown for a hit with the id it leads to, so one comparison checks both.
      out << hit.node->getDisplayName(&window) + QLatin1Char('@') + hit.settingId.value_or(hit.pageId);
    }
    return out;
  };
  EXPECT_TRUE(ids("save").contains(QStringLiteral("Autosave@behaviors.behavior.autosave")));
  EXPECT_TRUE(ids("performance").contains(QStringLiteral("Performance@behaviors.behavior.setting8")));
}

// The second argument of localeDisplayName is the language in which the name is written. A tag
// that cannot be read as a language comes back unchanged.
TEST_F(SettingsPagesTest, LanguagesAreNamedInTheInterfacesLanguageAndOnlyListedOnesAreChosen) {
  EXPECT_EQ(localeDisplayName(QStringLiteral("pt-BR"), QStringLiteral("de_DE")),
            QStringLiteral("Portugiesisch (Brasilien)"));
  EXPECT_EQ(localeDisplayName(QStringLiteral("de"), QStringLiteral("en")), QStringLiteral("German"));
  EXPECT_EQ(localeDisplayName(QStringLiteral("xx-QQ-!!"), QStringLiteral("en")), QStringLiteral("xx-QQ-!!"));
  open("personalization");
  given([](const QuilletSettings& s) { return s.withLocaleTag(QStringLiteral("pt-BR")); });
  auto* locale = tileAs<SettingsVireoChoiceTile>("personalization.content.locale");
  ASSERT_NE(locale, nullptr);
  EXPECT_EQ(locale->choiceText(), QStringLiteral("Portuguese (Brazil)"));
  choose("personalization.content.locale", "System locale");
  EXPECT_EQ(reread().localeTag(), QString());
  // A tag from a settings file that is not offered shows no choice.
  given([](const QuilletSettings& s) { return s.withLocaleTag(QStringLiteral("tlh")); });
  EXPECT_EQ(locale->choiceText(), std::nullopt);
}

TEST_F(SettingsPagesTest, PersonalizationChoicesApplyAndTheResetRestoresOnlyThem) {
  open("personalization");
  choose("personalization.content.setting0", "Dark theme");
  EXPECT_EQ(reread().theme(), ThemeMode::dark);
  // The qualified name is needed: the pages fixture has a widget called `window` that hides the
  // base fixture's member of that name, and it is the latter that records each brightness applied.
  // The last entry shows that the theme took effect and was not merely stored.
  EXPECT_EQ(test_support::SettingsCubitTest::window.brightnesses.back(), WindowBrightness::dark);
  choose("personalization.content.setting4", "Compact");
  EXPECT_EQ(reread().density(), ThemeDensity::compact);
  choose("personalization.content.design", "Classic");
  EXPECT_EQ(reread().design(), QStringLiteral("Classic"));
  // A field of the view page, set so that the reset has something it must not touch.
  given([](const QuilletSettings& s) { return s.withToolbarRows(2); });
  details->page()->resetButton()->click();
  scheduler.runDue();
  EXPECT_EQ(reread().theme(), ThemeMode::system);
  EXPECT_EQ(reread().density(), ThemeDensity::system);
  EXPECT_EQ(reread().design(), QString());
  EXPECT_EQ(reread().toolbarRows(), 2);
}

// Adds a logger that writes to a directory of its own, so archives can be laid out as files before
// the page opens.
class LogsPageTest : public SettingsPagesTest {
 protected:
  LogsPageTest() {
    logger.setDirectory(logDir.path());
    // Set before any page is opened, since the page takes its logger from the environment.
    environment.logger = &logger;
  }
  // The page listens to the logger, so it goes first.
  ~LogsPageTest() override {
    delete details;
    // The base destructor deletes `details` again, which does nothing on null but would be a
    // double delete on the old pointer. Leaving the page to the base would be too late, as the
    // logger is a member of this class and is gone by then.
    details = nullptr;
  }
  QListWidget* list() { return details->findChild<QListWidget*>(QStringLiteral("logList")); }
  // The messages from top to bottom, or an empty list while the list widget is hidden.
  QStringList shown() {
    QStringList out;
    if (!list() || !list()->isVisibleTo(details)) return out;
    // For "[Sync] | old" with the time on a second line, the part after the first bar is " old"
    // and the time; its first line, trimmed, gives "old". Of a message with several lines only the
    // first is returned.
    for (int i = 0; i < list()->count(); ++i) out << list()->item(i)->text().section(QLatin1Char('|'), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
    return out;
  }
  // Writes the text unchanged, to be read by the page as an archive. The file is closed when the
  // function returns, so its content is on disk before the page opens.
  void archive(const char* name, const char* json) {
    QFile file(QDir(logDir.path()).filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
  }

  // Declared before the logger and therefore destroyed after it, so the directory is still there
  // for as long as the logger lives.
  QTemporaryDir logDir;
  Logger logger;
};

TEST_F(LogsPageTest, TheLiveLogShowsNewEntriesFirstAndHidesQuietOnesUntilVerbose) {
  // Both entries are logged before the page exists, so the page has to show the logger's history
  // and not only what arrives later.
  logger.info(QStringLiteral("first"));
  logger.debug(QStringLiteral("quiet"));
  open("logs");
  EXPECT_FALSE(details->findChild<QComboBox*>(QStringLiteral("logArchives"))->isVisibleTo(details));
  EXPECT_EQ(shown(), QStringList{"first"});
  logger.warning(QStringLiteral("second"));
  // Waits, because a new entry may reach the list only with a later turn of the event loop.
  QTRY_COMPARE(shown(), (QStringList{"second", "first"}));
  EXPECT_EQ(list()->item(0)->foreground().color(), QColor(0xFF, 0x98, 0x00));
  auto* verbose = tileAs<SettingsVireoBoolTile>("logs.content.setting0");
  ASSERT_NE(verbose, nullptr);
  verbose->switchButton()->click();
  scheduler.runDue();
  EXPECT_TRUE(reread().showVerboseLogs());
  // The debug entry appears in its place between the other two: it was in the history all along
  // and had only been filtered out. The same switch also makes the logger's console output
  // verbose.
  EXPECT_EQ(shown(), (QStringList{"second", "quiet", "first"}));
  EXPECT_TRUE(logger.verboseConsole());
}

TEST_F(LogsPageTest, ArchivesAreOfferedCopiedAndDeletedWithTheLiveLog) {
  archive("logs_2024-05-01T10-20-30.json",
          R"([{"message":"old","logLevel":"error","title":"Sync","time":"2024-05-01T10:20:30.000"}])");
  logger.info(QStringLiteral("now"));
  open("logs");
  auto* archives = details->findChild<QComboBox*>(QStringLiteral("logArchives"));
  ASSERT_TRUE(archives->isVisibleTo(details));
  // The live log and the one archive. The archive's label is its file name without the prefix and
  // the suffix.
  ASSERT_EQ(archives->count(), 2);
  EXPECT_EQ(archives->itemText(0), QStringLiteral("Current version"));
  EXPECT_EQ(archives->itemText(1), QStringLiteral("2024-05-01T10-20-30"));
  archives->setCurrentIndex(1);
  // Qt sends activated() only when the user picks an item, not when setCurrentIndex() is called,
  // so the signal is emitted by hand.
  Q_EMIT archives->activated(1);
  EXPECT_EQ(shown(), QStringList{"old"});
  // The row's time once, on its second line; the copied text keeps it.
  EXPECT_EQ(list()->item(0)->text(), QStringLiteral("[Sync] | old\n10:20:30"));
  EXPECT_EQ(list()->item(0)->foreground().color(), QColor(0xF4, 0x43, 0x36));
  // An entry of the live log does not come into the archive's list.
  logger.info(QStringLiteral("later"));
  // Gives a wrongly forwarded entry time to arrive; checked at once, the list would be unchanged
  // in either case.
  QTest::qWait(20);
  EXPECT_EQ(shown(), QStringList{"old"});
  details->findChild<QToolButton*>(QStringLiteral("copyLogs"))->click();
  // The copied form differs from the row: time and duration stand between the title and the
  // message.
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("[Sync] | 10:20:30 0ms | old")));

  // One button empties everything: the archive files on disk and the live history. With no archive
  // left the chooser is hidden, and the label for an empty log takes the list's place.
  details->findChild<QToolButton*>(QStringLiteral("deleteLogs"))->click();
  EXPECT_FALSE(archives->isVisibleTo(details));
  EXPECT_TRUE(logger.history().empty());
  EXPECT_TRUE(details->findChild<QLabel*>(QStringLiteral("noLogs"))->isVisibleTo(details));
  EXPECT_TRUE(getArchivedLogs(logDir.path()).isEmpty());
}

TEST_F(LogsPageTest, ARowCopiesItsEntryAndATapOpensItWhole) {
  // Four lines are more than a row shows, so the shortened text in the row and the whole entry
  // kept as the item's data can be told apart.
  logger.log(LogEntry{.message = QStringLiteral("broken\nsecond\nthird\nfourth line"),
                      .level = LogLevel::Error,
                      .title = QStringLiteral("Sync"),
                      .time = QDateTime::currentDateTime()});
  open("logs");
  ASSERT_EQ(list()->count(), 1);
  const QString whole = list()->item(0)->data(Qt::UserRole).toString();
  EXPECT_TRUE(whole.endsWith(QStringLiteral("fourth line")));
  EXPECT_TRUE(list()->item(0)->text().contains(QStringLiteral("…")));
  // In the viewport's coordinates, which is why the clicks go to the viewport. 20 pixels in from
  // the right edge lies the copy button, 20 from the left the text.
  const QRect row = list()->visualItemRect(list()->item(0));
  // Emptied so that the text found afterwards can only come from the click.
  QGuiApplication::clipboard()->clear();

  // The trailing copy button: the whole entry, and no dialog.
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 20, row.center().y()));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), whole);
  const auto entryDialog = [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<ResponsiveAlertDialog*>(w); d && d->isVisible()) return d;
    }
    // The cast gives both return statements of the lambda the same type; a bare nullptr would not
    // compile with the deduced return type.
    return static_cast<ResponsiveAlertDialog*>(nullptr);
  };
  EXPECT_EQ(entryDialog(), nullptr);

  // A tap on the text: the dialog with the whole entry; its Copy copies and closes.
  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 20, row.center().y()));
  ResponsiveAlertDialog* shown = entryDialog();
  ASSERT_NE(shown, nullptr);
  auto* body = shown->findChild<QPlainTextEdit*>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->toPlainText(), whole);
  EXPECT_TRUE(body->isReadOnly());
  QPushButton* copy = nullptr;
  QPushButton* close = nullptr;
  for (QPushButton* button : shown->findChildren<QPushButton*>()) {
    if (button->text() == QStringLiteral("Copy")) copy = button;
    if (button->text() == QStringLiteral("Close")) close = button;
  }
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(close, nullptr);
  copy->click();
  // The dialog may close a little after the click, so its absence is waited for.
  QTRY_COMPARE(entryDialog(), nullptr);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), whole);

  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 20, row.center().y()));
  ASSERT_NE(entryDialog(), nullptr);
  // Emptied once more, this time to show that Close, unlike Copy, leaves the clipboard alone.
  QGuiApplication::clipboard()->clear();
  for (QPushButton* button : entryDialog()->findChildren<QPushButton*>()) {
    if (button->text() == QStringLiteral("Close")) button->click();
  }
  QTRY_COMPARE(entryDialog(), nullptr);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

}  // namespace
}  // namespace quillet
