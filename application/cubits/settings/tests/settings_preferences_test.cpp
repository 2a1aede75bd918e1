/*
 * Checks how a settings record is read from and written to a preferences store: defaults, legacy
 * keys, bounds, damaged values, removals and failed saves. Most tests write raw JSON to a file in
 * a temporary folder, open a new store over it and compare the record it yields. Saves run through
 * a probe and a hand-driven scheduler, so a test decides when pending work runs. One record with
 * no default values serves the round trip, which is read back by a second process, and the tests
 * that count or remove keys.
 */
#include <application/cubits/settings/settings_preferences.h>
#include <application/cubits/settings/settings_file.h>

#include <application/api/preferences/json_file_preferences_store.h>
#include <application/cubits/settings/settings_history.h>
#include <async_state/tests/log_capture.h>
#include <async_state/tests/task_probe.h>
#include <async_state/time/manual_scheduler.h>
#include <async_state/workers/inline_workers.h>
#include <tov_file_system/api/atomic_write.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::TaskProbe;

// Environment variable that carries the path of the saved file to the child process. The child's
// test skips itself when it is unset.
const char* const kChildFile = "QUILLET_SETTINGS_CHILD_FILE";

// A record in which every field differs from its default.
QuilletSettings everyFieldChanged() {
  // The values must also be ones that a read leaves alone, or the round trip fails: numbers lie
  // within their bounds (90 minutes is above the minimum of 60) and the relative history path
  // already has its leading slash. A new stored field needs an entry here, since another test
  // compares this record with the defaults key by key.
  return QuilletSettings({
      .theme = ThemeMode::dark,
      .density = ThemeDensity::compact,
      .limitViewportMultiplier = 2.5,
      .limitViewportPositive = true,
      .localeTag = QStringLiteral("zh-Hant"),
      .documentPath = QStringLiteral("/docs"),
      .panGestureSensitivity = 1.25,
      .zoomGestureSensitivity = 1.5,
      .rotationGestureSensitivity = 0.75,
      .touchSensitivity = 2.0,
      .selectSensitivity = 3.0,
      .scrollPanSensitivity = 0.5,
      .rotationStep = 15.0,
      .zoomStep = 0.25,
      .useCalibratedZoom = true,
      .displayCalibrations = {{QStringLiteral("screen-1"), 4.5}},
      .penOnlyInput = false,
      .showPenOnlyToggle = false,
      .inputGestures = false,
      .design = QStringLiteral("Ocean"),
      .bannerVisibility = BannerVisibility::onlyOnUpdates,
      .history = {AssetLocation({.remote = QStringLiteral("dav"), .path = QStringLiteral("/a.qlet")}),
                  AssetLocation({.path = QStringLiteral("C:/x.qlet"), .absolute = true})},
      .cameraControlsVisibility = CameraControlsVisibility::always,
      .rotationDisplay = RotationDisplay::hidden,
      .zoomPanelControls = ZoomPanelControls::none_,
      .zoomPosition = ZoomPosition::topLeft,
      .propertyPosition = ZoomPosition::bottomLeft,
      .lastVersion = QStringLiteral("1.2.3"),
      .connections = {LocalStorage({.name = QStringLiteral("Local"), .paths = {{QString(), QStringLiteral("/l")}}}),
                      DavRemoteStorage(
                          {.username = QStringLiteral("me"), .url = QStringLiteral("https://dav.example/")})},
      .defaultRemote = QStringLiteral("Local"),
      .nativeTitleBar = true,
      .startInFullScreen = true,
      .navigationRail = false,
      .ignorePressure = IgnorePressure::always,
      .syncMode = SyncMode::manual,
      .automaticBackup = true,
      .backupRemote = QStringLiteral("Local"),
      .backupIntervalMinutes = 90,
      .lastBackup = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC),
      .inputConfiguration = InputConfiguration(
          {.backMouse = 4, .holdShortcuts = {HoldShortcut(32, -1)}, .doublePenShortcut = QStringLiteral("undo")}),
      .fallbackPack = QStringLiteral("pack"),
      .starred = {QStringLiteral("/s.qlet")},
      .favoriteTemplates = {FavoriteLocation({.path = QStringLiteral("Plain")}),
                            FavoriteLocation({.remote = QString(), .path = QStringLiteral("t.qlet")})},
      .defaultTemplate = QStringLiteral("Plain"),
      .defaultFileName = QStringLiteral("Note {date}"),
      .navigatorPosition = NavigatorPosition::right,
      .toolbarPosition = ToolbarPosition::bottom,
      .toolbarSize = ToolbarSize::large,
      .sortBy = SortBy::name,
      .sortOrder = SortOrder::ascending,
      .imageScale = 1.0,
      .platformTheme = PlatformTheme::desktop,
      .recentColors = {0xFF000000, 0xFF00FF00},
      .flags = {QStringLiteral("collaboration")},
      .spreadPages = true,
      .highContrast = true,
      .gridView = true,
      .hideExtension = false,
      .autosave = false,
      .showSaveButton = false,
      .toolbarRows = 2,
      .delayedAutosave = false,
      .autosaveDelaySeconds = 10,
      .hideCursorWhileDrawing = true,
      .onStartup = StartupBehavior::openLastNote,
      .documentStatePersistence = DocumentStatePersistenceSettings({.camera = false, .maxEntries = 50}),
      .collaboration = CollaborationSettings({.syncToolbar = true}),
      .simpleToolbarVisibility = SimpleToolbarVisibility::temporary,
      .optionsPanelPosition = OptionsPanelPosition::bottom,
      .renderResolution = RenderResolution::high,
      .moveOnGesture = false,
      .rotateOnGesture = false,
      .fenrows = {QStringLiteral("relay.example")},
      .selectedPalette = PackAssetLocation({.namespace_ = QStringLiteral("Core.qlet"), .key = QStringLiteral("Basic")}),
      .showVerboseLogs = true,
      .showThumbnails = false,
      .showNavigatorPreviews = false,
      .bringMovedElementsToFront = true,
      .favoriteTools = {PackAssetLocation({.namespace_ = QStringLiteral("Core.qlet"), .key = QStringLiteral("Pen")})},
  });
}

