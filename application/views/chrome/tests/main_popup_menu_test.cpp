/*
 * Drives the editor's main popup menu against a recording host and checks which entries it offers,
 * what they trigger and how they look. A test sets fields of the host's state, looks an entry up
 * by name, triggers it and then reads the intents and calls the host has noted. Each lookup
 * populates the menu again, so a state change takes effect with the next lookup. Entries that
 * leave the editor go through a guard whose continuation the test runs by hand. Further tests
 * paint the menu to compare label colours, and check the size limits of its frame as plain
 * numbers.
 */
#include <application/views/chrome/main_popup_menu.h>
#include <application/views/chrome/tests/chrome_test_support.h>

#include <material_vireo/look/material_style.h>
#include <material_vireo/look/vireo_theme.h>

#include <QImage>
#include <QMenu>

#include <gtest/gtest.h>

#include <cmath>

namespace quillet::test_support {
namespace {

// The page around the menu. The leave guard holds its continuation until the
// test lets the user leave (the save finished, or "Discard" chosen).
class RecordingMenuHost : public MainMenuHost {
 public:
  MainMenuState menuState() const override { return state; }
  // Reports every intent as handled, and keeps the arguments so that entries sharing one intent
  // can be told apart.
  bool invokeIntent(const QString& type, const QVariantMap& arguments) override {
    intents.push_back({type, arguments});
    return true;
  }
  // Holds one continuation at a time; a second guarded entry replaces the first. Nothing runs
  // until the test calls it.
  void guardLeave(std::function<void()> proceed) override { pendingLeave = std::move(proceed); }
  void leaveEditor() override { calls << "leave"; }
  void openFile(const AssetLocation& location) override { calls << "open " + location.path(); }
  void exportXopp() override { calls << "xopp"; }
  void openSettings() override { calls << "settings"; }
  void toggleFullScreen() override { calls << "fullScreen"; }
  void enterTouchHideUI() override { calls << "hideUI"; }
  void showCollaboration() override { calls << "collaboration"; }
  void openNavigatorDialog(NavigatorPage page) override { calls << "dialog " + navigatorPageName(page); }
  void openFromEmbedding() override { calls << "open"; }
  void exitEmbedding() override { calls << "exit"; }

  // Tests write to this directly. The menu asks for it through menuState, so there is nothing to
  // notify.
  MainMenuState state;
  std::vector<std::pair<QString, QVariantMap>> intents;
  std::function<void()> pendingLeave;
  QStringList calls;
};

class MainPopupMenuTest : public ::testing::Test {
 protected:
  // Every entry by name, submenus included.
  QAction* find(const QString& name) {
    // Populating first is what makes the entries match the present host state. Look an entry up
    // again after changing the state instead of keeping the old pointer.
    menu.populate();
    for (QAction* action : menu.menu()->findChildren<QAction*>())
      if (action->objectName() == name) return action;
    // Null means the menu does not offer the entry; the tests on hidden entries rely on this.
    return nullptr;
  }
  QMenu* submenu(const QString& name) {
    QAction* action = find(name);
    return action ? action->menu() : nullptr;
  }

