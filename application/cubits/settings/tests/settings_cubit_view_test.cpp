/*
 * Runs the view-related change operations of the settings cubit and checks what can be read back
 * afterwards. The first test is a table handed to the fixture's expectEachStored, so another view
 * setting needs one more row and no new test. The second works directly on the fixture's cubit,
 * store and emitted list. Its steps build on one another, because the second toggle starts from
 * the state and the stored record that the first one left.
 */
#include <application/cubits/settings/tests/settings_cubit_fixture.h>

namespace quillet {
namespace {

using test_support::SettingsCubitTest;

TEST_F(SettingsCubitTest, ViewOperationsStoreTheirValue) {
  // A row holds a label, the operation to run on the cubit and a predicate over the settings. Pick
  // a value that differs from the default, or the predicate would hold even if nothing were
  // stored. The "no rows" row shows a bound instead: rows do not go below 1, so a request for 0
  // reads back as 1.
  expectEachStored({
      {"position", [](auto& c) { return c.changeToolbarPosition(ToolbarPosition::left); },
       [](const auto& s) { return s.toolbarPosition() == ToolbarPosition::left; }},
      {"size", [](auto& c) { return c.changeToolbarSize(ToolbarSize::tiny); },
       [](const auto& s) { return s.toolbarSize() == ToolbarSize::tiny; }},
      {"rows", [](auto& c) { return c.changeToolbarRows(6); }, [](const auto& s) { return s.toolbarRows() == 6; }},
      {"no rows", [](auto& c) { return c.changeToolbarRows(0); }, [](const auto& s) { return s.toolbarRows() == 1; }},
      {"colour bar", [](auto& c) { return c.changeSimpleToolbarVisibility(SimpleToolbarVisibility::hide); },
       [](const auto& s) { return s.simpleToolbarVisibility() == SimpleToolbarVisibility::hide; }},
      {"options", [](auto& c) { return c.changeOptionsPanelPosition(OptionsPanelPosition::bottom); },
       [](const auto& s) { return s.optionsPanelPosition() == OptionsPanelPosition::bottom; }},
      {"property", [](auto& c) { return c.changePropertyPosition(ZoomPosition::bottomLeft); },
       [](const auto& s) { return s.propertyPosition() == ZoomPosition::bottomLeft; }},
      {"rail", [](auto& c) { return c.changeNavigationRail(false); },
       [](const auto& s) { return !s.navigationRail(); }},
      {"navigator", [](auto& c) { return c.changeNavigatorPosition(NavigatorPosition::right); },
       [](const auto& s) { return s.navigatorPosition() == NavigatorPosition::right; }},
      {"previews", [](auto& c) { return c.changeShowNavigatorPreviews(false); },
       [](const auto& s) { return !s.showNavigatorPreviews(); }},
      {"camera", [](auto& c) { return c.changeCameraControlsVisibility(CameraControlsVisibility::hidden); },
       [](const auto& s) { return s.cameraControlsVisibility() == CameraControlsVisibility::hidden; }},
      {"zoom", [](auto& c) { return c.changeZoomPosition(ZoomPosition::topLeft); },
       [](const auto& s) { return s.zoomPosition() == ZoomPosition::topLeft; }},
      {"panel", [](auto& c) { return c.changeZoomPanelControls(ZoomPanelControls::none_); },
       [](const auto& s) { return s.zoomPanelControls() == ZoomPanelControls::none_; }},
      {"rotation", [](auto& c) { return c.changeRotationDisplay(RotationDisplay::hidden); },
       [](const auto& s) { return s.rotationDisplay() == RotationDisplay::hidden; }},
      {"thumbnails", [](auto& c) { return c.changeShowThumbnails(false); },
       [](const auto& s) { return !s.showThumbnails(); }},
      {"extension", [](auto& c) { return c.changeHideExtension(false); },
       [](const auto& s) { return !s.hideExtension(); }},
      {"sort", [](auto& c) { return c.changeSortBy(SortBy::created); },
       [](const auto& s) { return s.sortBy() == SortBy::created; }},
      {"order", [](auto& c) { return c.changeSortOrder(SortOrder::ascending); },
       [](const auto& s) { return s.sortOrder() == SortOrder::ascending; }},
      {"grid", [](auto& c) { return c.changeGridView(true); }, [](const auto& s) { return s.gridView(); }},
  });
}

TEST_F(SettingsCubitTest, TogglingTheGridTwiceRestoresItWithTwoSaves) {
  finish(cubit->toggleGridView());
  EXPECT_TRUE(reread().gridView());
  // With this key gone, its return after the next toggle shows that a save writes other fields
  // too, not just the one that was toggled.
  dropKey("theme_mode");
  finish(cubit->toggleGridView());
  EXPECT_FALSE(reread().gridView());
  EXPECT_TRUE(store->containsKey(QStringLiteral("theme_mode")));
  // One state per toggle: a toggle that emitted twice, or not at all, would change this count.
  EXPECT_EQ(emitted.size(), 2u);
}

}  // namespace
}  // namespace quillet
