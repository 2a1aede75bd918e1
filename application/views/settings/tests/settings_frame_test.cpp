/*
 * Drives the settings tree, its search, the details pages and the settings dialog over a real
 * settings cubit, and checks where each action leads. The fixture hands one environment, with the
 * cubit and a recording router, to the pages and the dialog. Opening a page ends either in the
 * dialog's own navigator or in that router, so the tests tell the two apart by the navigator's
 * depth and the recorded locations. A change made through a switch or the reset needs the
 * scheduler to run its due work before the saved settings are read back.
 */
#include <application/cubits/settings/tests/settings_cubit_fixture.h>
#include <application/i18n/app_localizations.h>
#include <application/shell/tests/widget_application.h>
#include <application/views/navigation/page_navigator.h>
#include <application/views/navigation/route_table.h>
#include <application/views/settings/pages/settings_pages.h>
#include <application/views/settings/settings_environment.h>
#include <application/views/settings/settings_page.h>
#include <application/views/settings/settings_tree.h>
#include <material_vireo/settings/settings_vireo_dialog.h>
#include <material_vireo/settings/settings_vireo_view.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace quillet {
namespace {

// The router of the window: remembers where it was sent.
class RecordingRouter final : public PageNavigator {
 public:
  bool canPop() const override { return false; }
  void pop() override {}
  // Recorded just like a push, so the tests see where the router was sent but not by which of the
  // two calls.
  void go(const QString& location, std::any extra) override { push(location, std::move(extra)); }
  void push(const QString& location, std::any extra) override {
    locations.push_back(location);
    // The pointer form of any_cast gives null instead of throwing when the extra is empty or holds
    // another type. An entry is added in either case, so extras and locations always match by
    // index.
    const auto* text = std::any_cast<QString>(&extra);
    extras.push_back(text ? std::optional<QString>(*text) : std::nullopt);
  }
  std::vector<QString> locations;
  std::vector<std::optional<QString>> extras;
};

// Starts with a window 500 wide, which gives the narrow layout, and leaves it hidden. Tests that
// need focus or a real layout call show() themselves.
class SettingsFrameTest : public test_support::SettingsCubitTest {
 protected:
  SettingsFrameTest() {
    environment.settings = cubit.get();
    environment.router = &router;
    provideSettingsEnvironment(window, &environment);
    window.resize(500, 700);
  }
  ~SettingsFrameTest() override {
    // The dialog is a top-level widget that the fixture keeps no pointer to, so one left open by a
    // stopped test is found by its type and removed before the members go.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<SettingsVireoDialog*>(w)) delete w;
    }
  }

  void show() {
    window.show();
    QApplication::setActiveWindow(&window);
    // Qt gives keyboard focus only to widgets of the active window, so the focus checks would fail
    // without this wait. The assertion ends this helper, not the test that called it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  SettingsVireoSettingTile* flagRow(SettingsVireoGeneratedPageBase& page, int position) {
    // The position is part of the id: 3 gives "experiments.flags.setting3".
    return page.rowFor(QStringLiteral("experiments.flags.setting") + QString::number(position));
  }
  // Null means either that there is no such row or that its tile is not a switch.
  SettingsVireoBoolTile* flagSwitch(SettingsVireoGeneratedPageBase& page, int position) {
    SettingsVireoSettingTile* row = flagRow(page, position);
    return row ? qobject_cast<SettingsVireoBoolTile*>(row->tile()) : nullptr;
  }

  // Comes before the window because Qt needs the application object before the first widget and
  // until the last one is gone.
  test_support::WidgetApplication app;
  QWidget window;
  RecordingRouter router;
  SettingsEnvironment environment;
};

// Copies the keys of the page tree, depth by depth and in the tree's own order, into the plain
// form the route keys use. It appends to `out`, so the caller passes an empty list.
void collectSettingsKeys(const SettingsVireoOrderedMap<std::shared_ptr<SettingsPageNode>>& pages,
                         std::vector<SettingsTreePage>& out) {
  for (const auto& entry : pages) {
    SettingsTreePage page{entry.first, {}};
    collectSettingsKeys(entry.second->subPages, page.children);
    out.push_back(std::move(page));
  }
}

