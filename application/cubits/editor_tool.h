#pragma once

#include <application/bloc/tool_runtime_access.h>
#include <application/cubits/tool_selection.h>
#include <application/handlers/handler.h>
#include <application/handlers/handler_host.h>
#include <async_state/core/subscription.h>
#include <async_state/runners/coalesced_async_runner.h>
#include <async_state/state/holder.h>
#include <async_state/time/scheduler.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quillet {

class ToolRuntimeController;

using HandlerPtr = std::shared_ptr<Handler>;
using HandlerToolbarPtr = std::shared_ptr<const HandlerToolbar>;
// None is the deferring cursor: the region below decides.
using ToolCursor = std::optional<Qt::CursorShape>;

// The tool runtime's state. No value equality: every emitted state notifies.
struct ToolRuntimeState {
  std::optional<int> index;
  HandlerPtr handler;
  HandlerPtr temporaryHandler;
  std::optional<int> temporaryIndex;
  Renderers foregrounds;
  std::optional<Selection> selection;
  bool pinned = false;
  std::optional<Renderers> temporaryForegrounds;
  std::map<int, HandlerPtr> toggleableHandlers;
  Renderers networkingForegrounds;
  std::map<int, Renderers> toggleableForegrounds;
  ToolCursor cursor;
  ToolCursor temporaryCursor;
  TemporaryState temporaryState = TemporaryState::allowClick;
  HandlerToolbarPtr toolbar;
  HandlerToolbarPtr temporaryToolbar;

  // Active, temporary, toggleable (by position), then networking ones.
  Renderers getAllForegrounds(bool networking = true) const;
  QString toString() const;
};

struct NeverEqualToolStates {
  bool operator()(const ToolRuntimeState&, const ToolRuntimeState&) const { return false; }
};

// The tool runtime of one open document: which handler gets the canvas
// input (the active one, a temporary stand-in, the toggled overlays), their
// foregrounds, option bars, cursor, the property-panel selection and the
// collaboration presence. It is the only owner of its handlers and disposes
// each exactly once, when it is replaced or dropped. It answers the tool-bar
// events of the document bloc through the controller it is bound to.
// UI thread only.
class ToolCubit : public ToolRuntimeAccess {
 public:
  using HandlerFactory = std::function<std::unique_ptr<Handler>(const Tool&)>;

  // The initial hand handler, at the session's tool position.
  explicit ToolCubit(Scheduler& scheduler, std::optional<int> index = {}, HandlerFactory factory = &Handler::fromTool);
  ~ToolCubit() override;
  ToolCubit(const ToolCubit&) = delete;
  ToolCubit& operator=(const ToolCubit&) = delete;

  const ToolRuntimeState& state() const { return holder_.state(); }
  [[nodiscard]] Subscription subscribe(Holder<ToolRuntimeState, NeverEqualToolStates>::Listener listener) {
    return holder_.subscribe(std::move(listener));
  }
  bool isClosed() const { return holder_.isClosed(); }
  void bindController(ToolRuntimeController* controller) { controller_ = controller; }

  struct ChangeToolOptions {
    // None: the state's index.
    std::optional<int> index;
    // A handler made by the caller; none makes one from the tool.
    HandlerPtr handler;
    // Chosen by the user: the handler answers its selection.
    bool select = false;
    bool allowBake = true;
  };
  QCoro::Task<HandlerPtr> changeTool(ToolRuntimeController& controller, ChangeToolOptions options);
  QCoro::Task<> resetInput(ToolRuntimeController& controller);
  void setActiveTool(ToolCursor cursor, Renderers foregrounds, HandlerPtr handler, std::optional<int> index,
                     HandlerToolbarPtr toolbar);

  // Temporary handlers.
  QCoro::Task<HandlerPtr> changeTemporaryHandler(ToolRuntimeController& controller, const Tool& tool,
                                                 std::optional<int> index = {},
                                                 TemporaryState temporaryState = TemporaryState::allowClick);
  QCoro::Task<HandlerPtr> changeTemporaryHandlerIndex(ToolRuntimeController& controller, int index);
  void changeTemporaryHandlerMove(ToolRuntimeController& controller);
  void setTemporaryTool(ToolCursor cursor, std::optional<Renderers> foregrounds, HandlerPtr handler,
                        std::optional<int> index, HandlerToolbarPtr toolbar,
                        std::optional<TemporaryState> temporaryState = {});
  void setTemporaryState(TemporaryState temporaryState);
  void resetTemporaryHandler(ToolRuntimeController& controller, bool force);
  void resetDownHandler(ToolRuntimeController& controller) { resetTemporaryHandler(controller, false); }
  void resetReleaseHandler(ToolRuntimeController& controller);

  // Toggled handlers.
  QCoro::Task<HandlerPtr> toggleHandler(ToolRuntimeController& controller, int index);
  QCoro::Task<HandlerPtr> enableHandler(ToolRuntimeController& controller, int index);
  bool disableHandler(ToolRuntimeController& controller, int index);
  void setToggleable(std::map<int, Renderers> foregrounds, std::map<int, HandlerPtr> handlers);

  // Following the document's tool list.
  QCoro::Task<> updateIndex(ToolRuntimeController& controller);
  void setIndex(std::optional<int> index);
  QCoro::Task<> updateTool(ToolRuntimeController& controller, const Tool& tool);
  QCoro::Task<> updateTemporaryTool(ToolRuntimeController& controller, const Tool& tool);
  QCoro::Task<> updateTogglingTools(ToolRuntimeController& controller, const std::vector<Tool>& tools);

