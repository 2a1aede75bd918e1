#pragma once

#include <application/cubits/editor_renderer.h>
#include <application/cubits/transform_cubit.h>
#include <application/renderers/elements/texture_renderer.h>
#include <application/renderers/tests/render_test_support.h>
#include <application/renderers/view_painter.h>
#include <async_state/time/manual_scheduler.h>
#include <quillet_api/models/page/document_page.h>

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

namespace quillet::test_support {

// Alpha comes first, so all three are opaque. The values do not fit a signed 32-bit integer, hence
// the wider type.
constexpr std::int64_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF;

// The same pixels, whatever the formats of the two images.
inline bool samePixels(const QImage& a, const QImage& b) {
  return a.size() == b.size() && a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

// The editor as the runtime sees it: a camera and the loaded document.
class TestRuntimeHost : public RendererRuntimeHost {
 public:
  bool isDisposed() const override { return disposed; }
  TransformCubit& transformCubit() override { return camera; }
  std::optional<RuntimeDocument> activeDocument() const override { return document; }
  void viewportUpdated(const CameraViewport&) override { ++viewportUpdates; }

  TransformCubit camera{1};
  // Empty until a test loads or assigns one; bake and the tests dereference it without a check.
  std::optional<RuntimeDocument> document;
  bool disposed = false;
  int viewportUpdates = 0;
};

// A filled box that counts the calls the runtime makes and can fail them.
class ProbeRenderer : public TextureRenderer {
 public:
  ProbeRenderer(QString id, QRectF rect, std::uint32_t color, std::optional<QString> layer = {})
      : TextureRenderer(
            TextureElement({.id = id,
                            .texture = PatternTexture({.boxWidth = 0, .boxHeight = 0, .boxColor = SRGBColor(color)}),
                            .firstPosition = rect.topLeft(),
                            .secondPosition = rect.bottomRight()}),
            std::move(layer)) {}

  // The call is counted before it can fail, so a failed attempt shows up in visibleCalls too. With
  // failVisible at 1 the first call throws and the second succeeds.
  QCoro::Task<> onVisible(NoteData, AssetService*, CameraTransform) override {
    ++visibleCalls;
    if (failVisible > 0) {
      --failVisible;
      throw std::runtime_error("broken picture");
    }
    co_return;
  }
  void onHidden() override { ++hiddenCalls; }
  QCoro::Task<> updateView(NoteData, AssetService*, CameraTransform camera) override {
    ++viewCalls;
    // Keeps the latest camera only; viewCalls tells how many there were.
    lastCamera = camera;
    co_return;
  }

  int visibleCalls = 0, hiddenCalls = 0, viewCalls = 0, failVisible = 0;
  CameraTransform lastCamera;
};

// The same box as ProbeRenderer draws, but as a document element, for tests in which the runtime
// makes the renderer itself.
inline PadElement boxElement(QString id, QRectF rect, std::uint32_t color) {
  return PadElement(
      TextureElement({.id = id,
                      .texture = PatternTexture({.boxWidth = 0, .boxHeight = 0, .boxColor = SRGBColor(color)}),
                      .firstPosition = rect.topLeft(),
                      .secondPosition = rect.bottomRight()}));
}

inline DocumentLayer layer(QString id, std::vector<PadElement> content) {
  return DocumentLayer({.id = id, .content = List<PadElement>(std::move(content))});
}

class RendererRuntimeTest : public ::testing::Test {
 protected:
  // The application object must exist before anything is painted, and the host is bound before a
  // test makes its first call.
  void SetUp() override {
    ensureGuiApplication();
    runtime.bindController(host);
  }
  void TearDown() override {
    // Set before close, so that whatever still asks the host while closing finds it disposed.
    host.disposed = true;
    runtime.close();
  }

  // Runs the task to its end, moving the manual clock as it waits.
  void run(QCoro::Task<> task) {
    // The flags live here and the coroutine reaches them through pointers. The task is passed as a
    // parameter, which moves it into the coroutine's frame and keeps it alive across its waits.
    bool done = false;
    std::exception_ptr error;
    auto body = [](QCoro::Task<> inner, bool* finished, std::exception_ptr* failure) -> QCoro::Task<> {
      try {
        co_await inner;
      } catch (...) {
        *failure = std::current_exception();
      }
      *finished = true;
    };
    auto wrapper = body(std::move(task), &done, &error);
    // Moves at most 10 seconds of manual time in steps of 1 ms, so a task that waits for something
    // else ends in a failed test and not in a hang.
    for (int i = 0; i < 10000 && !done; ++i) scheduler.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(done) << "the task never finished";
    // An exception from the task surfaces in the test body, as if the call had been synchronous.
    if (error) std::rethrow_exception(error);
  }

  void load(std::vector<DocumentLayer> layers, std::optional<QString> current = std::nullopt,
            QSet<QString> hidden = {}) {
    // The host gets the document before the load starts, so the runtime sees the same one through
    // activeDocument and through the argument.
    host.document = RuntimeDocument{NoteData(), DocumentPage({.layers = List<DocumentLayer>(std::move(layers))}),
                                    nullptr, std::move(hidden), std::move(current)};
    run(runtime.loadElements(*host.document));
  }

  void bake(RendererCubit::BakeOptions options = {}) {
    // Fills in the size of the fixture's view when a test names none.
    if (!options.viewportSize) options.viewportSize = QSizeF(100, 100);
    run(runtime.bake(*host.document, options));
  }

  // What the canvas shows now.
  QImage paintCanvas(int w = 100, int h = 100) const {
    QImage image = transparentImage(w, h);
    QPainter painter(&image);
    ViewPainter view;
    // Without the background, pixels that no element covers stay transparent, so a test can tell
    // drawn from empty by alpha.
    view.renderBackground = false;
    view.cameraViewport = runtime.state().cameraViewport;
    view.transform = host.camera.state();
    view.paint(painter, QSizeF(w, h));
    return image;
  }

  // Clock, resolution and host come before the runtime, which uses the first two from its
  // construction on. A test may change resolution later, as the runtime reads it through the
  // callback.
  ManualScheduler scheduler;
  RenderResolution resolution = RenderResolution::performance;
  TestRuntimeHost host;
  RendererCubit runtime{scheduler, [this] { return resolution; }, sizedState()};

 private:
  // Gives the viewport a size from the start. It is static because it runs while the members are
  // still being initialised.
  static RendererRuntimeState sizedState() {
    CameraViewport viewport;
    viewport.viewportSize = QSizeF(100, 100);
    return RendererRuntimeState{std::make_shared<const CameraViewport>(viewport), {}, {}};
  }
};

}  // namespace quillet::test_support