// Order counts: the same keys in another order are not equal. The size check comes first and keeps
// b[i] within range.
bool sameSettingsKeys(const std::vector<SettingsTreePage>& a, const std::vector<SettingsTreePage>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].key != b[i].key || !sameSettingsKeys(a[i].children, b[i].children)) return false;
  }
  return true;
}

// The route keys are a list apart from the page tree, so a page added to only one of them, or
// placed elsewhere, makes the comparison fail.
TEST_F(SettingsFrameTest, TheRoutesAreThoseOfTheTreeAndEveryPageResolves) {
  std::vector<SettingsTreePage> keys;
  collectSettingsKeys(settingsTree().pages, keys);
  EXPECT_TRUE(sameSettingsKeys(keys, settingsRouteKeys()));
  QStringList top;
  for (const auto& entry : settingsTree().pages) top << entry.first;
  EXPECT_EQ(top, (QStringList{"general", "data", "behaviors", "inputs", "personalization", "view", "connections",
                              "experiments", "logs"}));
  for (const SettingsRoute& route : buildSettingsRoutes(settingsRouteKeys())) {
    // Routes marked as connection are left out of the lookup by page id.
    if (route.connection) continue;
    EXPECT_NE(settingsTree().pageById(route.id), nullptr) << route.id.toStdString();
    EXPECT_EQ(settingsRouteOf(route.id), QLatin1Char('/') + route.path);
  }
  // By its own key too, depth first.
  EXPECT_EQ(findSettingsPage(QStringLiteral("persistence")), persistenceSettingsPage());
  EXPECT_EQ(findSettingsPage(QStringLiteral("behaviors.persistence")), persistenceSettingsPage());
  // An empty id and an unknown one both give null, and neither falls back to some first page.
  EXPECT_EQ(findSettingsPage(QString()), nullptr);
  EXPECT_EQ(findSettingsPage(QStringLiteral("nothing")), nullptr);
}

