/*
 * Checks the view settings of an open editor: locks, navigator, area navigator and user name. The
 * state is first built from a stored document state or from defaults, and the setters then change
 * it and pass their arguments on to a session, if there is one. A recording session stands in for
 * the real one to show exactly what was passed. The last test binds the view to a tool cubit and
 * checks that a new user name leads to one sent message.
 */
#include <application/cubits/editor_view.h>
#include <application/cubits/tests/tool_runtime_fixture.h>

#include <gtest/gtest.h>

namespace quillet::test_support {
namespace {

// Keeps the arguments of the last call to each method. The outer optional is empty until the
// method is called, while an empty inner optional means that the caller left that value out.
class RecordingViewSession : public EditorViewSession {
 public:
  void updateLocks(const PersistentLockState& value) override { locks = value; }
  void updateAreaNavigator(std::optional<bool> a, std::optional<bool> c, std::optional<bool> e) override {
    areaNavigator = {a, c, e};
  }
  void updateNavigator(std::optional<bool> enabled, std::optional<NavigatorPage> page) override {
    navigator = {enabled, page};
  }
  std::optional<PersistentLockState> locks;
  std::optional<std::tuple<std::optional<bool>, std::optional<bool>, std::optional<bool>>> areaNavigator;
  std::optional<std::pair<std::optional<bool>, std::optional<NavigatorPage>>> navigator;
};

TEST(EditorViewCubitTest, StartsFromTheSessionOrFromDefaults) {
  const EditorViewState fresh = EditorViewState::fromSession(std::nullopt);
  EXPECT_EQ(fresh, EditorViewState());
  EXPECT_TRUE(fresh.areaNavigatorCreate && fresh.areaNavigatorExact && !fresh.areaNavigatorAsk);
  EXPECT_FALSE(fresh.navigatorEnabled || fresh.locks.lockZoom() || fresh.displayCalibration);
  EXPECT_EQ(fresh.navigatorPage, NavigatorPage::waypoints);

  // The exact flag is left out of the stored area navigator, so it has to keep its default of true
  // next to the stored create and ask values.
  const PersistedDocumentState stored({.locks = PersistentLockState({.lockZoom = true}),
                                       .navigator = PersistedNavigatorState({.enabled = true, .page = "layers"}),
                                       .areaNavigator = PersistedAreaNavigatorState({.create = false, .ask = true})});
  const EditorViewState reopened = EditorViewState::fromSession(stored);
  EXPECT_TRUE(reopened.locks.lockZoom());
  EXPECT_TRUE(reopened.navigatorEnabled);
  EXPECT_EQ(reopened.navigatorPage, NavigatorPage::layers);
  EXPECT_FALSE(reopened.areaNavigatorCreate);
  EXPECT_TRUE(reopened.areaNavigatorAsk && reopened.areaNavigatorExact);
  // The navigator page is stored as text, so a name that is not known has to lead to a usable
  // page: waypoints, the same as the default.
  EXPECT_EQ(navigatorPageFromName(QStringLiteral("nonsense")), NavigatorPage::waypoints);
}

TEST(EditorViewCubitTest, SettersChangeTheStateAndPassTheGivenValuesToTheSession) {
  RecordingViewSession session;
  // The view gets a plain pointer to the session, so the session is declared first and outlives
  // it.
  EditorViewCubit view({}, &session);
  view.setAreaNavigator(true, std::nullopt, std::nullopt);
  EXPECT_TRUE(view.state().areaNavigatorAsk);
  EXPECT_TRUE(view.state().areaNavigatorCreate && view.state().areaNavigatorExact);
  EXPECT_EQ(session.areaNavigator,
            std::make_tuple(std::optional<bool>(true), std::optional<bool>(), std::optional<bool>()));

  // What is not given stays as it was, and the session hears only what was given.
  view.setNavigator(std::nullopt, NavigatorPage::areas);
  EXPECT_FALSE(view.state().navigatorEnabled);
  EXPECT_EQ(view.state().navigatorPage, NavigatorPage::areas);
  EXPECT_EQ(session.navigator, std::make_pair(std::optional<bool>(), std::optional<NavigatorPage>(NavigatorPage::areas)));
  view.setNavigator(true);
  EXPECT_TRUE(view.state().navigatorEnabled);
  EXPECT_EQ(view.state().navigatorPage, NavigatorPage::areas);
  EXPECT_EQ(session.navigator, std::make_pair(std::optional<bool>(true), std::optional<NavigatorPage>()));

  view.updateLocks(PersistentLockState({.lockRotation = true}));
  EXPECT_TRUE(view.state().locks.lockRotation());
  EXPECT_TRUE(session.locks && session.locks->lockRotation());

  // With no session the setters still change the state and have nobody to tell.
  EditorViewCubit alone;
  alone.updateLocks(PersistentLockState({.lockLayer = true}));
  alone.setNavigator(true);
  alone.setUserName(QStringLiteral("Ada"));
  EXPECT_TRUE(alone.state().locks.lockLayer() && alone.state().navigatorEnabled);
  EXPECT_EQ(alone.state().userName, QStringLiteral("Ada"));
}

class EditorViewPresenceTest : public ToolRuntimeTest {};

TEST_F(EditorViewPresenceTest, ANewUserNameSchedulesThePresenceOnce) {
  // The controller and the tool cubit are bound before the name changes, so that the change has a
  // way to reach the sent messages.
  cubit.bindController(this);
  EditorViewCubit view;
  view.bindToolCubit(&cubit);
  int emitted = 0;
  auto sub = view.subscribe([&](const EditorViewState&) { ++emitted; });
  view.setUserName(QStringLiteral("Ada"));
  // The message is scheduled and not sent at once, so the manual clock has to move on before it
  // can be counted.
  host.clock.advance(std::chrono::milliseconds(60));
  EXPECT_EQ(sent.size(), 1u);
  // The same name again neither emits a state nor sends a message, even after the same wait.
  view.setUserName(QStringLiteral("Ada"));
  host.clock.advance(std::chrono::milliseconds(60));
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(emitted, 1);
  view.close();
}

}  // namespace
}  // namespace quillet::test_support
