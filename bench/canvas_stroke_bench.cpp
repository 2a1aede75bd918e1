// The latency of a stroke in progress on the editor canvas: from one pen move
// event to the canvas painted with the longer stroke, on a page of 10,000
// handwritten strokes that the renderer runtime has baked. The budget is one
// frame at 60 Hz (16.7 ms); it guards the code against itself, so it
// prints a budget. Beside it, for reference, the same move with the canvas's
// document layer painted anew (what a canvas without its cached layer pays).

#include "bench_support.h"
#include "dense_page_stroke.h"

#include <application/api/preferences/json_file_preferences_store.h>
#include <application/cubits/editor_input.h>
#include <application/cubits/editor_renderer.h>
#include <application/cubits/editor_tool.h>
#include <application/cubits/settings/package_version.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/cubits/settings/settings_window.h>
#include <application/cubits/tool_runtime_controller.h>
#include <application/cubits/transform_cubit.h>
#include <application/handlers/tests/handler_test_host.h>
#include <application/renderers/asset_service.h>
#include <application/views/canvas/editor_canvas.h>
#include <async_state/core/log_sink.h>
#include <async_state/workers/inline_workers.h>
#include <quillet_api/models/document/document_info.h>

#include <QApplication>
#include <QPointingDevice>
#include <QRandomGenerator>
#include <QTabletEvent>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

using namespace quillet;
using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kStrokes = 10000;

class NoVersion final : public PackageVersion {
 public:
  QCoro::Task<QString> version() override { co_return QStringLiteral("0"); }
};