// Stores are opened inside the tests, so they are gone before the scheduler, the workers and the
// folder they use are destroyed.
class SettingsPreferencesTest : public ::testing::Test {
 protected:
  // The path is the same for the whole test, which lets a later open() find what an earlier store
  // saved.
  QString file() const { return dir.filePath(QStringLiteral("prefs.json")); }
  std::unique_ptr<JsonFilePreferencesStore> open() {
    // Makes a new store per call, so what a test reads through it comes from the file and not from
    // the memory of the store that saved it.
    return std::make_unique<JsonFilePreferencesStore>(file(), scheduler, workers);
  }
  // The settings read from a stored file of this text.
  QuilletSettings readStored(const char* json) {
    // Replaces the whole file, so keys from an earlier call in the same test don't leak into this
    // one.
    writeFileAtomically(file(), QByteArray(json));
    return readSettingsFromPrefs(*open());
  }
  // Saves and checks that the save has finished without an error. The asserts leave just this
  // helper on failure, not the calling test, which runs on.
  void save(const QuilletSettings& settings, PreferencesStore& store) {
    TaskProbe<void> done(saveSettingsToPrefs(settings, store));
    // The save may still be waiting for scheduled work at this point; running what is due lets it
    // finish before the probe is asked.
    scheduler.runDue();
    ASSERT_TRUE(done.done());
    ASSERT_FALSE(done.failed());
  }

  QTemporaryDir dir;
  ManualScheduler scheduler;
  InlineWorkers workers;
  // Collects the logged problems, so that tests can check that a corrected or dropped value was
  // reported.
  test_support::LogCapture log;
};

TEST_F(SettingsPreferencesTest, AnEmptyStoreGivesTheDefaults) {
  // No file has been written yet here, while the next line reads a file that holds an empty
  // object. Both must give the same defaults.
  EXPECT_EQ(readSettingsFromPrefs(*open()), QuilletSettings());
  EXPECT_EQ(readStored("{}"), QuilletSettings());
}

