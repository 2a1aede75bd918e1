/*
 * Covers the cubit's editor operations by running each one and checking what was stored. Plain
 * fields go in as given. The autosave choice, its delay, the default file name and the recent
 * colours are worked out from the input first, and their tests compare stored results with
 * expected ones, mostly from tables of cases.
 */
#include <application/cubits/settings/tests/settings_cubit_fixture.h>

namespace quillet {
namespace {

using test_support::FieldCase;
using test_support::SettingsCubitTest;

// The 64-bit element type has room for 0xFF00FF00, which is above the largest signed 32-bit value.
List<std::int64_t> colors(std::initializer_list<std::int64_t> items) { return List<std::int64_t>(items); }

TEST_F(SettingsCubitTest, EditorOperationsStoreTheirValueAsGiven) {
  // The 42 here and the false below differ from the defaults, 400 and true, so an operation that
  // stored nothing would fail its check.
  const DocumentStatePersistenceSettings persistence = DocumentStatePersistenceSettings().withMaxEntries(42);
  const CollaborationSettings collaboration = CollaborationSettings().withShowCursor(false);
  const PackAssetLocation palette({.namespace_ = QStringLiteral("Core"), .key = QStringLiteral("Warm")});
  expectEachStored({
      {"scale", [](auto& c) { return c.changeImageScale(1.5); }, [](const auto& s) { return s.imageScale() == 1.5; }},
      {"spread", [](auto& c) { return c.changeSpreadPages(true); }, [](const auto& s) { return s.spreadPages(); }},
      {"front", [](auto& c) { return c.changeBringMovedElementsToFront(true); },
       [](const auto& s) { return s.bringMovedElementsToFront(); }},
      {"resolution", [](auto& c) { return c.changeRenderResolution(RenderResolution::high); },
       [](const auto& s) { return s.renderResolution() == RenderResolution::high; }},
      {"fullScreen", [](auto& c) { return c.changeStartInFullScreen(true); },
       [](const auto& s) { return s.startInFullScreen(); }},
      {"startup", [](auto& c) { return c.changeStartupBehavior(StartupBehavior::openLastNote); },
       [](const auto& s) { return s.onStartup() == StartupBehavior::openLastNote; }},
      {"persistence", [&](auto& c) { return c.changeDocumentStatePersistence(persistence); },
       [&](const auto& s) { return s.documentStatePersistence() == persistence; }},
      {"collaboration", [&](auto& c) { return c.changeCollaborationSettings(collaboration); },
       [&](const auto& s) { return s.collaboration() == collaboration; }},
      {"palette", [&](auto& c) { return c.changeSelectedPalette(palette); },
       [&](const auto& s) { return s.selectedPalette() == palette; }},
      {"no palette", [](auto& c) { return c.changeSelectedPalette(std::nullopt); },
       [](const auto& s) { return !s.selectedPalette(); }},
  });
}

TEST_F(SettingsCubitTest, OneAutosaveChoiceSetsThreeFields) {
  struct Case {
    std::optional<bool> autosave;
    bool delayed;
    bool autosaveAfter, buttonAfter, delayedAfter;
  };
  // The autosave choice decides the first two results: std::nullopt gives autosave with the save
  // button, true gives autosave alone, false gives neither. The delayed flag is stored as given in
  // each case, even when autosave is off.
  const std::vector<Case> cases = {
      {std::nullopt, true, true, true, true},    // delayed
      {true, false, true, false, false},         // automatic, after delayed
      {std::nullopt, false, true, true, false},  // with save button
      {false, false, false, false, false},       // off
      {false, true, false, false, true},         // off, delayed kept as given
  };
  for (const Case& c : cases) {
    finish(cubit->changeAutosave(c.autosave, c.delayed));
    const QuilletSettings after = reread();
    EXPECT_EQ(after.autosave(), c.autosaveAfter);
    EXPECT_EQ(after.showSaveButton(), c.buttonAfter);
    EXPECT_EQ(after.delayedAutosave(), c.delayedAfter);
  }
}

TEST_F(SettingsCubitTest, TheAutosaveDelayAndFileNameAreNormalised) {
  // The delay is held between 1 and 3600: 0 and -5 go up to 1, and 3601 comes down to 3600. The
  // largest 64-bit value shows that it is not cut to a narrower type before the limit is applied.
  for (const auto& [given, stored] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {0, 1}, {-5, 1}, {7, 7}, {3600, 3600}, {3601, 3600}, {std::numeric_limits<std::int64_t>::max(), 3600}}) {
    finish(cubit->changeAutosaveDelaySeconds(given));
    EXPECT_EQ(reread().autosaveDelaySeconds(), stored) << given;
  }
  // Blank text falls back to the default name. Otherwise just the outer whitespace goes, and the
  // space inside Note {time} stays.
  finish(cubit->changeDefaultFileName(QStringLiteral("   ")));
  EXPECT_EQ(reread().defaultFileName(), QStringLiteral("{date}"));
  finish(cubit->changeDefaultFileName(QStringLiteral("  Note {time} \t")));
  EXPECT_EQ(reread().defaultFileName(), QStringLiteral("Note {time}"));
}

TEST_F(SettingsCubitTest, RecentColoursKeepFiveNewestFirst) {
  struct Case {
    List<std::int64_t> before;
    std::int64_t color;
    List<std::int64_t> after;
  };
  // The colour is taken out of the list and put in front, then one entry is dropped from the end
  // if there are more than five. So 1 to 7 plus 3 becomes 3, 1, 2, 4, 5, 6, 7 and loses the 7; a
  // longer list is not cut straight to five. In 1, 2, 1 just one 1 moves, so the list stays the
  // same.
  const std::vector<Case> cases = {
      {colors({1, 2, 3}), 3, colors({3, 1, 2})},
      {colors({1, 2, 3, 4, 5}), 6, colors({6, 1, 2, 3, 4})},
      {colors({1, 2, 3, 4, 5, 6, 7}), 9, colors({9, 1, 2, 3, 4, 5, 6})},
      {colors({1, 2, 3, 4, 5, 6, 7}), 3, colors({3, 1, 2, 4, 5, 6})},
      {colors({1, 2, 1}), 1, colors({1, 2, 1})},
      {colors({}), 0xFF00FF00, colors({0xFF00FF00})},
  };
  for (const Case& c : cases) {
    // Seeding replaces the whole list, so no case depends on the colours left by the one before.
    given([&](const QuilletSettings& s) { return s.withRecentColors(c.before); });
    finish(cubit->addRecentColors(c.color));
    EXPECT_EQ(reread().recentColors(), c.after) << c.color;
  }
}

}  // namespace
}  // namespace quillet
