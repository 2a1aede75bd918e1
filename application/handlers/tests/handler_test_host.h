/*
 * Gives a handler an editor to talk to without a window or a running bloc. A test first sets the
 * input fields (camera, bounds, settings, prepared dialog answers), passes the host or a context()
 * to the handler, and then reads the recorded vectors and counters. Document events are only
 * collected, so state() shows the same page until setPage() replaces it. Time stands still until a
 * test advances the clock, and the dialog coroutines await nothing, so their answer is there once
 * their body has run.
 */
#pragma once

#include <application/bloc/document_state.h>
#include <application/cubits/settings/quillet_settings.h>
#include <application/handlers/handler.h>
#include <application/renderers/asset_service.h>
#include <async_state/time/manual_scheduler.h>

#include <vector>

namespace quillet::test_support {

// The editor around a handler under test: a real editing state, real
// settings and the manual clock; what the handler asks of the editor is recorded.
class HandlerTestHost : public HandlerHost {
 public:
  // The names set here are the ones tests expect in created elements and events: page "0.Page",
  // collection "notes" and layer "layer".
  HandlerTestHost() {
    editing_ = DocumentLoadSuccess::create(nullptr, nullptr, std::make_shared<AssetService>(),
                                           {NoteData(), DocumentPage(), QStringLiteral("0.Page")},
                                           {.currentCollection = "notes", .currentLayer = "layer"});
    state_ = editing_;
  }

  // Null after leaveEditing(), which is how a handler learns that there is nothing to edit.
  DocumentLoadSuccessPtr state() const override { return state_; }
  void addDocumentEvent(DocumentEvent event) override { events.push_back(std::move(event)); }
  // The conditional picks the counter itself and the increment applies to that one, so refreshes
  // with and without baking can be told apart.
  void refresh(bool allowBake) override { (allowBake ? refreshes : refreshesWithoutBake)++; }
  void refreshForegrounds() override { foregroundRefreshes++; }
  // Shares its counter with the immediate refresh; a test sees how many refreshes were asked for
  // but not which kind.
  void delayedRefreshForegrounds() override { foregroundRefreshes++; }
  void delayedBake() override { bakes++; }
  void cancelDelayedBake() override { cancelledBakes++; }
  void refreshToolbar() override { toolbarRefreshes++; }
  // Without bounds every point counts as inside. A QRectF also contains the points on its edges.
  bool isInBounds(QPointF point) const override { return !bounds || bounds->contains(point); }
  void updateCursor(std::optional<Qt::CursorShape> shape) override { cursor = shape; }
  std::vector<const Handler*> toggleableHandlers() const override { return toggled; }
  using HandlerHost::changeTemporaryHandler;
  // Recorded; the installed callbacks run when a test installs the handler.
  void changeTemporaryHandler(Tool tool, TemporaryState state, std::function<void(Handler&)> installed) override {
    // Both vectors grow together, so temporary[i] and temporaryInstalled[i] belong to the same
    // request.
    temporary.emplace_back(std::move(tool), state);
    temporaryInstalled.push_back(std::move(installed));
  }
  void resetTemporaryHandler(bool force) override {
    (void)force;
    ++temporaryResets;
  }
  bool invokeIntent(ApplicationIntent intent) override {
    // Recorded before answering, so a command nobody handles still shows up in intents.
    intents.push_back(intent);
    return handlesIntents;
  }
  CameraTransform camera() const override { return transform; }
  HandlerInputState inputState() const override { return input; }
  const QuilletSettings& settings() const override { return quilletSettings; }
  // Timers a handler starts through this scheduler fire only when the test advances the clock.
  Scheduler& scheduler() override { return clock; }
  void showMessage(const QString& text) override { messages.push_back(text); }
  void showContextMenu(QPointF at, ContextMenuEntries entries) override {
    menus.push_back({at, std::move(entries)});
  }
  const Handler* activeHandler() const override { return active; }
  // A presentation set by the test wins; otherwise this is the editing state, or null when that
  // has been left.
  DocumentStatePtr documentState() const override { return presenting ? presenting : DocumentStatePtr(state()); }
  void moveCamera(std::optional<QPointF> position, std::optional<double> zoom,
                  std::optional<double> rotation) override {
    cameraMoves.push_back({position, zoom, rotation});
  }
  // Takes the answers from the front of the queue. With {nullopt, "A"} the first call is a
  // cancelled dialog, the second answers "A", and the third returns the proposed name.
  QCoro::Task<std::optional<QString>> askName(NameRequest request) override {
    asked.push_back(request);
    if (!nameAnswers.empty()) {
      // Copied out before the erase, which would leave a reference to the front element dangling.
      std::optional<QString> answer = nameAnswers.front();
      nameAnswers.erase(nameAnswers.begin());
      co_return answer;
    }
    co_return request.initial;
  }