TEST_F(SettingsPreferencesTest, EveryFieldSurvivesASaveAndAReadInAnotherProcess) {
  const QuilletSettings expected = everyFieldChanged();
  {
    // The inner block destroys the store before the child starts, so the child depends on the file
    // alone.
    auto store = open();
    save(expected, *store);
  }
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Setting this variable is what makes the child's test run instead of skipping.
  env.insert(QString::fromLatin1(kChildFile), file());
  // The child runs the one test it is given, whatever part of a suite this run is.
  env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
  env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
  child.setProcessEnvironment(env);
  // On Linux this path names the running executable, so the child is this same test binary,
  // narrowed to one test by the filter.
  child.start(QStringLiteral("/proc/self/exe"),
              {QStringLiteral("--gtest_filter=SettingsPreferencesChild.ReadsTheRecordSavedByItsParent")});
  // Waits up to 30 seconds; a child that can't start or hangs fails the test here.
  ASSERT_TRUE(child.waitForFinished(30000));
  const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  // An exit code of 0 is not enough: a run whose filter matches nothing, or whose one test is
  // skipped, also exits with 0. The summary line shows that the test really ran and passed.
  EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// Runs only as the child of the test above.
TEST(SettingsPreferencesChild, ReadsTheRecordSavedByItsParent) {
  const QString path = qEnvironmentVariable(kChildFile);
  // In an ordinary run of the suite the variable is unset, and there is no saved file to read.
  if (path.isEmpty()) GTEST_SKIP() << "started by EveryFieldSurvivesASaveAndAReadInAnotherProcess";
  ManualScheduler scheduler;
  InlineWorkers workers;
  const JsonFilePreferencesStore store(path, scheduler, workers);
  const QuilletSettings read = readSettingsFromPrefs(store);
  EXPECT_EQ(read, everyFieldChanged()) << read.toString().toStdString();
  // The record stores the locale as the tag "zh-Hant"; this checks that the tag still splits into
  // its parts after the read.
  EXPECT_EQ(read.locale()->script, QStringLiteral("Hant"));
}

TEST_F(SettingsPreferencesTest, EveryFieldDiffersFromItsDefaultInTheRoundTripRecord) {
  // Saving both records must touch each stored key with different values.
  PreferenceChanges changed, defaults;
  // Writing into a change list needs no store, so the keys and values can be compared directly.
  everyFieldChanged().writePreferences(changed);
  QuilletSettings().writePreferences(defaults);
  ASSERT_EQ(changed.changes().size(), QuilletSettings::preferenceKeys().size());
  // Compares by index, which relies on both records writing the same keys in the same order, null
  // fields included. An equal pair means that the round trip could lose that field unnoticed,
  // because the default would look like the saved value.
  for (std::size_t i = 0; i < changed.changes().size(); ++i)
    EXPECT_NE(changed.changes()[i].value, defaults.changes()[i].value) << changed.changes()[i].key.toStdString();
}

TEST_F(SettingsPreferencesTest, LegacyKeysDecideUntilTheFirstSave) {
  // None of the newer keys is present, so the old switches choose the values: zoom_enabled false
  // hides the camera controls, show_rotation true shows the rotation, minimal_zoom true picks the
  // slider and color_toolbar_enabled false hides the simple toolbar.
  const QuilletSettings legacy = readStored(R"({"zoom_enabled": false, "show_rotation": true, "minimal_zoom": true,
                     "color_toolbar_enabled": false})");
  EXPECT_EQ(legacy.cameraControlsVisibility(), CameraControlsVisibility::hidden);
  EXPECT_EQ(legacy.rotationDisplay(), RotationDisplay::always);
  EXPECT_EQ(legacy.zoomPanelControls(), ZoomPanelControls::slider);
  EXPECT_EQ(legacy.simpleToolbarVisibility(), SimpleToolbarVisibility::hide);

  auto store = open();
  // Saving the record writes the choices under their newer names and drops three of the old keys
  // in the same step.
  save(legacy, *store);
  const auto reopened = open();
  for (const char* gone : {"zoom_enabled", "show_rotation", "minimal_zoom"})
    EXPECT_FALSE(reopened->containsKey(QString::fromLatin1(gone))) << gone;
  EXPECT_EQ(reopened->getString(QStringLiteral("camera_controls_visibility")), QStringLiteral("hidden"));
  EXPECT_EQ(reopened->getString(QStringLiteral("rotation_display")), QStringLiteral("always"));
  EXPECT_EQ(reopened->getString(QStringLiteral("zoom_panel_controls")), QStringLiteral("slider"));
  // Unlike the three keys above, this one is still written by a save, so it must be there and keep
  // its value.
  EXPECT_EQ(reopened->getBool(QStringLiteral("color_toolbar_enabled")), false);
  EXPECT_EQ(reopened->getInt(QStringLiteral("version")), 0);
  // With the old keys gone, the newer ones alone must give the same record.
  EXPECT_EQ(readSettingsFromPrefs(*reopened), legacy);
}

