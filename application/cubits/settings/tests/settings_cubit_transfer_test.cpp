/*
 * Checks how settings leave as JSON text and come back from it. The fixture starts from a saved
 * record with a history, a connection and the grid view on; exported() fetches the text, and
 * import() feeds one in, runs the scheduler and turns a failure into a string. An import builds
 * its record from the defaults and the file, then keeps the history, the connections and a few
 * fields of this machine. The tests pin down that split, the exact layout of the file, the error
 * texts and the reading of older or loosely typed values.
 */
#include <application/cubits/settings/tests/settings_cubit_fixture.h>

#include <record_kit/core/errors.h>
#include <record_kit/json/json_value.h>

namespace quillet {
namespace {

using test_support::SettingsCubitTest;
using test_support::TaskProbe;
using test_support::texts;

// Neither this list nor the connections below can be changed by a reset or an import, so tests use
// both again in the record they expect.
const List<AssetLocation> kHistory = {AssetLocation({.path = QStringLiteral("/kept.qlet")})};
const List<ExternalStorage> kConnections = {LocalStorage({.name = QStringLiteral("Disk")})};

// Since given() clears the emitted records, a test begins with a saved record and an empty list.
class SettingsTransferTest : public SettingsCubitTest {
 protected:
  // The base constructor has already built the store, holder and subscription that given() needs.
  // A failed ASSERT inside finish() leaves finish() alone, so this constructor would still run to
  // its end.
  SettingsTransferTest() {
    given([](const QuilletSettings& s) {
      return s.withHistory(kHistory).withConnections(kConnections).withGridView(true);
    });
  }
  QString exported() {
    // The text is read straight after the start, without running the scheduler, because an export
    // saves nothing. A task without a value yields an empty string, which the callers' checks then
    // report.
    TaskProbe<QString> text(cubit->exportSettings());
    return text.value().value_or(QString());
  }
  // The import's error message, or "" when it succeeded.
  std::string import(const char* text) {
    TaskProbe<void> done(cubit->importSettings(QString::fromUtf8(text)));
    scheduler.runDue();
    if (!done.failed()) return {};
    // Rethrowing is the way to learn the type of a stored exception. A JsonFormatError gives its
    // own message; other types give a fixed text that matches none of the expected errors.
    try {
      std::rethrow_exception(done.error());
    } catch (const JsonFormatError& e) {
      return e.what();
    } catch (...) {
      return "not a format error";
    }
  }
};

TEST_F(SettingsTransferTest, AnExportedFileImportsBackEqual) {
  // The record is filled with values of many kinds, among them nested records, lists, optional
  // numbers and a time, so that a field lost or altered on the way shows up in the comparison of
  // whole records.
  const QuilletSettings rich = cubit->state().modified([](QuilletSettings::Fields& f) {
    f.theme = ThemeMode::dark;
    f.limitViewportMultiplier = 1.5;
    f.localeTag = QStringLiteral("pt-BR");
    f.displayCalibrations = {{QStringLiteral("screen"), 4.25}};
    f.penOnlyInput = false;
    f.lastVersion = QStringLiteral("2.0");
    f.lastBackup = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    f.backupIntervalMinutes = 90;
    f.inputConfiguration = InputConfiguration({.backMouse = 4});
    f.starred = texts({"/s"});
    f.favoriteTemplates = {FavoriteLocation({.path = QStringLiteral("Plain")})};
    // 0xFF112233 is 4279312947, beyond the range of a signed 32-bit integer, so the colour would
    // change if it passed through one on its way out or in.
    f.recentColors = {0xFF112233, 7};
    f.flags = texts({"collaboration"});
    f.selectedPalette = PackAssetLocation({.namespace_ = QStringLiteral("Core"), .key = QStringLiteral("Warm")});
    f.favoriteTools = {PackAssetLocation({.namespace_ = QStringLiteral("Core"), .key = QStringLiteral("Pen")})};
    f.imageScale = 1.0;
  });
  given([&](const QuilletSettings&) { return rich; });
  const QString text = exported();
  // Without this reset the holder would still contain the rich record, and an import that did
  // nothing would pass. The reset also clears the last backup, which the file does not bring back.
  finish(cubit->resetAllSettings());
  EXPECT_EQ(import(text.toUtf8().constData()), "");
  // The time of this machine's last backup is not the file's to give.
  const QuilletSettings expected = rich.withLastBackup(std::nullopt);
  EXPECT_EQ(cubit->state(), expected);
  EXPECT_EQ(reread(), expected);
}

TEST_F(SettingsTransferTest, TheMachinesOwnFieldsNeitherLeaveNorArrive) {
  const QDateTime backedUp = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
  // These fields get values that differ from those in the imported text below, so a field taken
  // from the file by mistake would be noticed.
  given([&](const QuilletSettings& s) {
    return s.withDocumentPath(QStringLiteral("/home/me/Notes"))
        .withDefaultRemote(QStringLiteral("Disk"))
        .withBackupRemote(QStringLiteral("Disk"))
        .withAutomaticBackup(true)
        .withLastBackup(backedUp);
  });
  const QString text = exported();
  // The search includes the quotes around the name, so a longer key or a value that merely
  // contains the word does not count.
  for (const char* key : {"documentPath", "defaultRemote", "backupRemote", "automaticBackup", "lastBackup"})
    EXPECT_FALSE(text.contains(QLatin1Char('"') + QLatin1String(key) + QLatin1Char('"'))) << key;
  // The file names all five of the machine's fields and one ordinary one. The five are skipped
  // without an error, even the null, while gridView is applied.
  EXPECT_EQ(import(R"({"documentPath":"/elsewhere","defaultRemote":"Other","backupRemote":"Other",)"
                   R"("automaticBackup":false,"lastBackup":null,"gridView":false})"),
            "");
  const QuilletSettings& s = cubit->state();
  EXPECT_EQ(s.documentPath(), QStringLiteral("/home/me/Notes"));
  EXPECT_EQ(s.defaultRemote(), QStringLiteral("Disk"));
  EXPECT_EQ(s.backupRemote(), QStringLiteral("Disk"));
  EXPECT_TRUE(s.automaticBackup());
  EXPECT_EQ(s.lastBackup(), backedUp);
  EXPECT_FALSE(s.gridView()) << "the rest of the file is taken";
}

TEST_F(SettingsTransferTest, TheFileHoldsItsKeysInOrderAndNullForNone) {
  // The list fixes both the names and the order of the keys. A field added to the export needs its
  // entry here at the same position, and a renamed key would break files exported earlier.
  const std::vector<const char*> keys = {"theme",
                                         "density",
                                         "limitViewportMultiplier",
                                         "limitViewportPositive",
                                         "localeTag",
                                         "panGestureSensitivity",
                                         "zoomGestureSensitivity",
                                         "rotationGestureSensitivity",
                                         "touchSensitivity",
                                         "selectSensitivity",
                                         "scrollPanSensitivity",
                                         "rotationStep",
                                         "zoomStep",
                                         "useCalibratedZoom",
                                         "displayCalibrations",
                                         "penOnlyInput",
                                         "showPenOnlyToggle",
                                         "inputGestures",
                                         "design",
                                         "bannerVisibility",
                                         "cameraControlsVisibility",
                                         "rotationDisplay",
                                         "zoomPanelControls",
                                         "zoomPosition",
                                         "propertyPosition",
                                         "lastVersion",
                                         "nativeTitleBar",
                                         "startInFullScreen",
                                         "navigationRail",
                                         "ignorePressure",
                                         "syncMode",
                                         "backupIntervalMinutes",
                                         "inputConfiguration",
                                         "fallbackPack",
                                         "starred",
                                         "favoriteTemplates",
                                         "defaultTemplate",
                                         "defaultFileName",
                                         "navigatorPosition",
                                         "toolbarPosition",
                                         "toolbarSize",
                                         "sortBy",
                                         "sortOrder",
                                         "imageScale",
                                         "platformTheme",
                                         "recentColors",
                                         "flags",
                                         "spreadPages",
                                         "highContrast",
                                         "gridView",
                                         "hideExtension",
                                         "autosave",
                                         "showSaveButton",
                                         "toolbarRows",
                                         "delayedAutosave",
                                         "autosaveDelaySeconds",
                                         "hideCursorWhileDrawing",
                                         "onStartup",
                                         "documentStatePersistence",
                                         "collaboration",
                                         "simpleToolbarVisibility",
                                         "optionsPanelPosition",
                                         "renderResolution",
                                         "moveOnGesture",
                                         "rotateOnGesture",
                                         "fenrows",
                                         "selectedPalette",
                                         "showVerboseLogs",
                                         "showThumbnails",
                                         "showNavigatorPreviews",
                                         "bringMovedElementsToFront",
                                         "favoriteTools"};
  const QString text = exported();
  const JsonObject file = JsonValue::parse(text.toStdString()).toObject();
  // The sizes must agree before the loop, which uses positions from the expected list to index the
  // file's entries; a shorter file would be read past its end.
  ASSERT_EQ(file.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(file.entries()[i].first, QString::fromLatin1(keys[i]));
  // A setting without a value is written as null and not left out, so the set of keys does not
  // depend on the settings.
  for (const char* none : {"limitViewportMultiplier", "penOnlyInput", "lastVersion", "selectedPalette"})
    EXPECT_TRUE(file.find(QString::fromLatin1(none))->isNull()) << none;
  // This searches the whole text, values included, so it holds as long as no exported string in
  // this record contains a space.
  EXPECT_FALSE(text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char('\n')));
  // A floating-point setting keeps its decimal part even when whole, and an integer has none. The
  // comma closes the number, so "toolbarRows":10 would not pass for 1.
  EXPECT_TRUE(text.contains(QStringLiteral("\"rotationStep\":5.0,")));
  EXPECT_TRUE(text.contains(QStringLiteral("\"toolbarRows\":1,")));
}

TEST_F(SettingsTransferTest, AnEmptyObjectGivesTheDefaultsAndKeepsHistoryAndConnections) {
  EXPECT_EQ(import("{}"), "");
  // Keys absent from the file fall back to the defaults instead of keeping the current values; an
  // import replaces the settings and does not merge into them.
  EXPECT_EQ(cubit->state(), QuilletSettings().withHistory(kHistory).withConnections(kConnections));
  EXPECT_EQ(reread(), cubit->state());
}

TEST_F(SettingsTransferTest, ABadFileChangesNothing) {
  // A null error means that the test checks the common beginning of the message and leaves the
  // rest open.
  struct Case {
    const char* text;
    const char* error;
  };
  // The rows go from text that is not a JSON object, through an unknown theme name, to values of
  // the wrong type: "true" in quotes is no boolean, and a palette without its namespace is
  // incomplete.
  const std::vector<Case> cases = {
      {"[]", "Invalid settings file: Invalid settings JSON"},
      {"null", "Invalid settings file: Invalid settings JSON"},
      {"", "Invalid settings file: Invalid settings JSON"},
      {"{\"theme\":", "Invalid settings file: Invalid settings JSON"},
      {R"({"theme":"sepia"})",
       "Invalid settings file: `sepia` is not one of the supported values: system, light, dark"},
      {R"({"autosave":"true"})", nullptr},
      {R"({"lastBackup":"yesterday"})", nullptr},
      {R"({"inputConfiguration":[]})", nullptr},
      {R"({"selectedPalette":{"key":"Warm"}})", nullptr},
  };
  // With the key gone from the store, a save during one of the failed imports would bring it back
  // and be caught by the last check.
  dropKey("grid_view");
  const QuilletSettings before = cubit->state();
  for (const Case& c : cases) {
    const std::string error = import(c.text);
    // Searching backwards from position 0 can match at the very start alone, so a result of 0
    // means that the message begins with this text.
    if (c.error)
      EXPECT_EQ(error, c.error) << c.text;
    else
      EXPECT_EQ(error.rfind("Invalid settings file: ", 0), 0u) << c.text << ": " << error;
  }
  EXPECT_TRUE(emitted.empty());
  EXPECT_EQ(cubit->state(), before);
  EXPECT_FALSE(store->containsKey(QStringLiteral("grid_view"))) << "nothing saved";
}

TEST_F(SettingsTransferTest, OlderFilesAndLooseValuesAreRead) {
  struct Case {
    const char* text;
    std::function<bool(const QuilletSettings&)> read;
  };
  // The old key zoomEnabled counts if it is a real boolean and the newer key is absent: false
  // gives hidden, "false" in quotes falls back to mobile, and an explicit "always" wins. An
  // unknown visibility also falls back to mobile, where an unknown theme is an error. A null
  // zoomPanelControls counts as absent, so minimalZoom decides. Fractions are cut, not rounded:
  // 2.9 rows become 2.
  const std::vector<Case> cases = {
      {R"({"zoomEnabled":false})",
       [](const auto& s) { return s.cameraControlsVisibility() == CameraControlsVisibility::hidden; }},
      {R"({"zoomEnabled":"false"})",
       [](const auto& s) { return s.cameraControlsVisibility() == CameraControlsVisibility::mobile; }},
      {R"({"zoomEnabled":false,"cameraControlsVisibility":"always"})",
       [](const auto& s) { return s.cameraControlsVisibility() == CameraControlsVisibility::always; }},
      {R"({"cameraControlsVisibility":"bogus"})",
       [](const auto& s) { return s.cameraControlsVisibility() == CameraControlsVisibility::mobile; }},
      {R"({"minimalZoom":true,"zoomPanelControls":null})",
       [](const auto& s) { return s.zoomPanelControls() == ZoomPanelControls::slider; }},
      {R"({"showRotation":true})", [](const auto& s) { return s.rotationDisplay() == RotationDisplay::always; }},
      {R"({"toolbarRows":2.9,"imageScale":1})",
       [](const auto& s) { return s.toolbarRows() == 2 && s.imageScale() == 1.0; }},
      {R"({"history":[1],"connections":"x","unknown":true,"defaultRemote":"nowhere"})",
       [](const auto& s) {
         return s.history() == kHistory && s.connections() == kConnections && s.defaultRemote().isEmpty();
       }},
  };
  // The imports follow each other on one holder. Nothing carries over from one to the next here,
  // as the second row shows: it reads mobile right after the first set hidden.
  for (const Case& c : cases) {
    EXPECT_EQ(import(c.text), "") << c.text;
    EXPECT_TRUE(c.read(cubit->state())) << c.text;
  }
}

TEST_F(SettingsTransferTest, ImportedNumbersAreBoundedAsStoredOnes) {
  // Values out of range are pulled to the nearest bound instead of failing the import: a backup
  // interval of 1 becomes 60, and a delay or row count of 0 becomes 1. A file name of blanks is
  // replaced by the pattern {date}.
  EXPECT_EQ(import(R"({"backupIntervalMinutes":1,"autosaveDelaySeconds":0,"toolbarRows":0,"defaultFileName":" "})"),
            "");
  EXPECT_EQ(cubit->state().backupIntervalMinutes(), 60);
  EXPECT_EQ(cubit->state().autosaveDelaySeconds(), 1);
  EXPECT_EQ(cubit->state().toolbarRows(), 1);
  EXPECT_EQ(cubit->state().defaultFileName(), QStringLiteral("{date}"));
  // The upper bound works the same way, with 99999 seconds cut to 3600, and the limit inside the
  // nested record is raised to its minimum.
  EXPECT_EQ(import(R"({"autosaveDelaySeconds":99999,"documentStatePersistence":{"maxEntries":1}})"), "");
  EXPECT_EQ(cubit->state().autosaveDelaySeconds(), 3600);
  EXPECT_EQ(cubit->state().documentStatePersistence().maxEntries(), DocumentStatePersistenceSettings::kMinEntries);
}

TEST_F(SettingsTransferTest, ATemporaryLanguageIsNotExported) {
  finish(cubit->changeLocale(LocaleTag::parse(u"de")));
  // The temporary change is a plain call without a task to finish. The export must still give the
  // language chosen before it, "de", or a passing choice would become permanent on import.
  cubit->changeLocaleTemporarily(QStringLiteral("fr"));
  EXPECT_TRUE(exported().contains(QStringLiteral("\"localeTag\":\"de\"")));
}

}  // namespace
}  // namespace quillet