  void addToPack(std::vector<PadElement> elements, QRectF rect) override {
    addedToPack.push_back({std::move(elements), rect});
  }

  QCoro::Task<std::optional<int>> chooseOne(QString title, QStringList labels) override {
    offeredChoices.push_back({std::move(title), std::move(labels)});
    co_return choiceAnswer;
  }
  QCoro::Task<std::optional<QStringList>> choosePages(std::vector<PageChoice> pages) override {
    offeredPages.push_back(pages);
    co_return pageAnswer;
  }

  void showAreaExport(const Area& area, AreaExportFormat format) override { areaExports.push_back({area, format}); }
  void showMoveToLayer(QStringList elements) override { movedToLayer.push_back(std::move(elements)); }
  void showCollections() override { ++collectionsShown; }
  void showAreaProperties(const Area& area) override { areaProperties.push_back(area); }

  // The view is always 800 by 600; the modifiers go in the order shift, alt, ctrl.
  EventContext context(bool shift = false, bool alt = false, bool ctrl = false) {
    return EventContext(*this, QSizeF(800, 600), shift, alt, ctrl);
  }
  // Leaves the editing state, as a presentation or a failed load does.
  void leaveEditing() { state_ = nullptr; }
  // The open page replaced, everything else kept.
  void setPage(DocumentPage page) {
    // Copies from the current state, so it must be called while state_ is set and not after
    // leaveEditing().
    state_ = state_->copyWith({.page = std::move(page)});
    editing_ = state_;
  }

  // Picks the events of one type as copies in the order they were sent; other types are skipped
  // without a failure.
  template <class T>
  std::vector<T> eventsOf() const {
    std::vector<T> result;
    for (const DocumentEvent& e : events)
      if (auto typed = e.as<T>()) result.push_back(*typed);
    return result;
  }

  ManualScheduler clock;
  QuilletSettings quilletSettings;
  CameraTransform transform;
  HandlerInputState input;
  std::optional<QRectF> bounds;
  std::vector<const Handler*> toggled;
  bool handlesIntents = true;

  std::vector<DocumentEvent> events;
  int temporaryResets = 0;
  std::vector<std::pair<Tool, TemporaryState>> temporary;
  std::vector<std::function<void(Handler&)>> temporaryInstalled;
  std::vector<ApplicationIntent> intents;
  std::vector<QString> messages;
  struct ShownMenu {
    QPointF at;
    ContextMenuEntries entries;
  };
  std::vector<ShownMenu> menus;
  // An empty field is one the handler did not ask to change.
  struct CameraMove {
    std::optional<QPointF> position;
    std::optional<double> zoom;
    std::optional<double> rotation;
  };
  std::vector<CameraMove> cameraMoves;
  std::vector<NameRequest> asked;
  std::vector<std::pair<std::vector<PadElement>, QRectF>> addedToPack;
  // Answers of the name dialog in turn; the proposed name once they run out.
  std::vector<std::optional<QString>> nameAnswers;
  // The pages each chooser offered, and what every chooser answers.
  std::vector<std::vector<PageChoice>> offeredPages;
  // Empty by default, so a chooser returns no pages until a test sets this.
  std::optional<QStringList> pageAnswer;
  // The title and labels of each list of choices, and what every one answers.
  std::vector<std::pair<QString, QStringList>> offeredChoices;
  std::optional<int> choiceAnswer;
  // The document dialogs asked for.
  std::vector<std::pair<Area, AreaExportFormat>> areaExports;
  std::vector<QStringList> movedToLayer;
  std::vector<Area> areaProperties;
  int collectionsShown = 0;
  // The presentation state the bloc would hold, when set.
  DocumentStatePtr presenting;
  const Handler* active = nullptr;
  // Holds only the latest shape; empty can mean that none was ever set or that the last call
  // cleared it.
  std::optional<Qt::CursorShape> cursor;
  int refreshes = 0, refreshesWithoutBake = 0, foregroundRefreshes = 0, bakes = 0, cancelledBakes = 0,
      toolbarRefreshes = 0;

 private:
  DocumentLoadSuccessPtr editing_;
  DocumentLoadSuccessPtr state_;
};

}  // namespace quillet::test_support
