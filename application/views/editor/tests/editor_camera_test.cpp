// The camera of the real editor runtime: every route that moves it (wheel,
// pinch, keys, the zoom panel, panning into the next area) goes through the
// view locks and viewport limits of the open editor, and a zoom ends with a
// picture baked at the new zoom.

#include <application/views/editor/tests/editor_test_support.h>

#include <application/bloc/document_bloc.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_renderer.h>
#include <application/cubits/editor_view.h>
#include <application/cubits/transform_cubit.h>
#include <application/views/canvas/editor_canvas.h>
#include <application/views/editor/zoom_control_row.h>
#include <application/views/editor/zoom_panel.h>
#include <quillet_api/models/element/pen_element.h>
#include <quillet_api/protocol/document_event.h>

#include <QNativeGestureEvent>
#include <QSlider>
#include <QPointingDevice>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <numbers>

namespace quillet::test_support {
namespace {

using namespace std::chrono_literals;

class EditorCameraTest : public NewEditorPageTest {
 protected:
  void open() { ASSERT_TRUE(openNewPage(QSize(900, 600), 10000)); }

  EditorRuntime& runtime() { return *page->runtime(); }
  TransformCubit& camera() { return runtime().transform(); }
  QWidget& canvas() { return *page->canvas(); }
  RendererCubit& renderer() {
    return std::dynamic_pointer_cast<EditorController>(runtime().bloc().runtime())->rendererCubit();
  }
  void lock(PersistentLockState locks) { runtime().view()->updateLocks(locks); }
  void intent(const char* type, QVariantMap arguments = {}) {
    page->actions().invoke({QString::fromLatin1(type), std::move(arguments)});
  }
  // Wheel notches at the canvas point, as a mouse sends them.
  void wheel(QPoint notches, Qt::KeyboardModifiers modifiers, QPointF at = {450, 300}) {
    QWheelEvent event(at, canvas().mapToGlobal(at), QPoint(), notches * 120, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(&canvas(), &event);
  }
  // A touchpad pinch by that change of scale, in one step.
  void pinch(double change, QPointF at = {450, 300}) {
    const QPointingDevice pad(QStringLiteral("pad"), 9, QInputDevice::DeviceType::TouchPad,
                              QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 5, 0);
    for (auto [type, value] : {std::pair{Qt::BeginNativeGesture, 0.0}, std::pair{Qt::ZoomNativeGesture, change},
                               std::pair{Qt::EndNativeGesture, 0.0}}) {
      QNativeGestureEvent event(type, &pad, 2, at, canvas().mapTo(canvas().window(), at), canvas().mapToGlobal(at),
                                value, QPointF());
      QApplication::sendEvent(&canvas(), &event);
    }
  }
  // Until the bloc has handed everything over, bakes with their pause included.
  void settle() {
    TaskProbe<void> probe(runtime().bloc().idle());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          scheduler.advance(1ms);
          return probe.done();
        },
        20000));
  }
};

TEST_F(EditorCameraTest, TheViewLocksHoldOnEveryRoute) {
  open();
  const double zoom = camera().state().size;
  lock(PersistentLockState({.lockZoom = true, .lockRotation = true}));
  wheel({0, 3}, Qt::ControlModifier);
  EXPECT_EQ(camera().state().size, zoom) << "Ctrl+wheel";
  pinch(0.5);
  EXPECT_EQ(camera().state().size, zoom) << "a pinch";
  intent("ZoomIntent");
  intent("ZoomIntent", {{QStringLiteral("zoomOut"), true}});
  EXPECT_EQ(camera().state().size, zoom) << "the zoom keys";
  intent("RotateIntent", {{QStringLiteral("right"), true}});
  EXPECT_EQ(camera().state().rotation, 0) << "the rotation keys";
  // The zoom panel as well, greyed out: its step, field and slider all end in zoomTo.
  ZoomPanel& panel = *page->zoomPanel();
  EXPECT_FALSE(panel.zoomRow()->isEnabled());
  panel.zoomTo(200);
  panel.zoomRow()->slider()->setValue(panel.zoomRow()->slider()->maximum());
  EXPECT_EQ(camera().state().size, zoom) << "the zoom panel";
  panel.rotateTo(45);
  EXPECT_EQ(camera().state().rotation, 0) << "the rotation row";
  // Each lock holds its own quantity only.
  lock(PersistentLockState({.lockZoom = true}));
  panel.rotateTo(45);
  EXPECT_NEAR(camera().state().rotation, std::numbers::pi / 4, 1e-9);
  lock(PersistentLockState({.lockRotation = true}));
  ASSERT_TRUE(panel.rotationRow());
  EXPECT_FALSE(panel.rotationRow()->isEnabled());
  EXPECT_TRUE(panel.zoomRow()->isEnabled());
  panel.rotateTo(0);
  EXPECT_NEAR(camera().state().rotation, std::numbers::pi / 4, 1e-9) << "the rotation row";
  panel.zoomTo(200);
  EXPECT_DOUBLE_EQ(camera().state().size, 2);
  lock(PersistentLockState());
  panel.rotateTo(0);
  EXPECT_NEAR(camera().state().rotation, 0, 1e-9);

  lock(PersistentLockState({.lockHorizontal = true}));
  const QPointF at = camera().state().position;
  wheel({0, -2}, Qt::ShiftModifier);  // sideways
  EXPECT_EQ(camera().state().position, at);
  wheel({0, -2}, Qt::NoModifier);  // down
  EXPECT_EQ(camera().state().position.x(), at.x());
  EXPECT_GT(camera().state().position.y(), at.y());

  lock(PersistentLockState());
  intent("ZoomIntent");
  EXPECT_GT(camera().state().size, 2);
  wheel({0, 3}, Qt::ControlModifier);
  EXPECT_GT(camera().state().size, 2.2);
}