  ChromeApp app;
  RecordingMenuHost host;
  EditorViewCubit view;
  // Works on the host and the view state declared above it, so it must stay the last member: it is
  // then built after them and destroyed before them.
  MainPopupMenu menu{host, view, false};
};

TEST_F(MainPopupMenuTest, EntriesReachTheirIntents) {
  struct Case {
    const char* entry;
    const char* intent;
    QVariantMap arguments;
  };
  const Case cases[] = {
      {"background", "BackgroundIntent", {}},
      {"packagedFile", "ExportIntent", {{"isTextBased", false}}},
      {"rawFile", "ExportIntent", {{"isTextBased", true}}},
      {"svg", "SvgExportIntent", {}},
      {"image", "ImageExportIntent", {}},
      {"pdf", "PdfExportIntent", {}},
      {"packs", "PacksIntent", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // Cleared for each case so that exactly one intent per click can be demanded.
    host.intents.clear();
    QAction* action = find(c.entry);
    ASSERT_NE(action, nullptr);
    action->trigger();
    ASSERT_EQ(host.intents.size(), 1u);
    EXPECT_EQ(host.intents[0].first, c.intent);
    EXPECT_EQ(host.intents[0].second, c.arguments);
  }
  // Qt menus show what follows a tab in the text as the shortcut, in a column of its own.
  EXPECT_TRUE(find("background")->text().endsWith("\tCtrl+B"));
  for (const char* name : {"xopp", "settings", "hideUI", "fullScreen"}) find(name)->trigger();
  // The calls were not cleared after the loop, so this also shows that none of the intent entries
  // above reached the host by a direct call.
  EXPECT_EQ(host.calls, (QStringList{"xopp", "settings", "hideUI", "fullScreen"}));
}

TEST_F(MainPopupMenuTest, LeavingTheEditorWaitsForTheLeaveGuard) {
  host.state.history = {AssetLocation::local("/notes/a.qlet"), AssetLocation::local("/notes/b.qlet")};
  struct Case {
    // A function and not a name, because a recent file has to be reached through its submenu. The
    // lookup then happens when the case runs.
    std::function<void()> choose;
    QString expectedCall;
    QString expectedIntent;
  };
  const Case cases[] = {
      {[&] { find("home")->trigger(); }, "leave", {}},
      {[&] { find("newContent")->trigger(); }, {}, "NewIntent"},
      {[&] { find("templates")->trigger(); }, {}, "NewIntent"},
      {[&] { submenu("recentFiles")->actions().at(1)->trigger(); }, "open /notes/b.qlet", {}},
  };
  for (const Case& c : cases) {
    host.calls.clear();
    host.intents.clear();
    // Without this reset, the continuation left by the previous case would satisfy the check below
    // even if the entry skipped the guard.
    host.pendingLeave = nullptr;
    c.choose();
    // Nothing replaces the editor while the guard saves or asks.
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_TRUE(host.intents.empty());
    // Must stop the test on failure, since calling an empty std::function throws.
    ASSERT_TRUE(host.pendingLeave);
    host.pendingLeave();
    // An empty expectation means that kind of record is not compared for the case.
    if (!c.expectedCall.isEmpty()) {
      EXPECT_EQ(host.calls, QStringList{c.expectedCall});
    }
    if (!c.expectedIntent.isEmpty()) {
      ASSERT_EQ(host.intents.size(), 1u);
      EXPECT_EQ(host.intents[0].first, c.expectedIntent);
    }
  }
  ASSERT_EQ(submenu("recentFiles")->actions().size(), 2);
  EXPECT_EQ(submenu("recentFiles")->actions().at(0)->text(), AssetLocation::local("/notes/a.qlet").identifier());
  host.state.history = {};
  // With no history the submenu is still there, only without entries; a missing submenu would be a
  // null pointer here.
  EXPECT_TRUE(submenu("recentFiles")->actions().isEmpty());
}

TEST_F(MainPopupMenuTest, AnEmbeddedEditorShowsOnlyWhatItsHostAllows) {
  host.state.embedded = true;
  host.state.canToggleFullScreen = false;
  // Collaboration is switched on, yet its entry must stay hidden: being embedded outweighs this
  // flag.
  host.state.collaborationEnabled = true;
  for (const char* name : {"home", "newContent", "templates", "recentFiles", "settings", "hideUI", "collaboration",
                           "fullScreen", "navigator-files", "open"})
    EXPECT_EQ(find(name), nullptr) << name;
  // Embedding hides the files page of the navigator but not the layers page.
  ASSERT_NE(find("navigator-layers"), nullptr);
  find("exit")->trigger();
  host.state.canOpen = true;
  find("open")->trigger();
  EXPECT_EQ(host.calls, (QStringList{"exit", "open"}));

  host.state.embedded = false;
  EXPECT_NE(find("collaboration"), nullptr);
  // The full screen flag is still false from the embedded part above, so it only hides the entry
  // while the editor is embedded.
  EXPECT_NE(find("fullScreen"), nullptr);
  EXPECT_EQ(find("exit"), nullptr);
}

TEST_F(MainPopupMenuTest, NavigatorEntriesFollowThePlacementRule) {
  host.state.navigatorEntries = false;
  EXPECT_EQ(find("navigator-layers"), nullptr);

  host.state.navigatorEntries = true;
  host.state.entryOpensSidePanel = false;
  find("navigator-pages")->trigger();
  EXPECT_EQ(host.calls, QStringList{"dialog pages"});
  EXPECT_FALSE(view.state().navigatorEnabled);
  // The chosen page is noted in the view state even when a dialog shows it; only the panel stays
  // closed.
  EXPECT_EQ(view.state().navigatorPage, NavigatorPage::pages);

  host.calls.clear();
  host.state.entryOpensSidePanel = true;
  find("navigator-layers")->trigger();
  // With a side panel the entry changes the view state alone, and the host is not asked for a
  // dialog.
  EXPECT_TRUE(host.calls.isEmpty());
  EXPECT_TRUE(view.state().navigatorEnabled);
  EXPECT_EQ(view.state().navigatorPage, NavigatorPage::layers);
}

QImage iconImage(const QAction* action) { return action->icon().pixmap(24).toImage(); }

// Straight-line distance in RGB with channels from 0 to 1, so black to white is about 1.73. Alpha
// is ignored.
double distance(QColor a, QColor b) {
  return std::hypot(a.redF() - b.redF(), a.greenF() - b.greenF(), a.blueF() - b.blueF());
}

// The colour the label of an entry is drawn in: the pixel farthest from the
// menu's background, where the letters' strokes are solid. The icon is taken
// away first so that only the label is left to find.
QColor labelColor(QMenu& menu, QAction* action) {
  action->setIcon({});
  // The menu is never popped up here, so it gets its size by hand before being painted into an
  // image.
  menu.resize(menu.sizeHint());
  const QImage image = menu.grab().toImage();
  // The menu may be held narrower than its entries' own width.
  const QRect entry = menu.actionGeometry(action) & image.rect();
  // Samples two pixels in from the right edge at half height, taken to be clear of the label's
  // letters.
  const QColor background = image.pixelColor(entry.right() - 2, entry.center().y());
  // Starting from the background gives distance 0, so the first differing pixel replaces it. An
  // entry with nothing drawn returns the background itself.
  QColor strongest = background;
  for (int x = entry.left(); x <= entry.right(); ++x)
    for (int y = entry.top(); y <= entry.bottom(); ++y)
      if (distance(image.pixelColor(x, y), background) > distance(strongest, background))
        strongest = image.pixelColor(x, y);
  return strongest;
}

TEST_F(MainPopupMenuTest, EveryEntryButTheRecentFilesHasAnIcon) {
  host.state.history = {AssetLocation::local("/notes/a.qlet")};
  host.state.collaborationEnabled = true;
  for (const bool embedded : {false, true}) {
    host.state.embedded = embedded;
    // The open entry appears in an embedded editor only when this is set, so the second round
    // covers its icon too.
    host.state.canOpen = embedded;
    menu.populate();
    // Null in the embedded round, where the entry is not offered. It is fetched before the loop
    // because the lookup populates the menu again.
    QMenu* recent = submenu("recentFiles");
    for (QAction* action : menu.menu()->findChildren<QAction*>()) {
      // Recent files are recognised by their parent, the submenu; the entry that opens the submenu
      // still needs an icon.
      if (action->isSeparator() || action->text().isEmpty() || (recent && action->parent() == recent)) continue;
      EXPECT_FALSE(action->icon().isNull()) << action->objectName().toStdString();
    }
    if (recent) {
      EXPECT_TRUE(recent->actions().at(0)->icon().isNull());
    }
  }
}

TEST_F(MainPopupMenuTest, FullScreenAndCollaborationIconsFollowTheirState) {
  host.state.collaborationEnabled = true;
  // Images are copies of the pixels, so they remain valid when the menu is populated again for the
  // second state.
  const QImage entering = iconImage(find("fullScreen"));
  const QImage unconnected = iconImage(find("collaboration"));
  host.state.fullScreen = true;
  host.state.collaborationConnected = true;
  EXPECT_NE(iconImage(find("fullScreen")), entering);
  EXPECT_NE(iconImage(find("collaboration")), unconnected);
}

// The menu in the kit's look, as the program shows it.
class StyledMainPopupMenuTest : public MainPopupMenuTest {
 protected:
  StyledMainPopupMenuTest() { menu.menu()->setStyle(&style); }
  // A widget does not own the style set on it. The style member is destroyed before the base
  // class's menu, so the menu has to let go of it here.
  ~StyledMainPopupMenuTest() override { menu.menu()->setStyle(nullptr); }
  MaterialStyle style;
};

TEST_F(StyledMainPopupMenuTest, TheConnectedCollaborationLabelIsInThePrimaryColour) {
  const ColorScheme& scheme = VireoTheme::of(menu.menu()).scheme;
  host.state.collaborationEnabled = true;
  // Short enough for one column on the offscreen screen, every entry in view.
  host.state.window = {800, 1200};
  host.state.navigatorEntries = false;
  for (const bool connected : {false, true}) {
    SCOPED_TRACE(connected);
    host.state.collaborationConnected = connected;
    const QColor label = labelColor(*menu.menu(), find("collaboration"));
    const QColor expected = connected ? scheme.primary : scheme.onSurface;
    const QColor other = connected ? scheme.onSurface : scheme.primary;
    // Text edges are blended with the background, so the sampled pixel need not equal the scheme's
    // colour. Being nearer to the expected colour than to the other one is enough.
    EXPECT_LT(distance(label, expected), distance(label, other)) << label.name().toStdString();
  }
}

TEST(MainMenuFrame, LimitsFollowTheWindowAndTheInset) {
  struct Case {
    QSize window;
    double inset;
    int maxWidth;
    int maxHeight;
  };
  // A window 250 wide leaves 218, which is 32 less, and one 600 high leaves 530, which is 70 less.
  // The same margins would leave 88 by 80 of the 120 by 150 window, but the limits stay at 100 by
  // 100.
  for (const Case& c :
       {Case{{1000, 800}, 20, 300, 700}, Case{{120, 150}, 0, 100, 100}, Case{{250, 600}, 0, 218, 530}}) {
    const MainMenuFrame frame = mainMenuFrame(c.window, c.inset, false);
    EXPECT_EQ(frame.maxWidth, c.maxWidth);
    EXPECT_EQ(frame.maxHeight, c.maxHeight);
  }
  // Same window and inset as below, so the last argument alone takes the radius from 16 to 20.
  EXPECT_EQ(mainMenuFrame({800, 600}, 0, true).radius, 20);
  EXPECT_EQ(mainMenuFrame({800, 600}, 0, true).offsetY, 8);
  EXPECT_EQ(mainMenuFrame({800, 600}, 0, false).radius, 16);
}

}  // namespace
}  // namespace quillet::test_support
