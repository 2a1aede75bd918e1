/*
 * Gives bloc tests a DocumentBloc whose surroundings are recorded or driven by hand. BlocFixture
 * builds the bloc from pages or from a NoteData, hands it the recording runtime and channel, and
 * runs its load before returning. Events go in through add(); the bloc reports state changes to
 * RecordingRuntime, and tests read back the bloc's state and the recorded lists and counters. Time
 * moves only through the manual scheduler, so delayed work needs an explicit advance. HeldWorkers
 * and FailingWorkers are handed in through the bloc's options to delay or break background jobs.
 */
#pragma once

// A document bloc over a small document, with the editor runtime played by
// a recorder that derives real renderers from each change the way the
// editor controller does.

#include <application/bloc/collaboration_channel.h>
#include <application/bloc/document_bloc.h>
#include <application/bloc/document_runtime.h>
#include <application/bloc/element_arrangement.h>
#include <application/cubits/renderer_changes.h>
#include <application/renderers/renderer.h>
#include <application/renderers/asset_service.h>

#include <async_state/async/completer.h>
#include <async_state/core/log_sink.h>
#include <async_state/time/manual_scheduler.h>
#include <async_state/workers/workers.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/protocol/document_event.h>
#include <tov_file_system_api/location/asset_location.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace quillet {

using Elements = List<PadElement>;
using Names = List<QString>;
using Replacements = Map<List<PadElement>>;

}  // namespace quillet

namespace quillet::test_support {

// Two points span a diagonal, so stroke("b", 20) runs from (20, 0) to (30, 10) and lies clear of
// the default stroke, which ends at (10, 10).
inline PadElement stroke(QString id, double x = 0, double y = 0, double size = 10) {
  return PenElement({.id = std::move(id), .points = {PathPoint(x, y, 1.0), PathPoint(x + size, y + size, 1.0)}});
}

// An image whose bytes travel in its source, for the import to move into the archive.
inline PadElement embeddedImage(QString id) {
  // Only the PNG signature and a little filler, enough to be carried as data but not a picture
  // that decodes.
  const QString source = "data:image/png;base64," + QByteArray("\x89PNG\r\n\x1a\n a", 11).toBase64();
  return ImageElement({.id = std::move(id), .source = source, .width = 1, .height = 1});
}

inline DocumentLayer layerOf(QString id, List<PadElement> content = {}) {
  return DocumentLayer({.id = std::move(id), .content = std::move(content)});
}

// The ids of the page's elements, layer by layer.
inline std::vector<QStringList> idsOf(const DocumentPage& page) {
  std::vector<QStringList> ids;
  for (const auto& layer : page.layers()) {
    QStringList layerIds;
    // An element without an id still takes a place, as an empty string, so positions here match
    // positions in the layer.
    for (const auto& element : layer.content()) layerIds.push_back(element.id().value_or(QString()));
    ids.push_back(layerIds);
  }
  return ids;
}

inline QStringList idsOf(const RendererList& renderers) {
  QStringList ids;
  for (const auto& renderer : renderers) ids.push_back(renderer->id());
  return ids;
}

class RecordingChannel : public CollaborationChannel {
 public:
  bool inSession() const override { return connected; }
  bool isClient() const override { return client; }
  void onEvent(const DocumentEvent& event) override { events.push_back(QString::fromUtf8(event.typeValue())); }
  // The comma counts the request first and then returns connected, so a request that could not be
  // sent still shows in undos.
  bool sendUndo() override { return ++undos, connected; }
  bool sendRedo() override { return ++redos, connected; }
  void onPageChanged(const QString& pageName) override { pages.push_back(pageName); }
  void testForInits(const DocumentStatePtr&) override { ++inits; }
  bool syncsToolbar() const override { return sync; }