TEST_F(SettingsPreferencesTest, UnknownNamesFallBackAsTheLegacyKeysSay) {
  // Names match by exact case, so "Always" is unknown and zoom_enabled decides: false gives
  // hidden. The next check leaves that key out and gets mobile.
  EXPECT_EQ(readStored(R"({"camera_controls_visibility": "Always", "zoom_enabled": false})").cameraControlsVisibility(),
            CameraControlsVisibility::hidden);
  EXPECT_EQ(readStored(R"({"camera_controls_visibility": "Always"})").cameraControlsVisibility(),
            CameraControlsVisibility::mobile);
  // A known name wins over the old switch, which on its own would give hide.
  EXPECT_EQ(readStored(R"({"simple_toolbar_visibility": "temporary", "color_toolbar_enabled": false})")
                .simpleToolbarVisibility(),
            SimpleToolbarVisibility::temporary);
  // An unknown name here gives show even though the old switch is false. The switch counts when
  // the newer key is absent, not when its value is unreadable, which differs from the camera
  // controls above.
  EXPECT_EQ(
      readStored(R"({"simple_toolbar_visibility": "odd", "color_toolbar_enabled": false})").simpleToolbarVisibility(),
      SimpleToolbarVisibility::show);
  EXPECT_EQ(readStored(R"({"sort_by": "size"})").sortBy(), SortBy::modified);
}

TEST_F(SettingsPreferencesTest, StoredNumbersAreKeptWithinTheBoundsOfTheirChangeOperations) {
  struct Case {
    const char* json;
    std::int64_t backup, rows, delay, maxEntries, maxAgeDays;
  };
  // The first row lies below the bounds (5 minutes becomes 60, maxEntries -5 becomes 20). The
  // second mixes values that are kept (90, 6) with values above the bounds (99999 seconds becomes
  // 3600). The last gives the defaults. The persistence settings are a JSON object stored as a
  // string, hence the escaped quotes.
  const Case cases[] = {
      {R"({"backup_interval_minutes": 5, "toolbar_rows": 0, "autosave_delay_seconds": 0,
           "document_state_persistence": "{\"maxEntries\": -5, \"maxAgeDays\": -1}"})",
       60, 1, 1, 20, 7},
      {R"({"backup_interval_minutes": 90, "toolbar_rows": 6, "autosave_delay_seconds": 99999,
           "document_state_persistence": "{\"maxEntries\": 100000, \"maxAgeDays\": 5000}"})",
       90, 6, 3600, 2000, 730},
      {"{}", 1440, 1, 3, 400, 180},
  };
  for (const Case& c : cases) {
    const QuilletSettings s = readStored(c.json);
    EXPECT_EQ(s.backupIntervalMinutes(), c.backup) << c.json;
    EXPECT_EQ(s.toolbarRows(), c.rows) << c.json;
    EXPECT_EQ(s.autosaveDelaySeconds(), c.delay) << c.json;
    EXPECT_EQ(s.documentStatePersistence().maxEntries(), c.maxEntries) << c.json;
    EXPECT_EQ(s.documentStatePersistence().maxAgeDays(), c.maxAgeDays) << c.json;
  }
  // Correcting a value must leave a trace in the log.
  EXPECT_FALSE(log.problems().empty());
}