  // Lookup. A read-only editor gets a fresh hand handler on every call.
  HandlerPtr getHandler(bool disableTemporary = false, bool editable = true) const;
  template <class H>
  std::shared_ptr<H> fetchHandler(bool editable, bool disableTemporary = false) const {
    return std::dynamic_pointer_cast<H>(getHandler(disableTemporary, editable));
  }
  // Hands the live handler of a tool-bar position to the builder, or one
  // made for the call (and disposed right after).
  void useHandler(ToolRuntimeController& controller, int index, const std::function<void(Handler&)>& builder,
                  bool editable);
  HandlerPtr getHandlerForTool(const std::optional<Tool>& tool) const;

  // Foregrounds.
  QCoro::Task<> refresh(ToolRuntimeController& controller, bool bake);
  QCoro::Task<> refreshForegrounds(ToolRuntimeController& controller);
  QCoro::Task<> delayedRefreshForegrounds(ToolRuntimeController& controller);
  struct ForegroundChanges {
    std::optional<ToolCursor> cursor;
    std::optional<Renderers> foregrounds;
    std::optional<Renderers> networkingForegrounds;
    std::optional<ToolCursor> temporaryCursor;
    std::optional<std::optional<Renderers>> temporaryForegrounds;
    std::optional<std::map<int, Renderers>> toggleableForegrounds;
  };
  void setForegrounds(ForegroundChanges changes);
  void disposeForegrounds();
  void disposeTemporaryForegrounds();
  void disposeToggleableForegrounds();
  void disposeNetworkingForegrounds();
  void disposeAllForegrounds();

  // Option bars, the installed handler, the cursor.
  QCoro::Task<> refreshToolbar(ToolRuntimeController& controller);
  void setToolbar(HandlerToolbarPtr temporaryToolbar, HandlerToolbarPtr toolbar);
  QCoro::Task<> updateHandler(ToolRuntimeController& controller, HandlerPtr handler);
  void setCursor(ToolCursor cursor);

  // The property-panel selection.
  void setSelection(std::optional<Selection> selection);
  void changeSelection(std::optional<Selection> selection) { setSelection(std::move(selection)); }
  void changeSelection(const SelectionItem& item, bool toggle = true);
  void insertSelection(const SelectionItem& item);
  void removeSelection(const std::vector<SelectionItem>& items);
  void resetSelection(bool force = false);
  void togglePin();

  // Collaboration presence, 50 ms after a change and then at most every
  // 50 ms while changes go on: a stroke drawn without a pause still shows
  // on the peers' screens as it grows.
  void scheduleNetworkingState();

  // ToolRuntimeAccess, through the bound controller: nothing once it is closed.
  std::optional<int> toolIndex() const override { return state().index; }
  void setToolIndex(int index) override { setIndex(index); }
  std::optional<Tool> currentTool() const override;
  std::optional<int> temporaryIndex() const override { return state().temporaryIndex; }
  std::optional<Tool> temporaryTool() const override;
  std::optional<std::vector<Tool>> toolSelection() const override;
  void setToolSelection(std::vector<Tool> tools) override;
  QCoro::Task<> updateTool(Tool tool) override;
  QCoro::Task<> updateTogglingTools(std::vector<Tool> changed) override;
  QCoro::Task<> updateTemporaryTool(Tool tool) override;

  QCoro::Task<> close();
  QCoro::Task<> disposeRuntime(HandlerHost& bloc);

 private:
  void emitState(ToolRuntimeState next);
  HandlerPtr makeHandler(const Tool& tool) const { return HandlerPtr(factory_(tool)); }
  static void disposeHandler(HandlerHost& bloc, const HandlerPtr& handler);
  static void disposeRenderers(const Renderers& renderers);
  // Forgets the temporary handler; `endTemporary` also disposes it and its
  // foregrounds first.
  static void clearTemporary(ToolRuntimeState& next);
  static void endTemporary(HandlerHost* bloc, ToolRuntimeState& next);
  QCoro::Task<Renderers> createForegrounds(ToolRuntimeController& controller, const DocumentLoadedPtr& state,
                                           Handler& handler);
  HandlerPtr createHandler(HandlerHost& bloc, const Tool& tool);
  HandlerPtr updateHandlerRecord(HandlerHost& bloc, const HandlerPtr& handler, const Tool& tool);
  void syncToggleableHandlers(HandlerHost& bloc, const std::vector<Tool>& tools);
  void disposeInactiveHandlers(HandlerHost* bloc);
  QCoro::Task<> rebuildForegrounds(ToolRuntimeController& controller);
  QCoro::Task<> applyRendererStates(ToolRuntimeController& controller, const DocumentLoadedPtr& state, bool bake,
                                    bool awaitDelayedBake, const ForegroundChanges& changes);
  void sendNetworkingState(ToolRuntimeController& controller);

  Scheduler& scheduler_;
  HandlerFactory factory_;
  Holder<ToolRuntimeState, NeverEqualToolStates> holder_;
  CoalescedAsyncRunner foregroundRunner_;
  CoalescedAsyncRunner delayedForegroundRunner_;
  ToolRuntimeController* controller_ = nullptr;
  Timer networkingTimer_;
  std::map<QString, HandlerPtr> inactiveHandlers_;
};

}  // namespace quillet
