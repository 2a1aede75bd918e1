// The canvas under real X input: xdotool moves the pointer, presses its
// buttons and holds keys on a private X server, as a user would.
#include <application/views/canvas/tests/canvas_fixture.h>
#include <material_vireo/tests/x11_tests/x11_waits.h>

#include <QProcess>
#include <QStandardPaths>

#include <numbers>

namespace quillet::test_support {
namespace {

class CanvasX11Test : public CanvasTest {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is missing";
    window->activateWindow();
    window->raise();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), kX11Wait));
    canvas->setFocus();
  }
  // Window points are canvas points moved by the canvas's offset (100, 50).
  void xdotool(QStringList arguments) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << arguments.join(' ').toStdString();
  }
  void pointerTo(QPointF canvasPoint) {
    const QPoint at = canvas->mapTo(window.get(), canvasPoint.toPoint());
    xdotool(
        {"mousemove", "--window", QString::number(window->winId()), QString::number(at.x()), QString::number(at.y())});
  }
  bool handlerHeard(const QString& what) {
    return QTest::qWaitFor(
        [&] {
          for (const HandlerCall& call : calls)
            if (call.what == what) return true;
          return false;
        },
        kX11Wait);
  }
};

TEST_F(CanvasX11Test, AMouseDragReachesTheHandlerInCanvasPoints) {
  pointerTo({50, 50});
  xdotool({"mousedown", "1"});
  pointerTo({150, 100});
  xdotool({"mouseup", "1"});
  ASSERT_TRUE(handlerHeard("up"));
  std::vector<HandlerCall> presses;
  for (const HandlerCall& call : calls)
    if (call.what == "down" || call.what == "up") presses.push_back(call);
  ASSERT_EQ(presses.size(), 2u);
  EXPECT_EQ(presses[0].event.localPosition, QPointF(50, 50));
  EXPECT_EQ(presses[0].event.kind, PointerDeviceKind::mouse);
  EXPECT_EQ(presses[0].event.buttons, pointer_buttons::primary);
  EXPECT_EQ(presses[1].event.localPosition, QPointF(150, 100));
}

TEST_F(CanvasX11Test, HoldingShiftSpaceWhileDraggingRotatesTheCamera) {
  const QPointF centre(200, 150);
  pointerTo(centre + QPointF(100, 0));
  xdotool({"keydown", "shift+space"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }, kX11Wait));
  xdotool({"mousedown", "1"});
  pointerTo(centre + QPointF(0, 100));
  xdotool({"mouseup", "1"});
  xdotool({"keyup", "shift+space"});
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return std::abs(transform.state().rotation - std::numbers::pi / 2) < 1e-6; }, kX11Wait))
      << "rotation " << transform.state().rotation;
  // The handler, had it heard the press, would have heard it before the turn.
  for (const HandlerCall& call : calls) EXPECT_NE(call.what, "down");
}

}  // namespace
}  // namespace quillet::test_support