  bool client = false;
  bool sync = false;
  bool connected = false;
  QStringList events;
  QStringList pages;
  int undos = 0, redos = 0, inits = 0;
};

// Keeps the renderer list and the selection as the editor controller would.
class RecordingRuntime : public DocumentRuntime {
 public:
  QCoro::Task<> stateChanged(DocumentStateChange change) override {
    changes.push_back(change);
    // Has to run before the list and the selection are touched, as the changes are derived against
    // both as they were.
    const RendererChanges made = deriveRendererChanges(change, list, selection);
    derived.push_back(made);
    // A new selection is taken over before the deselected ids are removed, so a renderer named in
    // both ends up unselected. Without a new one the present selection stays.
    if (made.selection) selection = made.selection;
    if (selection) std::erase_if(*selection, [&](const auto& r) { return made.deselected.contains(r->id()); });
    for (const auto& [old, replacement] : change.replacedAreas)
      selectedAreas.emplace_back(old.name(), replacement.name());
    // A reset from either side rebuilds the list from the page and wins over a replacement list.
    // With neither, the present list is kept.
    if (change.reset || made.reset) {
      list = createPageRenderers(change.state->page());
    } else if (made.replaced) {
      list = *made.replaced;
    }
    // Appended whichever branch ran, and before the setup below, so that new renderers are set up
    // with the rest.
    list.insert(list.end(), made.added.begin(), made.added.end());
    auto setup = setupRenderers(list, change.state->data(), nullptr, change.state->page());
    co_await setup;
    for (const auto& [old, created] : made.updated) updates.push_back({old->id(), idsOf(created)});
    if ((refreshOnCreate && !made.added.empty()) || change.refreshTool) ++toolRefreshes;
    if (change.documentChanged) unsaved = true;
  }
  // Counts each call, even one whose state holds no loaded document and so leaves the list alone.
  // Opening goes through load(), which is not counted.
  QCoro::Task<> reload(DocumentStatePtr state) override {
    ++reloads;
    if (const DocumentLoaded* loaded = asLoaded(state)) list = createPageRenderers(loaded->page());
    co_return;
  }
  QCoro::Task<> load(DocumentLoadedPtr state) override {
    list = createPageRenderers(state->page());
    auto setup = setupRenderers(list, state->data(), nullptr, state->page());
    co_await setup;
  }
  QCoro::Task<std::optional<AssetLocation>> save(DocumentStatePtr, bool) override { co_return std::nullopt; }
  QCoro::Task<> close() override {
    closed = true;
    co_return;
  }
  bool isClosed() const override { return closed; }
  void setLocation(const AssetLocation& l) override { location = l.path(); }
  void pageChanged(const QString& pageName, bool reset) override { pageChanges.push_back({pageName, reset}); }
  void teleport(QPointF, std::optional<double>) override {}
  RendererList renderers() const override { return list; }
  bool isEditable() const override { return editable; }
  QCoro::Task<> refresh(DocumentLoadSuccessPtr, bool) override {
    ++refreshes;
    co_return;
  }
  QCoro::Task<> refreshToolbar() override { co_return; }
  QCoro::Task<> refreshForegrounds(DocumentLoadSuccessPtr, bool) override { co_return; }
  QCoro::Task<> bake(DocumentLoadedPtr, std::optional<QSizeF>, std::optional<double>, bool) override {
    ++bakes;
    co_return;
  }
  void updateCursor(Qt::CursorShape) override {}

  RendererList list;
  // No value means no selection is tracked; a selection whose renderers were all deselected stays
  // as an empty list.
  std::optional<RendererList> selection;
  std::vector<DocumentStateChange> changes;
  // What each change made of the renderers.
  std::vector<RendererChanges> derived;
  // The areas the selection followed to their replacements.
  std::vector<std::pair<QString, QString>> selectedAreas;
  std::vector<std::pair<QString, bool>> pageChanges;
  // The old renderer's id with the ids of those that took its place, as one can become several.
  std::vector<std::pair<QString, QStringList>> updates;
  QString location;
  bool editable = true;
  bool refreshOnCreate = false;
  bool closed = false;
  bool unsaved = false;
  int reloads = 0, refreshes = 0, bakes = 0, toolRefreshes = 0;
};

// Background work that finishes only when the test lets it.
class HeldWorkers : public Workers {
 public:
  // Runs the oldest held job and resumes its caller.
  void releaseOne() {
    // Taken off the queue before it runs, so work queued by the job or its caller finds the queue
    // in order. Something must be held, since front() needs a non-empty queue.
    auto [job, done] = std::move(held.front());
    held.pop_front();
    job();
    done.complete();
  }
  void releaseAll() {
    while (!held.empty()) releaseOne();
  }
  std::deque<std::pair<std::function<void()>, Completer<>>> held;