// Every number comes back within the range its settings screen gives it,
// whatever the file held: a zoom step of 1.8e19 made every zoom shortcut
// jump to infinity. The settings file an import reads is held to the same.
TEST_F(SettingsPreferencesTest, EveryNumberIsBoundedToTheRangeOfItsControl) {
  const char* stored = R"({"zoom_step": 1.8e19, "rotation_step": 0, "image_scale": 50,
      "pan_gesture_sensitivity": -5, "zoom_gesture_sensitivity": 1e300, "rotation_gesture_sensitivity": 0.5,
      "touch_sensitivity": 0.01, "select_sensitivity": 11, "scroll_pan_sensitivity": 2,
      "limit_viewport_multiplier": 1e9, "toolbar_rows": 1000000000000000000,
      "backup_interval_minutes": 1000000000000000000})";
  // Values past a bound move to the nearest one: an image scale of 50 becomes 1.0, a pan
  // sensitivity of -5 becomes 0.1 and a viewport multiplier of 1e9 becomes 3.0.
  const QuilletSettings s = readStored(stored);
  EXPECT_EQ(s.zoomStep(), 1.0);
  EXPECT_EQ(s.rotationStep(), 1.0);
  EXPECT_EQ(s.imageScale(), 1.0);
  EXPECT_EQ(s.panGestureSensitivity(), 0.1);
  EXPECT_EQ(s.zoomGestureSensitivity(), 10.0);
  EXPECT_EQ(s.rotationGestureSensitivity(), 0.5) << "within its range, kept";
  EXPECT_EQ(s.touchSensitivity(), 0.1);
  EXPECT_EQ(s.selectSensitivity(), 10.0);
  EXPECT_EQ(s.scrollPanSensitivity(), 2.0);
  EXPECT_EQ(s.limitViewportMultiplier(), 3.0);
  EXPECT_EQ(s.toolbarRows(), 16);
  // One year in minutes, 525600.
  EXPECT_EQ(s.backupIntervalMinutes(), 60 * 24 * 365);
  EXPECT_FALSE(log.problems().empty());

  // The settings file uses camel-case names instead of the store's keys. Some values here go past
  // the opposite bound from the ones above: image scale 0.0 rises to 0.01 and the viewport
  // multiplier 0.0 to 1.0.
  const QuilletSettings imported = readSettingsFile(
      R"({"zoomStep": 1.8e19, "rotationStep": -3.0, "imageScale": 0.0, "toolbarRows": 40,
          "limitViewportMultiplier": 0.0, "backupIntervalMinutes": 1000000000000000000})");
  EXPECT_EQ(imported.zoomStep(), 1.0);
  EXPECT_EQ(imported.rotationStep(), 1.0);
  EXPECT_EQ(imported.imageScale(), 0.01);
  EXPECT_EQ(imported.toolbarRows(), 16);
  EXPECT_EQ(imported.limitViewportMultiplier(), 1.0);
  EXPECT_EQ(imported.backupIntervalMinutes(), 60 * 24 * 365);
}

