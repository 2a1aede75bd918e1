/*
 * Publishes changes to one document's view options. Each setter copies the current state, alters
 * its own fields and passes the copy to emitState, the one place that writes to the holder. The
 * locks, area navigator and navigator panel setters then tell the session, if there is one; the
 * user name and display calibration stay in memory. A changed user name also asks the bound tool
 * runtime to schedule its presence.
 */
#include <application/cubits/editor_view.h>

#include <application/cubits/editor_tool.h>

#include <array>

namespace quillet {

namespace {
// Indexed by the enum's numeric value, so the order must match NavigatorPage. Stored page names
// are matched against these strings, so a renamed entry would no longer recognise sessions saved
// under the old one.
constexpr std::array<const char*, 6> kPageNames = {"waypoints", "areas", "layers", "pages", "components", "files"};
QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
}  // namespace

QString navigatorPageName(NavigatorPage page) { return QString::fromLatin1(kPageNames[size_t(page)]); }

NavigatorPage navigatorPageFromName(const QString& name) {
  for (size_t i = 0; i < kPageNames.size(); ++i)
    if (name == QLatin1String(kPageNames[i])) return NavigatorPage(i);
  return NavigatorPage::waypoints;
}

QString EditorViewState::toString() const {
  const auto& l = locks;
  // The first arg call fills %1 to %9 and the second %10 to %13. Each call substitutes its values
  // in one pass, so a user name containing a marker such as %13 is printed as it is.
  return QStringLiteral(
             "EditorViewState(locks: PersistentLockState(lockCollection: %1, lockLayer: %2, lockZoom: %3, "
             "lockHorizontal: %4, lockVertical: %5, lockRotation: %6), areaNavigatorCreate: %7, "
             "areaNavigatorExact: %8, areaNavigatorAsk: %9, navigatorEnabled: %10, navigatorPage: %11, "
             "userName: %12, displayCalibration: %13)")
      .arg(boolText(l.lockCollection()), boolText(l.lockLayer()), boolText(l.lockZoom()), boolText(l.lockHorizontal()),
           boolText(l.lockVertical()), boolText(l.lockRotation()), boolText(areaNavigatorCreate),
           boolText(areaNavigatorExact), boolText(areaNavigatorAsk))
      .arg(boolText(navigatorEnabled), navigatorPageName(navigatorPage), userName,
           displayCalibration ? QStringLiteral("set") : QStringLiteral("null"));
}

EditorViewState EditorViewState::fromSession(const std::optional<PersistedDocumentState>& session) {
  if (!session) return {};
  // Fields not named here keep their defaults, so the user name and calibration must be set
  // separately.
  return EditorViewState{.locks = session->locks(),
                         .areaNavigatorCreate = session->areaNavigator().create(),
                         .areaNavigatorExact = session->areaNavigator().exact(),
                         .areaNavigatorAsk = session->areaNavigator().ask(),
                         .navigatorEnabled = session->navigator().enabled(),
                         .navigatorPage = navigatorPageFromName(session->navigator().page())};
}

void EditorViewCubit::emitState(EditorViewState next) {
  // Compared before the move, because afterwards the old name can no longer be read from state().
  const bool nameChanged = next.userName != state().userName;
  holder_.emitState(std::move(next));
  // The collaboration presence carries the name.
  if (nameChanged && tools_ && !holder_.isClosed()) tools_->scheduleNetworkingState();
}

void EditorViewCubit::updateLocks(const PersistentLockState& locks) {
  EditorViewState next = state();
  next.locks = locks;
  emitState(std::move(next));
  if (session_) session_->updateLocks(locks);
}

// An empty option keeps its current value: ask = true with the other two empty changes only
// areaNavigatorAsk. The session receives the original optionals, not the merged values, so it can
// tell which were given.
void EditorViewCubit::setAreaNavigator(std::optional<bool> ask, std::optional<bool> create, std::optional<bool> exact) {
  EditorViewState next = state();
  next.areaNavigatorAsk = ask.value_or(next.areaNavigatorAsk);
  next.areaNavigatorCreate = create.value_or(next.areaNavigatorCreate);
  next.areaNavigatorExact = exact.value_or(next.areaNavigatorExact);
  emitState(std::move(next));
  if (session_) session_->updateAreaNavigator(ask, create, exact);
}

void EditorViewCubit::setNavigator(std::optional<bool> enabled, std::optional<NavigatorPage> page) {
  EditorViewState next = state();
  next.navigatorEnabled = enabled.value_or(next.navigatorEnabled);
  next.navigatorPage = page.value_or(next.navigatorPage);
  emitState(std::move(next));
  if (session_) session_->updateNavigator(enabled, page);
}

void EditorViewCubit::setUserName(const QString& name) {
  EditorViewState next = state();
  next.userName = name;
  emitState(std::move(next));
}

void EditorViewCubit::setDisplayCalibration(std::shared_ptr<const DisplayCalibrationProfile> profile) {
  EditorViewState next = state();
  next.displayCalibration = std::move(profile);
  emitState(std::move(next));
}

void EditorViewCubit::close() {
  // Cleared before the holder closes, so an emission during the close cannot reach the tool
  // runtime.
  tools_ = nullptr;
  holder_.close();
}

}  // namespace quillet
