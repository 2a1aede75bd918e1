/*
 * Sets up a canvas in a shown window so that tests can send it input and read back what came of
 * it. Events go straight to the canvas with times chosen by the test; the tool cubit's handlers
 * append what reaches them to one shared list. The fixture is itself both the canvas's host and
 * the tool controller, so bakes, saves, drops, intents and messages end up in its own members.
 * Timers run on the host's manual clock and move only when a test advances it.
 */
#pragma once

#include <application/cubits/editor_input.h>
#include <application/cubits/editor_renderer.h>
#include <application/cubits/editor_tool.h>
#include <application/cubits/settings/tests/settings_cubit_fixture.h>
#include <application/cubits/tool_runtime_controller.h>
#include <application/cubits/transform_cubit.h>
#include <application/handlers/tests/handler_test_host.h>
#include <application/renderers/asset_service.h>
#include <application/views/canvas/editor_canvas.h>
#include <application/views/canvas/viewport_input_coordinator.h>
#include <application/views/input/gesture_recognizer.h>
#include <application/widgets/tests/widget_test_support.h>
#include <application/renderers/renderer.h>
#include <async_state/async/completer.h>
#include <async_state/async/ready_task.h>
#include <quillet_api/models/document/document_info.h>
#include <tov_sysapi/channel/method_channel.h>
#include <tov_sysapi/channel/sysapi_protocol.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace quillet::test_support {

// What a handler was asked to do, in order, with the tool it was made for.
struct HandlerCall {
  QString what;
  // Empty when the tool has no id.
  QString tool;
  // Filled for down, move, up and hover; default for the other calls.
  PointerEvent event;
  // Filled for scale start and update, taps, long presses and the context menu. Pointer calls
  // leave it at (0, 0) and carry their position in the event; a scale end fills neither.
  QPointF position;
};

// A foreground whose setup waits until the test opens the gate, so that
// installing a tool takes as long as the test wants.
class GatedRenderer : public RendererBase {
 public:
  explicit GatedRenderer(Completer<> gate) : gate_(std::move(gate)) {}
  // Whoever awaits the setup is held until the gate completes.
  QCoro::Task<> setup(NoteData, AssetService*, DocumentPage) override { return gate_.wait(); }
  void build(QPainter&, QSizeF, const CameraTransform&, const ColorScheme*) override {}

 private:
  Completer<> gate_;
};

// Records every input call it gets.
class RecordingHandler : public Handler {
 public:
  // The list belongs to the fixture and must outlive the handler, which keeps a reference to it.
  RecordingHandler(const Tool& tool, std::vector<HandlerCall>& calls, std::optional<Completer<>> gate)
      : Handler(tool), calls_(calls), gate_(std::move(gate)) {}
  Renderers createForegrounds(HandlerHost&, const DocumentPage&, const std::optional<Area>&) override {
    // Without a gate there is no foreground, so nothing here holds up the installation.
    if (!gate_) return {};
    return {std::make_shared<GatedRenderer>(*gate_)};
  }
  void onPointerDown(const PointerEvent& e, const EventContext&) override {
    add("down", e);
    // The down is recorded before the throw. With failDowns at 2, the first two downs throw and
    // the third passes; the first test keeps the counter from going below 0.
    if (failDowns > 0 && failDowns--) throw std::runtime_error("broken handler");
  }
  void onPointerMove(const PointerEvent& e, const EventContext&) override { add("move", e); }
  void onPointerUp(const PointerEvent& e, const EventContext&) override { add("up", e); }
  void onPointerHover(const PointerEvent& e, const EventContext&) override { add("hover", e); }
  bool onScaleStart(const ScaleStartDetails& d, const EventContext&) override {
    add("scaleStart", {}, d.localFocalPoint);
    // A test sets keepsScale to false to have the handler answer false to a scale start.
    return keepsScale;
  }
  void onScaleUpdate(const ScaleUpdateDetails& d, const EventContext&) override {
    add("scaleUpdate", {}, d.localFocalPoint);
  }
  void onScaleEnd(const ScaleEndDetails&, const EventContext&) override { add("scaleEnd", {}); }
  void onTapUp(const TapUpDetails& d, const EventContext&) override { add("tap", {}, d.localPosition); }
  void onSecondaryTapUp(const TapUpDetails& d, const EventContext&) override {
    add("secondaryTap", {}, d.localPosition);
  }
  void onLongPressDown(const LongPressDetails& d) override { add("longPressDown", {}, d.localPosition); }
  void onLongPressEnd(const LongPressDetails& d, const EventContext&) override {
    add("longPressEnd", {}, d.localPosition);
  }
  void onContextMenu(QPointF position, const EventContext&) override { add("contextMenu", {}, position); }

  bool keepsScale = true;
  int failDowns = 0;

 private:
  void add(const char* what, PointerEvent e, QPointF position = {}) {
    calls_.push_back({QString::fromLatin1(what), tool().id().value_or(QString()), e, position});
  }
  std::vector<HandlerCall>& calls_;
  std::optional<Completer<>> gate_;
};