TEST_F(SettingsPreferencesTest, DamagedValuesGiveDefaultsEntryByEntry) {
  // Lists are stored as arrays of strings that each hold one entry, so a bad entry can be dropped
  // while its neighbours stay. Single values that can't be read fall back to their default or to
  // none.
  const QuilletSettings s = readStored(R"({
      "default_file_name": "   ",
      "history": ["{\"remote\":\"r\",\"path\":\"a.qlet\"}", "not json", "{\"remote\":\"r\",\"path\":\"/a.qlet\"}",
                  "{\"path\":\"rel\",\"absolute\":true}"],
      "recent_colors": [" 4278190080 ", "word", "0xFF00FF00", "-1"],
      "display_calibrations": "{\"a\": 3.5, \"b\": \"x\"}",
      "last_backup": "yesterday",
      "selected_palette": "{\"namespace\": 1}",
      "favorite_tools": ["{\"namespace\":\"n\",\"key\":\"k\"}", "{}"],
      "favorite_templates": ["{\"path\":\"Plain\"}", "{\"remote\":\"\"}"],
      "input_configuration": "[1]",
      "collaboration": "{\"syncToolbar\": \"yes\"}",
      "theme_mode": 3,
      "grid_view": "true",
      "use_calibrated_zoom": 1,
      "connections": ["{\"type\":\"local\",\"name\":\"L\",\"quillet:encryptionEnabled\":true}", "{\"type\":\"ftp\"}"]
  })");
  // A name of blanks counts as missing.
  EXPECT_EQ(s.defaultFileName(), QStringLiteral("{date}"));
  // Of four entries two remain: "not json" is dropped, and "/a.qlet" repeats the first entry once
  // "a.qlet" has been given its leading slash.
  ASSERT_EQ(s.history().size(), 2u);
  EXPECT_EQ(s.history()[0].path(), QStringLiteral("/a.qlet"));
  EXPECT_EQ(s.history()[1].path(), QStringLiteral("rel"));  // absolute paths stay as stored
  // Colours are read as text: blanks around the number are ignored (4278190080 is 0xFF000000),
  // hexadecimal with 0x is accepted, a negative number is kept and "word" is dropped.
  EXPECT_EQ(std::vector<std::int64_t>(s.recentColors().begin(), s.recentColors().end()),
            (std::vector<std::int64_t>{0xFF000000, 0xFF00FF00, -1}));
  EXPECT_EQ(s.displayCalibrations(), (Map<double>{{QStringLiteral("a"), 3.5}}));
  EXPECT_EQ(s.lastBackup(), std::nullopt);
  EXPECT_EQ(s.selectedPalette(), std::nullopt);
  EXPECT_EQ(s.favoriteTools().size(), 1u);
  EXPECT_EQ(s.favoriteTemplates().size(), 1u);
  EXPECT_EQ(s.inputConfiguration(), InputConfiguration());
  EXPECT_EQ(s.collaboration(), CollaborationSettings());
  EXPECT_EQ(s.theme(), ThemeMode::system);
  // Nothing is converted to a boolean: neither the string "true" nor the number 1 turns a switch
  // on.
  EXPECT_FALSE(s.gridView());
  EXPECT_FALSE(s.useCalibratedZoom());
  ASSERT_EQ(s.connections().size(), 1u);
  // The connection of unknown type is dropped. In the one that remains, a key the reader has no
  // field for is kept as extra data instead of being lost.
  const JsonValue* flag = s.connections()[0].extra().find(QStringLiteral("quillet:encryptionEnabled"));
  // Stops the test on a missing key, since the next line dereferences the pointer.
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(*flag, JsonValue(true));
  EXPECT_FALSE(log.problems().empty());
}

TEST_F(SettingsPreferencesTest, OneUnrepresentableNumberCostsOnlyItsOwnValue) {
  // 1e400 and 1e999 are valid JSON numbers but exceed the range of a double, about 1.8e308. They
  // must not make the whole file, or the whole nested object, unreadable.
  const QuilletSettings s = readStored(R"({"zoom_step": 1e400, "rotation_step": 15.0,
      "display_calibrations": "{\"a\": 1.5, \"b\": 1e999, \"c\": 2}",
      "connections": ["{\"type\":\"local\",\"name\":\"L\"}"]})");
  EXPECT_EQ(s.zoomStep(), QuilletSettings().zoomStep());
  EXPECT_EQ(s.rotationStep(), 15.0);
  // Entry b is dropped alone, and the integer 2 is read as 2.0.
  EXPECT_EQ(s.displayCalibrations(), (Map<double>{{QStringLiteral("a"), 1.5}, {QStringLiteral("c"), 2.0}}));
  ASSERT_EQ(s.connections().size(), 1u);
  EXPECT_EQ(s.connections()[0].name(), QStringLiteral("L"));
}

