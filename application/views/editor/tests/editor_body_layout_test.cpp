// Where the editor body puts its parts for the sizes, settings and states
// at the edges of its rules.

#include <application/views/editor/editor_body_layout.h>

#include <gtest/gtest.h>

#include <functional>

namespace quillet {
namespace {

using Place = EditorToolbarPlace;
using Side = EditorSidePanelPlace;

// Checks editorBodyLayout as a plain function: inputs go in, a layout value comes out, and no
// widget or window is created here. The tests start from these inputs, a wide body without the
// rail, and then change what their case is about. The first test walks a table of body sizes,
// settings and states; the later ones reuse a single input object and change it step by step, so
// the order of their statements matters.
EditorBodyInputs base() {
  EditorBodyInputs in;
  in.available = {1300, 800};
  in.viewWidth = 1300;
  in.navigationRail = false;
  return in;
}

TEST(EditorBodyLayoutTest, PlacesTheToolBarTheZoomRowAndTheSidePanel) {
  // One row: given edits a fresh base(), and the four fields after it are the layout expected from
  // that. Both flags false at once means the zoom row has no place at all, as in the last row.
  struct Case {
    const char* name;
    std::function<void(EditorBodyInputs&)> given;
    Place toolbar;
    Side sidePanel;
    bool combined;
    bool zoomInCorner;
  };
  // Two rows capture this by reference, so it has to live until the loop below has called them.
  const auto left = [](EditorBodyInputs& in) { in.toolbarPosition = ToolbarPosition::left; };
  const std::vector<Case> cases{
      {"599 wide is compact: the bar goes to the bottom",
       [&](EditorBodyInputs& in) {
         left(in);
         // Pairs with the next row: 599 overrides the configured left edge, 600 does not, so the
         // compact width ends just below 600.
         in.available = {599, 800};
       },
       Place::bottom, Side::none, false, true},
      {"600 wide keeps the configured edge",
       [&](EditorBodyInputs& in) {
         left(in);
         in.available = {600, 800};
       },
       Place::left, Side::none, false, true},
      {"right in a compact body is one bar, at the bottom",
       [](EditorBodyInputs& in) {
         in.toolbarPosition = ToolbarPosition::right;
         in.available = {500, 800};
       },
       Place::bottom, Side::none, false, true},
      {"one inline row sits in the app bar", [](EditorBodyInputs&) {}, Place::appBar, Side::none, false, true},
      {"two inline rows go to the top", [](EditorBodyInputs& in) { in.toolbarRows = 2; }, Place::top, Side::none, false,
       true},
      {"inline in full screen goes to the top (no app bar)", [](EditorBodyInputs& in) { in.windowFullScreen = true; },
       Place::top, Side::none, false, true},
      {"inline in the embedding's full screen too", [](EditorBodyInputs& in) { in.embeddedFullScreen = true; },
       Place::top, Side::none, false, true},
      {"top with the zoom top left: one combined bar",
       [](EditorBodyInputs& in) {
         // Combining needs the zoom on the same edge as the bar. The combined bar then holds the
         // zoom row, so zoomInCorner turns false with it.
         in.toolbarPosition = ToolbarPosition::top;
         in.zoomPosition = ZoomPosition::topLeft;
       },
       Place::top, Side::none, true, false},
      {"top with the zoom bottom right: the zoom keeps its corner",
       [](EditorBodyInputs& in) { in.toolbarPosition = ToolbarPosition::top; }, Place::top, Side::none, false, true},
      {"bottom with the zoom bottom left: combined",
       [](EditorBodyInputs& in) {
         in.toolbarPosition = ToolbarPosition::bottom;
         in.zoomPosition = ZoomPosition::bottomLeft;
       },
       Place::bottom, Side::none, true, false},
      {"bottom and bottom right, but compact: not combined",
       [](EditorBodyInputs& in) {
         // The zoom position stays at its default here, and the width of 500 is under the compact
         // limit, where the bar and the zoom row stay apart.
         in.toolbarPosition = ToolbarPosition::bottom;
         in.available = {500, 800};
       },
       Place::bottom, Side::none, false, true},
      {"inline at the top in full screen never combines",
       [](EditorBodyInputs& in) {
         // The bar ends up at the top because of full screen, not because the setting says top.
         // Combining follows the setting, so a zoom at the top right still keeps its corner.
         in.windowFullScreen = true;
         in.zoomPosition = ZoomPosition::topRight;
       },
       Place::top, Side::none, false, true},
      {"the rail keeps the panel in 1200 by 800 with the navigator off",
       [](EditorBodyInputs& in) {
         // navigatorEnabled is left alone: outside full screen the rail by itself is enough to
         // show the panel.
         in.navigationRail = true;
         in.available = {1200, 800};
       },
       Place::appBar, Side::left, false, true},
      {"an embedding counts as the rail", [](EditorBodyInputs& in) { in.embedded = true; }, Place::appBar, Side::left,
       false, true},
      {"in full screen the rail's panel follows the navigator",
       [](EditorBodyInputs& in) {
         in.navigationRail = true;
         in.windowFullScreen = true;
       },
       Place::top, Side::none, false, true},
      {"in full screen with the navigator on",
       [](EditorBodyInputs& in) {
         // Differs from the row before by navigatorEnabled alone, which decides about the panel
         // once the window is in full screen.
         in.navigationRail = true;
         in.windowFullScreen = true;
         in.navigatorEnabled = true;
       },
       Place::top, Side::left, false, true},
      {"without the rail the panel follows the navigator, on the right",
       [](EditorBodyInputs& in) {
         in.navigatorEnabled = true;
         in.navigatorPosition = NavigatorPosition::right;
       },
       Place::appBar, Side::right, false, true},
      {"1200 by 380 with a keyboard of 30 has room for the panel",
       [](EditorBodyInputs& in) {
         in.navigationRail = true;
         in.available = {1200, 380};
         // The keyboard's height is added back before the height is tested: 380 + 30 = 410, which
         // reaches the 400 the panel needs. Without it, as in the next row, 380 falls short. This
         // way an opening keyboard doesn't close the panel.
         in.bottomInset = 30;
       },
       Place::appBar, Side::left, false, true},
      {"1200 by 380 without the keyboard has none",
       [](EditorBodyInputs& in) {
         in.navigationRail = true;
         in.available = {1200, 380};
       },
       Place::appBar, Side::none, false, true},
      {"1199 wide has no room for the panel",
       [](EditorBodyInputs& in) {
         in.navigatorEnabled = true;
         // One less than the 1200 the panel needs, so an enabled navigator still gets no panel.
         in.available = {1199, 800};
       },
       Place::appBar, Side::none, false, true},
      {"presenting hides the panel",
       [](EditorBodyInputs& in) {
         in.navigationRail = true;
         in.navigatorEnabled = true;
         // Not being loaded takes away the panel but leaves the tool bar in place; presenting in
         // full screen, tested further down, hides both.
         in.loaded = false;
       },
       Place::appBar, Side::none, false, true},
      {"hidden for the keyboard: no bar, no panel",
       [](EditorBodyInputs& in) {
         in.navigationRail = true;
         // Top with the zoom top left would give a combined bar, so this shows that hiding wins
         // over combining.
         in.toolbarPosition = ToolbarPosition::top;
         in.zoomPosition = ZoomPosition::topLeft;
         in.hideUi = HideState::keyboard;
       },
       Place::hidden, Side::none, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row, so no row sees the changes of an earlier one.
    EditorBodyInputs in = base();
    c.given(in);
    const EditorBodyLayout layout = editorBodyLayout(in);
    EXPECT_EQ(layout.toolbar, c.toolbar);
    EXPECT_EQ(layout.sidePanel, c.sidePanel);
    EXPECT_EQ(layout.combinedBar, c.combined);
    EXPECT_EQ(layout.zoomRowInCorner, c.zoomInCorner);
  }
}

TEST(EditorBodyLayoutTest, TheToolBarKeepsTheAxisOfItsPositionAndCompactStaysHorizontalInTheBar) {
  EditorBodyInputs in = base();
  in.toolbarPosition = ToolbarPosition::right;
  EXPECT_EQ(editorBodyLayout(in).toolbarAxis, Qt::Vertical);
  in.available = {400, 800};
  // The bar itself runs horizontally when compact; it is made with the position's axis.
  EXPECT_TRUE(editorBodyLayout(in).compact);
  EXPECT_EQ(editorBodyLayout(in).toolbarAxis, Qt::Vertical);
  // The body is still 400 wide here, so the axis turns horizontal through the new position and not
  // through the width.
  in.toolbarPosition = ToolbarPosition::bottom;
  EXPECT_EQ(editorBodyLayout(in).toolbarAxis, Qt::Horizontal);
}

TEST(EditorBodyLayoutTest, HiddenForTouchLeavesOnlyTheExitButton) {
  EditorBodyInputs in = base();
  in.navigationRail = true;
  // Without a selection the card's absence below would prove nothing; the same inputs show the
  // card once the UI is visible again.
  in.selection = true;
  in.hideUi = HideState::touch;
  const EditorBodyLayout touch = editorBodyLayout(in);
  EXPECT_EQ(touch.toolbar, Place::hidden);
  EXPECT_EQ(touch.optionBar, EditorOptionBarPlace::none);
  EXPECT_EQ(touch.sidePanel, Side::none);
  EXPECT_FALSE(touch.propertyCard);
  EXPECT_TRUE(touch.exitButton);

  // Hiding by keyboard offers no exit button, unlike hiding by touch.
  in.hideUi = HideState::keyboard;
  EXPECT_FALSE(editorBodyLayout(in).exitButton);
  in.hideUi = HideState::visible;
  const EditorBodyLayout visible = editorBodyLayout(in);
  EXPECT_FALSE(visible.exitButton);
  EXPECT_TRUE(visible.propertyCard);
  EXPECT_EQ(visible.optionBar, EditorOptionBarPlace::top);
  in.optionsPanelPosition = OptionsPanelPosition::bottom;
  EXPECT_EQ(editorBodyLayout(in).optionBar, EditorOptionBarPlace::bottom);
}

TEST(EditorBodyLayoutTest, AShowInFullScreenLeavesTheCanvasAlone) {
  EditorBodyInputs in = base();
  in.navigationRail = true;
  in.navigatorEnabled = true;
  in.selection = true;
  in.windowFullScreen = true;
  in.loaded = false;
  in.presenting = true;
  // Touch is included because it would otherwise bring up the exit button, which a show must not
  // have.
  for (const HideState hide : {HideState::visible, HideState::touch}) {
    in.hideUi = hide;
    const EditorBodyLayout show = editorBodyLayout(in);
    EXPECT_EQ(show.toolbar, Place::hidden);
    EXPECT_EQ(show.optionBar, EditorOptionBarPlace::none);
    EXPECT_EQ(show.sidePanel, Side::none);
    EXPECT_FALSE(show.propertyCard || show.exitButton || show.zoomView || show.combinedBar);
  }
}

TEST(EditorBodyLayoutTest, FloatingFollowsTheWindowsWidthNotTheBodys) {
  struct Case {
    bool flag;
    double view;
    double body;
    bool floating;
  };
  // The first row has a body of 700 in a window of 1200, as when side panels take up width, and
  // still floats. The second misses the limit by one, and the third is wide enough but lacks the
  // flag.
  const std::vector<Case> cases{
      {true, 1200, 700, true},
      {true, 1199, 1199, false},
      {false, 1600, 1600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    EditorBodyInputs in = base();
    in.floatingEditor = c.flag;
    in.viewWidth = c.view;
    in.available = {c.body, 800};
    EXPECT_EQ(editorBodyLayout(in).floating, c.floating);
  }
}

TEST(EditorBodyLayoutTest, OnlyAnUnpinnedSelectionTakesThePointer) {
  EditorBodyInputs in = base();
  EXPECT_FALSE(editorBodyLayout(in).swallowPointers);
  in.selection = true;
  EXPECT_TRUE(editorBodyLayout(in).swallowPointers);
  // Pinning keeps the selection but lets pointers through again, so the canvas stays usable while
  // something is selected.
  in.pinned = true;
  EXPECT_FALSE(editorBodyLayout(in).swallowPointers);
}

}  // namespace
}  // namespace quillet
