/*
 * Covers the shortcuts in three steps: the table of defaults, their names in a catalogue, and the
 * registry over a real preferences file. The registry cases use a scheduler moved by hand and
 * workers that run in place, so a write finishes when the case calls runDue and not after some
 * time. A restart is played by dropping the store and the registry and opening new ones on the
 * same file.
 */
#include <application/shortcuts/application_chordkit.h>
#include <application/shortcuts/shared_preferences_chordkit_store.h>
#include <application/shortcuts/shortcut_definitions.h>

#include <application/api/preferences/json_file_preferences_store.h>
#include <application/i18n/app_localizations.h>

#include <chordkit/shortcut_manager/chordkit.h>

#include <async_state/tests/log_capture.h>
#include <async_state/tests/task_probe.h>
#include <async_state/time/manual_scheduler.h>
#include <async_state/workers/inline_workers.h>

#include <QObject>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include <set>

namespace quillet {
namespace {

using test_support::TaskProbe;

SingleActivator keys(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return SingleActivator::of(key, modifiers);
}

// The reference points into the static list and stays valid after the call. An id that isn't
// defined throws, which fails the case by naming the id.
const ShortcutDefinition& definitionOf(const char* id) {
  for (const auto& definition : applicationShortcutDefinitions()) {
    if (definition.id == QLatin1String(id)) return definition;
  }
  throw std::out_of_range(id);
}

TEST(ApplicationShortcutDefinitionsTest, DefaultsAreDistinctAndTellNearKeysApart) {
  const auto& all = applicationShortcutDefinitions();
  ASSERT_EQ(all.size(), 42u);
  EXPECT_EQ(all.front().id, QStringLiteral("undo"));
  // Index 31 is the last of the 32 fixed shortcuts; the tools follow from index 32 on.
  EXPECT_EQ(all[31].id, QStringLiteral("context_menu"));
  EXPECT_EQ(all.back().id, QStringLiteral("tool_9"));
  // One combination firing two intents would silently lose one of them.
  std::set<std::tuple<qint64, bool, bool, bool, bool>> seen;
  for (const auto& d : all) {
    const auto& a = d.defaultActivator;
    // insert reports false for a combination already seen. The modifiers are part of the entry, so
    // Ctrl+E and Ctrl+Shift+E count as two.
    EXPECT_TRUE(seen.insert({a.keyId, a.control, a.shift, a.alt, a.meta}).second) << d.id.toStdString();
  }

  const auto ctrl = Qt::ControlModifier;
  const auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  struct Case {
    const char* id;
    SingleActivator keys;
    const char* intent;
    QVariantMap arguments;
  };
  // Chosen mostly for keys used more than once: Right alone turns to the next slide and with
  // Ctrl+Shift rotates, and 0 is the tenth tool with Ctrl but resets the zoom with Ctrl+Shift.
  const Case cases[] = {
      {"next", keys(Qt::Key_Right), "NextIntent", {}},
      {"rotate_right", keys(Qt::Key_Right, ctrlShift), "RotateIntent", {{"right", true}}},
      {"toggle_presentation", keys(Qt::Key_Space), "TogglePresentationIntent", {}},
      {"rotate_drag", keys(Qt::Key_Space, Qt::ShiftModifier), "RotateDragIntent", {}},
      {"tool_0", keys(Qt::Key_1, ctrl), "ChangeToolIntent", {{"index", 0}}},
      {"tool_9", keys(Qt::Key_0, ctrl), "ChangeToolIntent", {{"index", 9}}},
      {"reset_zoom", keys(Qt::Key_0, ctrlShift), "ZoomIntent", {{"zoomOut", false}, {"reset", true}}},
      {"zoom_in", keys(Qt::Key_Plus, ctrl), "ZoomIntent", {{"zoomOut", false}, {"reset", false}}},
      {"image_export", keys(Qt::Key_E, ctrlShift | Qt::AltModifier), "ImageExportIntent", {}},
      {"new_from_template", keys(Qt::Key_N, ctrlShift), "NewIntent", {{"fromTemplate", true}}},
      {"context_menu", keys(Qt::Key_Menu), "ContextMenuIntent", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const ShortcutDefinition& d = definitionOf(c.id);
    EXPECT_EQ(d.defaultActivator, c.keys);
    // The arguments are compared along with the kind, as several shortcuts share an intent and
    // differ only there.
    EXPECT_EQ(d.intent, (ShortcutIntent{QString::fromLatin1(c.intent), c.arguments}));
  }
}

TEST(ApplicationShortcutDefinitionsTest, NamesComeFromTheCatalogue) {
  EXPECT_EQ(getLocalizedName(definitionOf("tool_3"), nullptr), QStringLiteral("Tool 4"));
  EXPECT_EQ(getLocalizedName(definitionOf("tool_9"), nullptr), QStringLiteral("Tool 10"));
  EXPECT_EQ(getLocalizedName(definitionOf("export"), nullptr), QStringLiteral("Export"));
  EXPECT_EQ(getLocalizedName(definitionOf("rotate_drag"), nullptr), QStringLiteral("Rotate canvas by dragging"));
  // Starts like a tool's id but has no number after it, so it reads as itself.
  EXPECT_EQ(getLocalizedName(ShortcutDefinition{QStringLiteral("tool_x"), {}, {}}, nullptr), QStringLiteral("tool_x"));
  QObject german;
  AppLocalizations::install(german, lookupAppLocalizations(LocaleTag::parse(u"de")));
  EXPECT_EQ(getLocalizedName(definitionOf("tool_3"), &german), AppLocalizations::of(&german).toolNumber(4));
  // Without this the line above would also hold if the installed catalogue were ignored and both
  // sides were English.
  EXPECT_NE(getLocalizedName(definitionOf("tool_3"), &german), QStringLiteral("Tool 4"));
  for (const auto& d : applicationShortcutDefinitions()) {
    // A definition shown under its bare id would mean that no name was found for it.
    EXPECT_NE(getLocalizedName(d, nullptr), d.id) << d.id.toStdString();
  }
}

// Preferences in a temporary folder, with time and workers under the case's control. The log is
// captured because the registry reports a value it can't use there and doesn't throw on creation.
class ApplicationChordkitTest : public ::testing::Test {
 protected:
  // The folder is made on first use: the death test's child runs the case
  // from its start and ends without taking its fixture down.
  QString file() {
    if (!dir) dir.emplace();
    return dir->filePath(QStringLiteral("prefs.json"));
  }
  std::unique_ptr<JsonFilePreferencesStore> openPreferences() {
    // Each call reads the file anew, so a second store sees only what the first has written to
    // disk.
    return std::make_unique<JsonFilePreferencesStore>(file(), scheduler, workers);
  }

  std::optional<QTemporaryDir> dir;
  ManualScheduler scheduler;
  InlineWorkers workers;
  test_support::LogCapture log;
};

TEST_F(ApplicationChordkitTest, ARecordedCombinationSurvivesARestart) {
  const SingleActivator ctrlShiftZ = keys(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  {
    auto preferences = openPreferences();
    // Declared after the store it refers to, so it goes first when the block ends.
    auto registry = createApplicationChordkit(*preferences);
    ASSERT_TRUE(registry->isReady());
    EXPECT_EQ(registry->getActivator(QStringLiteral("undo")), keys(Qt::Key_Z, Qt::ControlModifier));
    // Making the registry writes nothing; the defaults stay out of the preferences until a binding
    // is changed.
    EXPECT_FALSE(preferences->containsKey(QString::fromLatin1(kChordkitShortcutsKey)));
    TaskProbe<void> changed(registry->updateBinding(QStringLiteral("redo"), ctrlShiftZ));
    // Runs the work that is due on the manual scheduler; the probe is asked for its result only
    // afterwards.
    scheduler.runDue();
    ASSERT_TRUE(changed.done() && !changed.failed());
  }
  auto preferences = openPreferences();
  const auto stored = preferences->getString(QString::fromLatin1(kChordkitShortcutsKey));
  ASSERT_TRUE(stored.has_value());
  // The text begins with undo although only redo was changed, so the whole set is stored and not
  // just the difference. 90 is the code of Qt::Key_Z.
  EXPECT_TRUE(stored->startsWith(QStringLiteral(R"({"undo":{"keyId":90,"control":true,)")));
  auto registry = createApplicationChordkit(*preferences);
  EXPECT_EQ(registry->getActivator(QStringLiteral("redo")), ctrlShiftZ);
  // Bindings that weren't touched come back with their defaults.
  EXPECT_EQ(registry->getActivator(QStringLiteral("tool_9")), keys(Qt::Key_0, Qt::ControlModifier));
  EXPECT_TRUE(log.problems().empty());
}

TEST_F(ApplicationChordkitTest, AStoredValueOfAnotherKindIsLoggedAndKept) {
  {
    auto preferences = openPreferences();
    PreferenceChanges changes;
    // A number where load expects a text, which it refuses with ChordkitPreferenceError.
    changes.set(QString::fromLatin1(kChordkitShortcutsKey), std::int64_t(7));
    TaskProbe<void> written(preferences->commit(std::move(changes)));
    scheduler.runDue();
    ASSERT_TRUE(written.done() && !written.failed());
  }
  auto preferences = openPreferences();
  auto registry = createApplicationChordkit(*preferences);
  // The registry is made all the same: the failure is logged once, with the key in its message,
  // and the defaults apply.
  ASSERT_EQ(log.problems().size(), 1u);
  EXPECT_TRUE(log.problems()[0].message.contains(QStringLiteral("chordkit_shortcuts")));
  EXPECT_EQ(registry->getActivator(QStringLiteral("save")), keys(Qt::Key_S, Qt::ControlModifier));

  TaskProbe<void> changed(registry->updateBinding(QStringLiteral("save"), keys(Qt::Key_F2)));
  scheduler.runDue();
  ASSERT_TRUE(changed.done());
  // With a value in place that it couldn't read, the registry refuses to save, so the change
  // fails.
  EXPECT_TRUE(changed.failed());
  // Read through a fresh store, so it is the file that still holds the 7 and not only the memory
  // of the first one.
  EXPECT_EQ(openPreferences()->getInt(QString::fromLatin1(kChordkitShortcutsKey)), 7);
}

TEST_F(ApplicationChordkitTest, TheProcessWideRegistryNeedsThePreferencesFirst) {
  // In a process of its own: a test that ran before may have named them.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is matched against the child's stderr, so the message is printed there before the
  // abort that ends the child. If nothing were thrown, the block would run to its end and the
  // check would fail.
  EXPECT_DEATH(
      {
        try {
          chordkit();
        } catch (const std::logic_error& error) {
          std::fputs(error.what(), stderr);
          std::abort();
        }
      },
      "needs the preferences store first");
  auto preferences = openPreferences();
  useChordkitPreferences(*preferences);
  Chordkit& registry = chordkit();
  // The same address twice shows that the second call made no new registry.
  EXPECT_EQ(&registry, &chordkit());
  EXPECT_EQ(registry.definitions().size(), 42u);
}

}  // namespace
}  // namespace quillet