TEST_F(SettingsPreferencesTest, NoneRemovesTheKeysOfTheNullableFields) {
  auto store = open();
  // The first save puts all the keys into the file; without it the later check for missing keys
  // would pass even if a save removed nothing.
  save(everyFieldChanged(), *store);
  save(everyFieldChanged().modified([](auto& f) {
    f.limitViewportMultiplier = std::nullopt;
    f.penOnlyInput = std::nullopt;
    f.lastVersion = std::nullopt;
    f.lastBackup = std::nullopt;
    f.selectedPalette = std::nullopt;
  }),
       *store);
  const auto reopened = open();
  for (const char* key :
       {"limit_viewport_multiplier", "pen_only_input", "last_version", "last_backup", "selected_palette"})
    EXPECT_FALSE(reopened->containsKey(QString::fromLatin1(key))) << key;
  // A field that was not cleared keeps its stored value through the second save.
  EXPECT_EQ(reopened->getString(QStringLiteral("default_file_name")), QStringLiteral("Note {date}"));
}

// Records what reaches the store, and fails when asked to.
class RecordingStore final : public PreferencesStore {
 public:
  // Looks like an empty store to a reader.
  const JsonValue* find(const QString&) const override { return nullptr; }
  QCoro::Task<> commit(PreferenceChanges changes) override {
    // Recorded before the failure, so an attempt that fails is counted too.
    commits.push_back(std::move(changes));
    // Thrown inside a coroutine, so the error reaches whoever awaits the task and not the caller
    // of commit.
    if (fail) throw std::runtime_error("disk full");
    co_return;
  }
  std::vector<PreferenceChanges> commits;
  bool fail = false;
};

TEST_F(SettingsPreferencesTest, ASaveIsOneCommitAndReportsItsFailure) {
  RecordingStore store;
  save(everyFieldChanged(), store);
  // One commit for the whole record means that a store can't be left with half of the settings
  // from separate writes.
  ASSERT_EQ(store.commits.size(), 1u);
  // Every stored field, the three dropped legacy keys and "version".
  EXPECT_EQ(store.commits[0].changes().size(), QuilletSettings::preferenceKeys().size() + 4);

  store.fail = true;
  TaskProbe<void> failed(saveSettingsToPrefs(QuilletSettings(), store));
  // The scheduler is not run here, because this store finishes or fails without waiting.
  ASSERT_TRUE(failed.done());
  EXPECT_TRUE(failed.failed());
}

TEST(SettingsHistoryTest, PathsDifferingByALeadingSlashAreOneEntry) {
  const auto at = [](const char* remote, const char* path, bool absolute = false) {
    return AssetLocation(
        {.remote = QString::fromLatin1(remote), .path = QString::fromLatin1(path), .absolute = absolute});
  };
  // Remote, normalised path and the absolute flag together identify an entry. The third item
  // repeats the first and the fifth repeats the fourth, so six items give four, in the order of
  // their first appearance.
  const auto history = normalizeRecentHistory(
      {at("r", "a"), at("", "a"), at("r", "/a"), at("r", "/a", true), at("r", "a", true), at("", "")});
  // Absolute locations compare by their normalised paths too, so "a" and "/a" are one.
  ASSERT_EQ(history.size(), 4u);
  EXPECT_EQ(history[0].path(), QStringLiteral("/a"));
  EXPECT_EQ(history[1].remote(), QString());
  EXPECT_EQ(history[2].path(), QStringLiteral("/a"));
  EXPECT_TRUE(history[2].absolute());
  // An empty path stays empty and gets no leading slash.
  EXPECT_EQ(history[3].path(), QString());
  std::vector<AssetLocation> fifteen;
  for (int i = 0; i < 15; ++i) fifteen.push_back(at("", QByteArray::number(i).constData()));
  // Fifteen different entries all stay: normalising removes repeats but does not shorten a list of
  // this length.
  EXPECT_EQ(normalizeRecentHistory(fifteen).size(), 15u);
}

}  // namespace
}  // namespace quillet