 protected:
  // The queue gets a copy of the completer while this coroutine waits on its own, so completing
  // the copy has to wake the waiter here.
  QCoro::Task<> runJob(std::function<void()> job) override {
    Completer<> done;
    held.emplace_back(std::move(job), done);
    auto waiting = done.wait();
    co_await waiting;
  }
};

// Inline work that can be made to fail, as a worker lost mid-job would.
class FailingWorkers : public Workers {
 public:
  bool fail = false;

 protected:
  QCoro::Task<> runJob(std::function<void()> job) override {
    // Thrown inside the coroutine, so the error reaches whoever awaits the task, and the job does
    // not run.
    if (fail) throw std::runtime_error("worker lost");
    job();
    co_return;
  }
};

struct LoggedLine {
  LogLevel level;
  QString message;
  QString detail;
};

// A bloc over a document of the given pages, the first one open, with the
// runtime, the channel and whatever other ports the test sets.
class BlocFixture : public ::testing::Test {
 public:
  void open(std::vector<std::pair<QString, DocumentPage>> pages, DocumentBloc::Options extra = {}) {
    NoteData data;
    for (auto& [name, page] : pages) {
      auto [next, stem] = data.addPage(page, name);
      // addPage() hands back a new document, so each round must carry it on or the pages before
      // would be lost.
      data = next;
      // Not cleared between calls: a test that opens twice finds the second document's stems after
      // the first's.
      stems.push_back(stem);
    }
    openData(data, extra);
  }
  void openData(NoteData data, DocumentBloc::Options extra = {}) {
    extra.scheduler = &scheduler;
    bloc = std::make_unique<DocumentBloc>(nullptr, blocPorts(), nullptr, AssetLocation::local("/notes/a.qlet"), assets,
                                          DocumentBloc::Opening{.data = std::move(data)}, extra);
    run(bloc->load());
  }

  void run(QCoro::Task<> task) {
    auto t = std::move(task);
    settle();
  }
  // Lets every queued event finish (nothing here waits on real time).
  void settle() { scheduler.runDue(); }

  // A refusal fails the test but returns only from this helper. Where a refusal is expected, call
  // bloc->add() directly.
  void add(DocumentEvent event) { ASSERT_TRUE(bloc->add(std::move(event))); }

  DocumentPorts blocPorts() {
    DocumentPorts given = ports;
    given.runtime = runtime;
    given.collaboration = &channel;
    return given;
  }

  DocumentLoadSuccessPtr editing() const { return asEditing(bloc->state()); }
  // Needs an editing state, as the pointer is not checked. The reference belongs to that state, so
  // read it anew after each event.
  const DocumentPage& page() const { return editing()->page(); }

  std::shared_ptr<RecordingRuntime> runtime = std::make_shared<RecordingRuntime>();
  // The ports besides the runtime and the channel.
  DocumentPorts ports;
  RecordingChannel channel;
  std::shared_ptr<AssetService> assets = std::make_shared<AssetService>();
  ManualScheduler scheduler;
  std::vector<QString> stems;
  std::vector<LoggedLine> lines;
  ScopedLogSink sink{[this](LogLevel level, const QString& message, const QString& detail) {
    lines.push_back({level, message, detail});
  }};
  // Declared last and so destroyed first, while the scheduler, the channel and the log sink still
  // exist.
  std::unique_ptr<DocumentBloc> bloc;
};

}  // namespace quillet::test_support
