/*
 * Surrounds a ToolCubit with an editor made for tests, to follow the life of the handlers and
 * foreground renderers it creates. The fixture is itself the controller the cubit talks to: it
 * answers from plain members and records what it is told. The cubit's factory makes probe
 * handlers, which enter themselves in a shared ledger, so a test can still count disposals after a
 * handler is gone. Tasks run on the host's manual clock, which the renderer runtime shares.
 */
#pragma once

#include <application/cubits/editor_renderer.h>
#include <application/cubits/editor_tool.h>
#include <application/cubits/tool_runtime_controller.h>
#include <application/handlers/tests/handler_test_host.h>
#include <application/renderers/renderer.h>
#include <quillet_api/models/document/document_info.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

namespace quillet::test_support {

// Counts what the runtime does with each handler it makes, by serial number,
// so that handlers already gone are still accounted for.
struct HandlerLedger {
  // A serial number without an entry belongs to a handler that has not been disposed.
  std::map<int, int> disposals;
  // The index is the serial number, so a failed check can name the tool of a handler that no
  // longer exists.
  std::vector<Tool> tools;
  int made() const { return int(tools.size()); }
};

// A foreground renderer that counts its disposals.
class CountingRenderer : public RendererBase {
 public:
  // The counter belongs to the caller and must outlive the renderer.
  explicit CountingRenderer(int* disposals) : disposals_(disposals) {}
  void build(QPainter&, QSizeF, const CameraTransform&, const ColorScheme*) override {}
  void dispose() override { ++*disposals_; }

 private:
  int* disposals_;
};

// Answers like the real handlers of each kind: grid and ruler toggle, undo
// acts on its own; every handler draws one counting foreground.
class ProbeHandler : public Handler {
 public:
  ProbeHandler(const Tool& tool, HandlerLedger& ledger, int* rendererDisposals)
      : Handler(tool), ledger_(ledger), serial_(ledger.made()), rendererDisposals_(rendererDisposals) {
    // The serial number was read from the ledger before this entry is added, so the first handler
    // gets 0 and finds its tool at index 0.
    ledger.tools.push_back(tool);
  }
  int serial() const { return serial_; }
  SelectState onSelected(HandlerHost&) override {
    if (tool().is<GridTool>() || tool().is<RulerTool>()) return SelectState::toggle;
    if (tool().is<UndoTool>()) return SelectState::none;
    return SelectState::normal;
  }
  Renderers createForegrounds(HandlerHost&, const DocumentPage&, const std::optional<Area>&) override {
    // Throws before anything is made, so a failed call leaves no renderer to be disposed.
    if (failForegrounds) throw std::runtime_error("no foregrounds");
    Renderers list{std::make_shared<CountingRenderer>(rendererDisposals_)};
    // The extra renderer comes from an ordinary element and does not count its disposal. A list
    // with both therefore raises the counter by one, not two.
    if (drawsElement) list.push_back(RendererBase::fromInstance(PadElement(TextureElement({.id = "drawn"}))));
    return list;
  }
  std::optional<Qt::CursorShape> cursor() const override { return Qt::CrossCursor; }
  QHash<QString, RendererState> rendererStates() const override { return states; }
  // Adds up instead of setting a flag, so a second disposal of the same handler shows as 2.
  void dispose(HandlerHost&) override { ++ledger_.disposals[serial_]; }

  // A test sets these on a live handler, which it reaches through the fixture's probe.
  bool failForegrounds = false;
  bool drawsElement = false;
  QHash<QString, RendererState> states;

 private:
  HandlerLedger& ledger_;
  int serial_;
  int* rendererDisposals_;
};

// The editor around the tool runtime: a real editing state with a tool bar,
// a real renderer runtime and the manual clock.
class ToolRuntimeTest : public ::testing::Test, public ToolRuntimeController {
 protected:
  static Tool pen(QString id) { return PenTool({.id = std::move(id)}); }
  static Tool grid(std::optional<QString> id) { return GridTool({.id = std::move(id)}); }

  // The default bar puts p1 at index 0, p2 at 1, the grid at 2 and undo at 3. Loading happens in
  // the body, when all the members are already built.
  ToolRuntimeTest() { load({pen("p1"), pen("p2"), grid("g"), Tool(UndoTool({.id = "u"}))}); }