TEST_F(EditorCameraTest, TheViewportLimitsOfTheSettingsHold) {
  given([](const QuilletSettings& s) { return s.withLimitViewportPositive(true).withLimitViewportMultiplier(1); });
  open();
  // Up and to the left, into negative coordinates: the camera stops at 0.
  wheel({0, 5}, Qt::NoModifier);
  wheel({0, 5}, Qt::ShiftModifier);
  EXPECT_EQ(camera().state().position, QPointF(0, 0));
  // To the right, 1500 units: the page holds nothing there yet to pan to.
  wheel({0, -30}, Qt::ShiftModifier);
  EXPECT_EQ(camera().state().position.x(), 0);
  runtime().bloc().add(ElementsCreated(
      {.elements = List<PadElement>(
           {PenElement({.points = List<PathPoint>({PathPoint(2000, 100, 0.5), PathPoint(2100, 120, 0.5)}),
                        .property = PenProperty({.strokeWidth = 4})})})}));
  settle();
  wheel({0, -30}, Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(camera().state().position.x(), 1500);
}

TEST_F(EditorCameraTest, PanningPastTheEdgeOfAnAreaEntersTheNextOne) {
  given([](const QuilletSettings& s) { return s.withFlags({QStringLiteral("edgePanAreaSwitching")}); });
  open();
  const auto area = [](const char* name, double x) {
    return AreaPreset(
        {.area = Area({.name = QString::fromLatin1(name), .width = 1000, .height = 800, .position = QPointF(x, 0)})});
  };
  runtime().bloc().add(AreasCreated({.areas = List<AreaPreset>({area("A", 0), area("B", 1000)})}));
  runtime().bloc().add(CurrentAreaChanged({.name = QStringLiteral("A")}));
  settle();
  camera().teleport({0, 0}, 1.0, 0.0);
  // A view width beyond A's right edge is as far as A goes; past it is B.
  wheel({0, -30}, Qt::ShiftModifier);
  settle();
  const DocumentLoadSuccessPtr editing = asEditing(runtime().bloc().state());
  ASSERT_TRUE(editing);
  EXPECT_EQ(editing->currentAreaName(), QStringLiteral("B"));
  // At B's left edge, as far left as B allows.
  EXPECT_DOUBLE_EQ(camera().state().position.x(), 1000 - canvas().width());
}

TEST_F(EditorCameraTest, AFastPinchZoomsOutByAStepAndNeverThroughZero) {
  given([](const QuilletSettings& s) { return s.withZoomGestureSensitivity(2); });
  open();
  camera().teleport({0, 0}, 5.0, 0.0);
  // To 40 % in one step: twice as sensitive, that asks for a factor below 0.
  pinch(-0.6);
  EXPECT_DOUBLE_EQ(camera().state().size, 5 * TransformCubit::kMinZoomFactor);
}

TEST_F(EditorCameraTest, TheZoomKeysLeaveASharpPictureAtTheNewZoom) {
  open();
  runtime().bloc().add(
      ElementsCreated({.elements = List<PadElement>(
                           {PenElement({.points = List<PathPoint>({PathPoint(400, 280, 0.5), PathPoint(500, 320, 0.5)}),
                                        .property = PenProperty({.strokeWidth = 4})})})}));
  settle();
  const auto bakedAt = [&](double zoom) {
    const CameraViewport& viewport = renderer().viewport();
    return viewport.isBaked() && viewport.image && viewport.scale == zoom && viewport.unbakedElements.empty();
  };
  // Baked after the edit, at the zoom of the start, as after a pen stroke.
  TaskProbe<void> baking(runtime().bloc().delayedBake(QSizeF(canvas().size()), canvas().devicePixelRatioF()));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        scheduler.advance(10ms);
        return bakedAt(camera().state().size);
      },
      10000))
      << renderer().viewport().toString().toStdString() << " at " << camera().state().toString().toStdString();
  intent("ZoomIntent");
  const double zoom = camera().state().size;
  ASSERT_NE(renderer().viewport().scale, zoom);
  // Within a few milliseconds of the clock: no delayed bake of 100 ms counts.
  int clock = 0;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        if (clock < 50) scheduler.advance(1ms), ++clock;
        return bakedAt(zoom);
      },
      10000))
      << renderer().viewport().toString().toStdString();
}

}  // namespace
}  // namespace quillet::test_support