// The editor around the canvas: every holder real, the pen handler real, the
// document a page of strokes; foreground refreshes go straight to the tool runtime.
class BenchEditor : public test_support::HandlerTestHost,
                    public EditorCanvasHost,
                    public ToolRuntimeController,
                    public RendererRuntimeHost {
 public:
  BenchEditor() {
    toolCubit.bindController(this);
    renderer.bindController(*this);
    editing = DocumentLoadSuccess::create(nullptr, nullptr, std::make_shared<AssetService>(),
                                          {NoteData(), page(), QStringLiteral("0.Page"), std::nullopt,
                                           DocumentInfo({.tools = List<Tool>({Tool(PenTool({.id = "pen"}))})})},
                                          {.currentCollection = "notes", .currentLayer = "l"});
  }

  static DocumentPage page() {
    QRandomGenerator random(24);
    std::vector<PadElement> elements;
    // Handwriting of 40 points a stroke.
    for (int s = 0; s < kStrokes; ++s) elements.push_back(PadElement(bench::denseStroke(random, std::nullopt, 40)));
    return DocumentPage(
        {.layers = List<DocumentLayer>({DocumentLayer({.id = "l", .content = List<PadElement>(elements)})})});
  }

  void drive(QCoro::Task<> task) {
    bool done = false;
    auto body = [](QCoro::Task<> inner, bool* finished) -> QCoro::Task<> {
      co_await inner;
      *finished = true;
    };
    auto wrapper = body(std::move(task), &done);
    while (!done) clock.advance(1ms);
  }

  // HandlerHost: the handler's stroke reaches the tool runtime's foregrounds.
  DocumentLoadSuccessPtr state() const override { return editing; }
  void refreshForegrounds() override { pending.push_back(toolCubit.refreshForegrounds(*this)); }
  void delayedRefreshForegrounds() override { refreshForegrounds(); }

  // EditorCanvasHost; the handler host's bake and intent keep their own overloads.
  using HandlerTestHost::delayedBake;
  using HandlerTestHost::invokeIntent;
  DocumentStatePtr documentState() const override { return editing; }
  HandlerHost* handlerHost() override { return this; }
  ToolRuntimeController& toolController() override { return *this; }
  const QuilletSettings& settings() const override { return quilletSettings; }
  Scheduler& scheduler() override { return clock; }
  CameraConstraints cameraConstraints() const override { return {}; }
  std::optional<Area> currentArea() const override { return std::nullopt; }
  bool isEditingText() const override { return false; }
  bool isEditable() const override { return true; }
  QCoro::Task<> bake(QSizeF, double) override { co_return; }
  void delayedBake(QSizeF, double) override {}
  void save() override {}
  QCoro::Task<QStringList> importDroppedContent(DroppedContent, QPointF) override { co_return QStringList(); }
  std::optional<SingleActivator> rotationActivator() const override { return std::nullopt; }
  const std::vector<ShortcutDefinition>* shortcutDefinitions() const override { return nullptr; }
  bool invokeIntent(const ShortcutIntent&) override { return false; }
  void showMessage(const QString&) override {}

  // ToolRuntimeController
  bool isClosed() const override { return false; }
  RendererCubit& rendererCubit() override { return renderer; }
  void resetInputState() override {}
  void updateSelectedTool(const Tool&, int) override {}
  std::optional<QPointF> lastPointerPosition() const override { return std::nullopt; }
  CameraTransform camera() const override { return transform.state(); }
  void sendNetworkingUser(NetworkingUser) override {}
  QString networkingName() const override { return {}; }

  // RendererRuntimeHost
  bool isDisposed() const override { return false; }
  TransformCubit& transformCubit() override { return transform; }
  std::optional<RuntimeDocument> activeDocument() const override { return RuntimeDocument::of(editing); }

  DocumentLoadSuccessPtr editing;
  TransformCubit transform{1};
  RendererCubit renderer{clock, [] { return RenderResolution::performance; }};
  ToolCubit toolCubit{clock};
  std::vector<QCoro::Task<>> pending;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  setLogSink([](LogLevel level, const QString& message, const QString& detail) {
    if (level <= LogLevel::Warning) std::fprintf(stderr, "%s %s\n", qPrintable(message), qPrintable(detail));
  });
  QTemporaryDir dir;
  InlineWorkers workers;
  BenchEditor editor;
  JsonFilePreferencesStore store(dir.filePath("prefs.json"), editor.clock, workers);
  NoSettingsWindow window;
  NoVersion version;
  SettingsCubit settings(QuilletSettings(), store, window, version);
  EditorInputCubit input(settings);

  editor.drive(editor.renderer.loadElements(RuntimeDocument::of(editor.editing)));
  editor.drive(editor.renderer.bake(RuntimeDocument::of(editor.editing), {QSizeF(kWidth, kHeight), 1.0, false, false}));
  editor.drive([](BenchEditor* e) -> QCoro::Task<> {
    co_await e->toolCubit.changeTool(*e, {.index = 0, .select = true});
  }(&editor));

  EditorCanvas canvas(EditorCanvasHolders{editor.renderer, editor.transform, editor.toolCubit, input}, editor);
  canvas.resize(kWidth, kHeight);
  canvas.show();
  QCoreApplication::processEvents();
  canvas.repaint();

  const QPointingDevice pen(QStringLiteral("pen"), 7, QInputDevice::DeviceType::Stylus,
                            QPointingDevice::PointerType::Pen,
                            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
  quint64 time = 1000;
  QPointF at(300, 300);
  auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
    QTabletEvent event(type, &pen, at, at, 0.5, 0, 0, 0, 0, 0, Qt::NoModifier,
                       type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton, buttons);
    event.setTimestamp(time += 8);
    QApplication::sendEvent(&canvas, &event);
  };
  auto moveAndPaint = [&] {
    at += QPointF(1.5, std::sin(at.x() / 20));
    send(QEvent::TabletMove, Qt::LeftButton);
    editor.clock.advance(0ms);
    canvas.repaint();
  };
  send(QEvent::TabletPress, Qt::LeftButton);
  for (int i = 0; i < 20; ++i) moveAndPaint();

  // The stroke in progress must be what is painted, or the figure measures nothing.
  if (editor.toolCubit.state().getAllForegrounds().empty()) {
    std::fprintf(stderr, "no stroke in progress on the canvas\n");
    return 2;
  }
  const double ours = bench::medianSeconds(60, moveAndPaint);
  // The same, with the document layer painted again every time.
  const double uncached = bench::medianSeconds(20, [&] {
    canvas.documentChanged();
    moveAndPaint();
  });
  send(QEvent::TabletRelease, Qt::NoButton);
  editor.clock.advance(100ms);

  bench::figure("pen move to painted stroke in progress, 10,000 strokes on the page", ours * 1e3, "ms");
  bench::figure("the same with the document layer repainted", uncached * 1e3, "ms");
  bench::figure("one frame at 60 Hz", 1000.0 / 60, "ms");
  bench::figure("peak memory", bench::peakMiB(), "MiB");
  bench::budget(1000.0 / 60, ours * 1e3, "ms");
  return 0;
}