// An editor around a real canvas: real holders, a real editing state with
// four pens on its tool bar, real settings and the manual clock; what the
// canvas asks of the editor is recorded.
class CanvasTest : public SettingsCubitTest, public EditorCanvasHost, public ToolRuntimeController {
 protected:
  CanvasTest() {
    // A widget needs the application object, so this comes before the window is made.
    ensureWidgetApplication();
    std::vector<Tool> tools;
    // The pens get the ids p0 to p3, which is what a recorded call shows as its tool.
    for (int i = 0; i < 4; ++i) tools.push_back(PenTool({.id = QStringLiteral("p%1").arg(i)}));
    state = DocumentLoadSuccess::create(nullptr, nullptr, std::make_shared<AssetService>(),
                                        {NoteData(), DocumentPage(), QStringLiteral("0.Page"), std::nullopt,
                                         DocumentInfo({.tools = List<Tool>(std::move(tools))})});
    documentState_ = state;
    // Bound before the canvas exists, so the cubit already has its controller when the canvas is
    // built over it.
    toolCubit.bindController(this);
    input.setToolRuntime(nullptr);
    window = std::make_unique<QWidget>();
    window->resize(500, 400);
    // The window is the parent and deletes the canvas; the raw pointer only refers to it.
    canvas = new EditorCanvas(EditorCanvasHolders{renderer, transform, toolCubit, input}, *this, window.get());
    // Away from the window's corner, so window and canvas points differ.
    canvas->setGeometry(100, 50, 400, 300);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // An input step that threw is logged, never shown: it fails the test here.
  void TearDown() override {
    // Destroys the canvas first and then lets five seconds pass, so that timers still pending run
    // out with the canvas gone. The log is read last and thus also covers what those late
    // callbacks reported.
    window.reset();
    host.clock.advance(std::chrono::seconds(5));
    for (const auto& line : log.problems())
      ADD_FAILURE() << line.message.toStdString() << ": " << line.detail.toStdString();
  }

  // Applies the edit to the settings cubit and copies the result into the host, because settings()
  // answers from that copy and not from the cubit.
  template <class Edit>
  void useSettings(Edit edit) {
    given(edit);
    host.quilletSettings = cubit->state();
  }

  // EditorCanvasHost
  DocumentStatePtr documentState() const override { return documentState_; }
  HandlerHost* handlerHost() override { return &host; }
  ToolRuntimeController& toolController() override { return *this; }
  const QuilletSettings& settings() const override { return host.quilletSettings; }
  Scheduler& scheduler() override { return host.clock; }
  CameraConstraints cameraConstraints() const override {
    // Made afresh at each call, so changed flags and a resized canvas show at once. The view size
    // starts at 400 by 300.
    CameraConstraints constraints;
    const List<QString>& flags = host.quilletSettings.flags();
    constraints.flags = QStringList(flags.begin(), flags.end());
    constraints.viewSize = QSizeF(canvas->size());
    return constraints;
  }
  std::optional<Area> currentArea() const override { return std::nullopt; }
  bool isEditingText() const override { return false; }
  bool isEditable() const override { return editable; }
  QCoro::Task<> bake(QSizeF size, double) override {
    // Keeps only the viewport size and returns a finished task, so a bake takes no time on the
    // clock.
    bakes.push_back(size);
    return readyTask();
  }
  void delayedBake(QSizeF, double) override { ++delayedBakes; }
  void save() override { ++saves; }
  QCoro::Task<QStringList> importDroppedContent(DroppedContent content, QPointF position) override {
    // Recorded before the answer is chosen, so a test can inspect the drop while its import is
    // still waiting.
    drops.emplace_back(std::move(content), position);
    // With pendingDrop set the import stays open until the test completes it; otherwise it answers
    // at once with dropErrors, an empty list unless a test fills it.
    if (pendingDrop) return pendingDrop->wait();
    return answer(dropErrors);
  }
  std::optional<SingleActivator> rotationActivator() const override {
    return SingleActivator::of(Qt::Key_Space, Qt::ShiftModifier);
  }
  const std::vector<ShortcutDefinition>* shortcutDefinitions() const override { return &definitions; }
  bool invokeIntent(const ShortcutIntent& intent) override {
    // Notes the type alone and reports every intent as handled.
    intents.push_back(intent.type);
    return true;
  }
  void showMessage(const QString& text) override { messages.push_back(text); }

  // A coroutine that takes the errors by value, so its frame holds its own copy and a later change
  // to dropErrors does not reach it.
  static QCoro::Task<QStringList> answer(QStringList errors) { co_return errors; }

  // ToolRuntimeController
  bool isClosed() const override { return false; }
  RendererCubit& rendererCubit() override { return renderer; }
  void resetInputState() override { input.resetInputState(); }
  void updateSelectedTool(const Tool&, int) override {}
  std::optional<QPointF> lastPointerPosition() const override { return input.state().lastPosition(); }
  CameraTransform camera() const override { return transform.state(); }
  void sendNetworkingUser(NetworkingUser) override {}
  QString networkingName() const override { return {}; }

  // Sends a mouse event to the canvas at a canvas point and event time (ms).
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons, quint64 time,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Gives the same point in three coordinate systems. With the canvas at (100, 50), the canvas
    // point (20, 30) is (120, 80) in the window, so code that mixes up the two gets a visibly
    // different result.
    QMouseEvent event(type, at, canvas->mapTo(window.get(), at), canvas->mapToGlobal(at), button, buttons, modifiers,
                      QPointingDevice::primaryPointingDevice());
    // The times come from the test rather than a real clock, so gaps between events are exact.
    event.setTimestamp(time);
    // Sent directly to the canvas, without the window choosing a receiver, and handled before the
    // call returns.
    QApplication::sendEvent(canvas, &event);
  }
  void click(QPointF at, quint64 time, Qt::MouseButton button = Qt::LeftButton) {
    mouse(QEvent::MouseButtonPress, at, button, button, time);
    // The release follows 30 ms after the press and reports no buttons held, as Qt does once the
    // last one is up. Clicks at 0 and 100 therefore leave 70 ms between release and next press.
    mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton, time + 30);
  }
  void tablet(QEvent::Type type, QPointF at, double pressure, Qt::MouseButtons buttons, quint64 time) {
    // A move names no button as its cause, while every other type names the left one; the buttons
    // held are passed separately. Tilt, rotation and the remaining axes are 0.
    QTabletEvent event(type, &pen, at, canvas->mapToGlobal(at), pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                       type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton, buttons);
    event.setTimestamp(time);
    QApplication::sendEvent(canvas, &event);
  }
  // The system services' drop event at a canvas point, as the window's
  // plug-in sends it.
  void dropOnCanvas(QPoint at, const QVariantList& items) {
    // The drop event carries window coordinates, so the canvas point (20, 30) is sent as (120,
    // 80).
    const QPoint inWindow = canvas->mapTo(canvas->window(), at);
    PlatformMessenger::instance().sendToApplication(sysapi::kDropChannel, sysapi::kDropEvent,
                                                    sysapi::dropEventMap("drop", inWindow.x(), inWindow.y(), items));
  }
  std::vector<QString> callNames() const {
    std::vector<QString> names;
    for (const HandlerCall& call : calls) names.push_back(call.what);
    return names;
  }
  // Runs pending timers and coroutines waiting on the clock.
  void advance(int ms) {
    // Goes in steps of 1 ms so that chained timers fall due in turn: one set at step 10 for 20 ms
    // can still fire at step 30 of the same call.
    for (int i = 0; i < ms; ++i) host.clock.advance(std::chrono::milliseconds(1));
  }

  HandlerTestHost host;
  // Declared before the tool cubit, whose handlers write to it, and so destroyed after it.
  std::vector<HandlerCall> calls;
  // Set before a tool is installed, that tool's installation waits for it.
  std::optional<Completer<>> installGate;
  RendererCubit renderer{host.clock, [] { return RenderResolution::performance; }};
  TransformCubit transform{1};
  // Runs for each handler made and reads the gate at that moment, so changing the gate affects
  // only handlers made afterwards.
  ToolCubit toolCubit{host.clock, std::nullopt, [this](const Tool& tool) {
                        return std::make_unique<RecordingHandler>(tool, calls, installGate);
                      }};
  // The settings cubit comes from the base class and is therefore there before this member is
  // built.
  EditorInputCubit input{*cubit};
  DocumentLoadSuccessPtr state;
  DocumentStatePtr documentState_;
  bool editable = true;
  // A single known shortcut; when it is invoked, UndoIntent appears in intents.
  std::vector<ShortcutDefinition> definitions{{QStringLiteral("undo"), {QStringLiteral("UndoIntent"), {}}, {}}};
  // Announces only position and pressure, which matches the zeros that tablet() sends for the
  // other axes.
  const QPointingDevice pen{QStringLiteral("pen"),
                            7,
                            QInputDevice::DeviceType::Stylus,
                            QPointingDevice::PointerType::Pen,
                            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure,
                            1,
                            3};

  // Declared after the cubits the canvas refers to: members go in reverse order, so even without
  // TearDown the canvas would be destroyed before them.
  std::unique_ptr<QWidget> window;
  // Owned by the window and no longer valid once TearDown has reset it.
  EditorCanvas* canvas = nullptr;
  std::vector<QSizeF> bakes;
  int delayedBakes = 0;
  int saves = 0;
  // Each drop's content with the document position the canvas worked out for it.
  std::vector<std::pair<DroppedContent, QPointF>> drops;
  QStringList dropErrors;
  // Set, an import answers when the test completes it.
  std::optional<Completer<QStringList>> pendingDrop;
  std::vector<QString> intents;
  std::vector<QString> messages;
};

}  // namespace quillet::test_support