TEST_F(SettingsFrameTest, SearchingFindsTheFlagAndItsPageByTheirScores) {
  struct Case {
    const char* query;
    std::vector<std::string> hits;
  };
  // Each expected hit reads "breadcrumb | id score", best score first. A second matching word adds
  // to the score: "smooth" gives the flag 90 and its page 35, "smooth navigation" gives them 160
  // and 60.
  const std::vector<Case> cases = {
      // The flag by its name, its page by the flag's keyword, an option by its description.
      {"smooth",
       {"Experiments / Smooth navigation | experiments.flags.setting3 90", "Experiments | experiments 35",
        "Behaviors / Render resolution / Normal | behaviors.behavior.setting8 25"}},
      {"smooth navigation", {"Experiments / Smooth navigation | experiments.flags.setting3 160",
                             "Experiments | experiments 60"}},
      // Help texts only; equal scores by breadcrumb.
      {"canvas",
       {"Inputs / Pan gesture sensitivity | inputs.sensitivity.panGestureSensitivity 40",
        "Inputs / Rotation gesture sensitivity | inputs.sensitivity.rotationGestureSensitivity 40",
        "Inputs / Scroll pan sensitivity | inputs.sensitivity.scrollPanSensitivity 40",
        "Behaviors / Limit Viewport to positive coordinates | behaviors.behavior.setting7 25",
        "Experiments / Edge pan area switching | experiments.flags.setting4 25",
        "Experiments / Floating editor | experiments.flags.setting1 25",
        "Experiments / Smooth navigation | experiments.flags.setting3 25",
        "Inputs / Touch / Input gestures | inputs.touch.behavior.inputGestures 25",
        "Inputs / Touch / Move on gesture | inputs.touch.behavior.moveOnGesture 25",
        "View / Options panel position | view.interface.setting10 25"}},
      // The behaviours page's entry to the sub-page, and the sub-page.
      {"persistent",
       {"Behaviors / Persistent document states | behaviors.behavior.setting3 90",
        "Behaviors / Persistent document states | behaviors.persistence 90"}},
      // A setting of a sub-page by its title; the mapping rows' many
      // options are not searched.
      {"hide cursor",
       {"Inputs / Mouse / Hide cursor while drawing | inputs.mouse.behavior.hideCursorWhileDrawing 160"}},
      {"toolbar position: 3", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> hits;
    for (const auto& hit : settingsTree().search(&window, cubit->state(), QString::fromUtf8(c.query))) {
      // A hit on a page itself has no setting id, so its page id is printed instead, as in
      // "Experiments | experiments 35".
      hits.push_back((hit.breadcrumb(&window) + QStringLiteral(" | ") + hit.settingId.value_or(hit.pageId) +
                      QLatin1Char(' ') + QString::number(hit.score))
                         .toStdString());
    }
    // Whole lists are compared, so an extra hit, a missing one or a changed order fails as much as
    // a wrong score.
    EXPECT_EQ(hits, c.hits) << c.query;
  }
}

TEST_F(SettingsFrameTest, AnExperimentSwitchSetsItsFlagOnceAndTheResetClearsEveryFlag) {
  SettingsDetailsPage details(environment, QStringLiteral("experiments"), std::nullopt, false, &window);
  ASSERT_NE(details.page(), nullptr);
  SettingsVireoBoolTile* smooth = flagSwitch(*details.page(), 3);
  ASSERT_NE(smooth, nullptr);
  // Ties position 3 to the flag by its title, so a reordered list of flags fails here and not in
  // the checks further down.
  EXPECT_EQ(smooth->title(), QStringLiteral("Smooth navigation"));
  ASSERT_NE(smooth->helpButton(), nullptr);
  EXPECT_EQ(smooth->helpButton()->toolTip(), AppLocalizations::english().smoothNavigationDescription());
  smooth->switchButton()->click();
  scheduler.runDue();
  // Checked twice: in the cubit's current state and in the settings read back.
  EXPECT_TRUE(cubit->state().hasFlag(QStringLiteral("smoothNavigation")));
  EXPECT_TRUE(reread().hasFlag(QStringLiteral("smoothNavigation")));
  // The page followed the record; turning it on again keeps one entry.
  EXPECT_EQ(flagSwitch(*details.page(), 3), smooth);
  EXPECT_TRUE(smooth->switchButton()->isChecked());
  // The flag is added through the cubit because a second click on the switch would turn it off.
  finish(cubit->addFlag(QStringLiteral("smoothNavigation")));
  EXPECT_EQ(cubit->state().flags(), test_support::texts({"smoothNavigation"}));

  // The second flag was not set through a switch, so the reset has to empty the whole list and not
  // just undo the click.
  given([](const QuilletSettings& s) { return s.withFlags(test_support::texts({"smoothNavigation", "fromAFile"})); });
  ASSERT_NE(details.page()->resetButton(), nullptr);
  details.page()->resetButton()->click();
  scheduler.runDue();
  EXPECT_TRUE(cubit->state().flags().empty());
  EXPECT_TRUE(reread().flags().empty());
  // The row is still the same object as before the changes, so the pointer taken at the start can
  // be used here.
  EXPECT_FALSE(smooth->switchButton()->isChecked());
}

TEST_F(SettingsFrameTest, ADetailsPageOpensByIdOrOwnKeyAndElseSaysError) {
  for (const char* id : {"behaviors.persistence", "persistence"}) {
    // Lives for one round of the loop: its destructor takes it off the window before the next page
    // is made.
    SettingsDetailsPage details(environment, QString::fromLatin1(id), std::nullopt, true, &window);
    ASSERT_NE(details.page(), nullptr) << id;
    EXPECT_EQ(details.page()->page(), persistenceSettingsPage()) << id;
  }
  // The last id has a known parent and an unknown child. It must give the error too, not the
  // parent's page.
  for (const char* id : {"", "nothing", "behaviors.nothing"}) {
    SettingsDetailsPage details(environment, QString::fromLatin1(id), std::nullopt, true, &window);
    EXPECT_EQ(details.page(), nullptr) << id;
    QLabel* error = details.findChild<QLabel*>(QStringLiteral("settingsError"));
    ASSERT_NE(error, nullptr) << id;
    EXPECT_EQ(error->text(), QStringLiteral("Error"));
  }
}

TEST_F(SettingsFrameTest, ARouteWithAFocusedSettingFocusesItsRow) {
  show();
  // Created with new and never deleted here, since the window owns it as its child.
  auto* details = new SettingsDetailsPage(environment, QStringLiteral("experiments"),
                                          QStringLiteral("experiments.flags.setting3"), false, &window);
  details->resize(window.size());
  details->show();
  SettingsVireoSettingTile* row = flagRow(*details->page(), 3);
  // The request may come only once events are handled, so the test waits for it. The neighbouring
  // row checked below must stay without focus.
  QTRY_COMPARE(row->focusRequests(), 1);
  EXPECT_TRUE(row->tile()->hasFocus());
  EXPECT_FALSE(flagRow(*details->page(), 2)->focused());
}

TEST_F(SettingsFrameTest, NarrowOutsideTheDialogAHitOpensThePagesRouteWithTheSetting) {
  show();
  auto* page = new SettingsPage(environment, false, &window);
  page->resize(window.size());
  page->show();
  SettingsVireoView<QuilletSettings>* view = page->view();
  ASSERT_FALSE(view->isWide());
  // One row for each of the nine top-level pages of the tree.
  EXPECT_EQ(view->pageRows().size(), 9);
  view->searchField()->setText(QStringLiteral("smooth"));
  ASSERT_FALSE(view->hitRows().empty());
  Q_EMIT view->hitRows()[0]->tapped();
  ASSERT_EQ(router.locations, std::vector<QString>{"/settings/experiments"});
  // The setting id travels as the extra of the route, and the location names only the page.
  EXPECT_EQ(router.extras[0], QStringLiteral("experiments.flags.setting3"));
  // No close button outside the dialog.
  EXPECT_EQ(page->findChild<QToolButton*>(QStringLiteral("settingsClose")), nullptr);

  // Wide, the hit's page is shown beside the list and no route changes.
  window.resize(900, 700);
  // The new width reaches the view while events are handled, so the test waits for the wide layout
  // before it taps a hit.
  QTRY_VERIFY(view->isWide());
  view->searchField()->setText(QStringLiteral("smooth"));
  Q_EMIT view->hitRows()[0]->tapped();
  // The one location is still that of the narrow tap above.
  EXPECT_EQ(router.locations.size(), 1u);
  EXPECT_EQ(view->shownPageId(), QStringLiteral("experiments"));
}

TEST_F(SettingsFrameTest, TheDialogOpensPagesInsideItselfAndItsCloseButtonClosesIt) {
  window.resize(1000, 800);
  show();
  openSettings(environment, &window);
  // A QPointer turns null when its object is destroyed, which is how the last check sees that the
  // dialog is gone.
  QPointer<SettingsVireoDialog> dialog;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<SettingsVireoDialog*>(w)) dialog = d;
  }
  ASSERT_TRUE(dialog);
  auto* page = dialog->findChild<SettingsPage*>();
  ASSERT_NE(page, nullptr);
  QTRY_VERIFY(page->view()->isWide());
  // Wide in the dialog from 800: the drawer and the first page.
  EXPECT_EQ(page->view()->shownPageId(), QStringLiteral("general"));
  // The widget passed in decides where the page opens. This one lies inside the dialog, so the
  // dialog's navigator goes one deeper and the router hears nothing.
  openSettingsPage(page->view()->shownPage(), QStringLiteral("behaviors.persistence"));
  EXPECT_EQ(dialog->navigator()->depth(), 2);
  EXPECT_TRUE(router.locations.empty());
  // Searches only the page now on top, so a details page elsewhere in the dialog cannot be taken
  // for it.
  auto* details = dialog->navigator()->currentPage()->findChild<SettingsDetailsPage*>();
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->page()->page(), persistenceSettingsPage());
  dialog->navigator()->goBack();
  EXPECT_EQ(dialog->navigator()->depth(), 1);
  // Outside the dialog the same call pushes the route.
  openSettingsPage(&window, QStringLiteral("behaviors.persistence"));
  // The dots of the page id become slashes: "behaviors.persistence" gives
  // "/settings/behaviors/persistence".
  EXPECT_EQ(router.locations, std::vector<QString>{"/settings/behaviors/persistence"});

  auto* close = page->findChild<QToolButton*>(QStringLiteral("settingsClose"));
  ASSERT_NE(close, nullptr);
  close->click();
  // Waits with the event loop running, as the dialog need not be destroyed by the time the click
  // returns.
  QTRY_VERIFY(!dialog);
}

}  // namespace
}  // namespace quillet
