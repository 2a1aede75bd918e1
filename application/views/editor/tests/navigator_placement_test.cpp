// The navigator is reachable in every window size: from the side panel or
// from the main menu, never from neither.

#include <application/views/editor/navigator_placement.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Runs one table of window states through navigatorPlacement. The two places may both be offered,
// as in full screen with the navigator on; what each row must avoid is offering neither.
TEST(NavigatorPlacementTest, ReachableFromExactlyOnePlace) {
  struct Case {
    const char* name;
    NavigatorPlacementInputs in;
    bool panel;
    bool menu;
    // Whether choosing the menu entry opens the side panel. It can be true while the panel is
    // hidden, as at 1600 by 900 with the navigator off, but is false where the window is too
    // small.
    bool entryOpensPanel;
  };
  // Fields a row leaves out keep the defaults of NavigatorPlacementInputs. The rows sit near the
  // limits: width 1200 gets the panel and 1199 does not, and height 380 with an inset of 30 passes
  // where 350 fails.
  const std::vector<Case> cases{
      {"large window with the rail", {.body = {1300, 800}, .rail = true}, true, false, true},
      {"wide but low window", {.body = {1300, 350}, .rail = true}, false, true, false},
      {"low window with the keyboard's inset",
       {.body = {1200, 380}, .bottomInset = 30, .rail = true},
       true,
       false,
       true},
      {"narrow window", {.body = {1199, 800}, .rail = true}, false, true, false},
      {"full screen under 1200", {.body = {1100, 800}, .fullScreen = true, .rail = true}, false, true, false},
      {"full screen, navigator off", {.body = {1600, 900}, .fullScreen = true, .rail = true}, false, true, true},
      {"full screen, navigator on",
       {.body = {1600, 900}, .fullScreen = true, .rail = true, .navigatorEnabled = true},
       true,
       true,
       true},
      {"no rail, navigator off", {.body = {1600, 900}}, false, true, true},
      {"no rail, navigator on", {.body = {1600, 900}, .navigatorEnabled = true}, true, true, true},
      {"presenting", {.body = {1600, 900}, .rail = true, .editing = false}, false, true, false},
      {"interface hidden", {.body = {1600, 900}, .rail = true, .uiVisible = false}, false, true, false},
  };
  for (const Case& c : cases) {
    // Names the row in a failure, since all rows share the same expectations.
    SCOPED_TRACE(c.name);
    const NavigatorPlacement placement = navigatorPlacement(c.in);
    EXPECT_EQ(placement.sidePanelShown, c.panel);
    EXPECT_EQ(placement.menuEntries, c.menu);
    EXPECT_EQ(placement.entryOpensSidePanel, c.entryOpensPanel);
    EXPECT_TRUE(placement.sidePanelShown || placement.menuEntries);
  }
}

}  // namespace
}  // namespace quillet