  // Replaces the whole editing state, not just the tools. The cubit is not told; it sees the new
  // state when it next asks documentState.
  void load(std::vector<Tool> tools) {
    state = DocumentLoadSuccess::create(nullptr, nullptr, std::make_shared<AssetService>(),
                                        {NoteData(), DocumentPage(), QStringLiteral("0.Page"), std::nullopt,
                                         DocumentInfo({.tools = List<Tool>(std::move(tools))})});
  }
  const std::vector<Tool>& tools() const { return state->info().tools().vec(); }

  bool isClosed() const override { return closed; }
  DocumentStatePtr documentState() const override { return state; }
  HandlerHost* handlerHost() override { return &host; }
  RendererCubit& rendererCubit() override { return renderer; }
  bool isEditable() const override { return editable; }
  void resetInputState() override { ++inputResets; }
  // Keeps the last selection only, whereas the users sent below are all collected in order.
  void updateSelectedTool(const Tool& tool, int index) override { selectedTool.emplace(tool, index); }
  std::optional<QPointF> lastPointerPosition() const override { return pointer; }
  CameraTransform camera() const override { return host.transform; }
  void sendNetworkingUser(NetworkingUser user) override { sent.push_back(std::move(user)); }
  QString networkingName() const override { return QStringLiteral("Ada"); }

  // Runs the task to its end, moving the manual clock as it waits.
  template <class T>
  T run(QCoro::Task<T> task) {
    // An optional cannot hold void, so a bool takes its place for tasks without a result.
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    // This coroutine uses the locals through the lambda's captures, so the lambda must live as
    // long as the coroutine. It is a named variable declared before wrapper, and is therefore
    // destroyed after it.
    auto body = [&]() -> QCoro::Task<> {
      try {
        if constexpr (std::is_void_v<T>) {
          co_await task;
          result.emplace(true);
        } else {
          result.emplace(co_await task);
        }
      } catch (...) {
        error = std::current_exception();
      }
      done = true;
    };
    auto wrapper = body();
    // Allows the task one second of manual time, in steps of 1 ms.
    for (int i = 0; i < 1000 && !done; ++i) host.clock.advance(std::chrono::milliseconds(1));
    // ASSERT_TRUE would not compile here, since it returns without a value and this function may
    // have to return one.
    EXPECT_TRUE(done) << "the task never finished";
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
  }

  // Gives null for an empty pointer or a handler of another type; disposalsOf expects neither.
  ProbeHandler* probe(const HandlerPtr& handler) const { return dynamic_cast<ProbeHandler*>(handler.get()); }
  int disposalsOf(const HandlerPtr& handler) const {
    // Looks the number up without the index operator, which would add an entry and is not
    // available in a const method.
    auto it = ledger.disposals.find(probe(handler)->serial());
    return it == ledger.disposals.end() ? 0 : it->second;
  }
  // After the runtime is disposed every handler it ever made ended exactly once.
  void expectEachHandlerDisposedOnce() {
    // Ends the runtime, so a test calls this last. The index operator in the loop yields 0 for a
    // handler that was never disposed, so a leak fails the check just as a double disposal does.
    run(cubit.disposeRuntime(host));
    for (int serial = 0; serial < ledger.made(); ++serial)
      EXPECT_EQ(ledger.disposals[serial], 1)
          << "handler " << serial << " of " << ledger.tools[size_t(serial)].toString().toStdString();
  }

  // The order matters: the clock in host, the ledger and the counter are used by the cubit and its
  // handlers, so they are built first and destroyed last.
  HandlerTestHost host;
  HandlerLedger ledger;
  int rendererDisposals = 0;
  RendererCubit renderer{host.clock, [] { return RenderResolution::performance; }};
  ToolCubit cubit{host.clock, std::nullopt, [this](const Tool& tool) {
                    return std::make_unique<ProbeHandler>(tool, ledger, &rendererDisposals);
                  }};
  DocumentLoadSuccessPtr state;
  bool closed = false;
  bool editable = true;
  int inputResets = 0;
  std::optional<std::pair<Tool, int>> selectedTool;
  // Empty means that no pointer position is known.
  std::optional<QPointF> pointer;
  std::vector<NetworkingUser> sent;
};

}  // namespace quillet::test_support
