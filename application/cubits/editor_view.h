#pragma once

#include <async_state/core/subscription.h>
#include <async_state/state/holder.h>
#include <quillet_api/models/state/persisted_document_state.h>

#include <QString>

#include <memory>
#include <optional>

namespace quillet {

class ToolCubit;
struct DisplayCalibrationProfile;

// The pages of the navigator side panel.
enum class NavigatorPage { waypoints, areas, layers, pages, components, files };

// The stored name of a page and back; an unknown name is the waypoints page.
QString navigatorPageName(NavigatorPage page);
NavigatorPage navigatorPageFromName(const QString& name);

// The per-document view options that are not part of the document.
struct EditorViewState {
  PersistentLockState locks;
  bool areaNavigatorCreate = true;
  bool areaNavigatorExact = true;
  bool areaNavigatorAsk = false;
  bool navigatorEnabled = false;
  NavigatorPage navigatorPage = NavigatorPage::waypoints;
  QString userName;
  // Compared by identity: the profile object itself.
  std::shared_ptr<const DisplayCalibrationProfile> displayCalibration;

  bool operator==(const EditorViewState&) const = default;
  QString toString() const;
  // The initial values from a session's stored view state; all defaults without one.
  static EditorViewState fromSession(const std::optional<PersistedDocumentState>& session);
};

// Where the view holder stores the options the document reopens with. The
// editor session implements it.
class EditorViewSession {
 public:
  virtual ~EditorViewSession() = default;
  virtual void updateLocks(const PersistentLockState& locks) = 0;
  virtual void updateAreaNavigator(std::optional<bool> ask, std::optional<bool> create, std::optional<bool> exact) = 0;
  virtual void updateNavigator(std::optional<bool> enabled, std::optional<NavigatorPage> page) = 0;
};

// Holds the view locks, the area-navigator options, the navigator panel, the
// collaboration user name and the display calibration of one open document;
// passes the first three on to the session. UI thread only.
class EditorViewCubit {
 public:
  explicit EditorViewCubit(EditorViewState initial = {}, EditorViewSession* session = nullptr)
      : holder_(std::move(initial)), session_(session) {}

  const EditorViewState& state() const { return holder_.state(); }
  [[nodiscard]] Subscription subscribe(Holder<EditorViewState>::Listener listener) {
    return holder_.subscribe(std::move(listener));
  }
  bool isClosed() const { return holder_.isClosed(); }
  // The tool runtime whose presence carries the user name.
  void bindToolCubit(ToolCubit* tools) { tools_ = tools; }

  void updateLocks(const PersistentLockState& locks);
  void setAreaNavigator(std::optional<bool> ask, std::optional<bool> create, std::optional<bool> exact);
  void setNavigator(std::optional<bool> enabled, std::optional<NavigatorPage> page = {});
  void setUserName(const QString& name);
  void setDisplayCalibration(std::shared_ptr<const DisplayCalibrationProfile> profile);
  void close();

 private:
  void emitState(EditorViewState next);

  Holder<EditorViewState> holder_;
  EditorViewSession* session_;
  ToolCubit* tools_ = nullptr;
};

}  // namespace quillet
