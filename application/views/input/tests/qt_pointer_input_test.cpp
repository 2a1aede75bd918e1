/*
 * Checks the device kind, buttons, phase and positions that Qt mouse, tablet and touch events turn
 * into. Mouse and touch events are sent to a shown window whose child canvas records what
 * `pointerInputsOf` makes of them, while tablet events are built by hand and converted directly.
 * The stylus cases go one step further and look up a shortcut with the resulting bits, so the
 * conversion and the input configuration are shown to agree.
 */
#include <application/views/input/qt_pointer_input.h>

#include <QApplication>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace quillet {
namespace {

namespace bits = pointer_buttons;

// Widgets need a QApplication, and a process can have just one, so the first call creates it and
// later calls find it. It stays alive until the process ends.
void ensurePointerInputApplication() {
  // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
  // static and not locals that end with the call.
  static int argc = 1;
  static char name[] = "qt_pointer_input_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// A canvas inside a window, offset from its corner, that keeps what each Qt
// pointer event became.
class RecordingCanvas final : public QWidget {
 public:
  // Without this attribute Qt does not deliver touch events to the widget.
  explicit RecordingCanvas(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_AcceptTouchEvents); }
  bool event(QEvent* e) override {
    // Overriding `event` catches mouse, tablet and touch in one place, and this check is what
    // makes the cast below valid.
    if (e->isPointerEvent()) {
      const PointerInputs got = pointerInputsOf(*static_cast<QPointerEvent*>(e));
      inputs.insert(inputs.end(), got.begin(), got.end());
      // Accepting the event keeps it from going on to the parent; for touch it also makes Qt send
      // this widget the updates and the release that follow the first press.
      e->accept();
      return true;
    }
    return QWidget::event(e);
  }
  PointerInputs inputs;
};

class QtPointerInputTest : public ::testing::Test {
 protected:
  QtPointerInputTest() {
    // Has to come before the first widget, which is why the window is created in the body and not
    // in a member initializer.
    ensurePointerInputApplication();
    window = std::make_unique<QWidget>();
    window->resize(400, 300);
    // The window owns the canvas as its Qt parent, so the plain pointer is valid as long as the
    // window is.
    canvas = new RecordingCanvas(window.get());
    canvas->setGeometry(100, 50, 300, 250);
    window->show();
  }
  std::unique_ptr<QWidget> window;
  RecordingCanvas* canvas = nullptr;
};

TEST_F(QtPointerInputTest, MouseClickGivesCanvasAndWindowPositionsAndButtons) {
  // Through the window, as the platform delivers it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // The point is in window coordinates. The canvas sits at (100, 50), so (110, 70) must arrive as
  // (10, 20) in the canvas and unchanged as the window position.
  QTest::mousePress(window->windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(110, 70));
  QTest::mouseRelease(window->windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(110, 70));
  ASSERT_EQ(canvas->inputs.size(), 2u);
  const PointerInput& down = canvas->inputs[0];
  EXPECT_EQ(down.phase, PointerPhase::down);
  EXPECT_EQ(down.event.kind, PointerDeviceKind::mouse);
  EXPECT_EQ(down.event.buttons, bits::secondary);
  EXPECT_EQ(down.event.localPosition, QPointF(10, 20));
  EXPECT_EQ(down.position, QPointF(110, 70));
  EXPECT_EQ(canvas->inputs[1].phase, PointerPhase::up);
  // The buttons are those still held after the event, and the release lifted the only one.
  EXPECT_EQ(canvas->inputs[1].event.buttons, 0);
}

TEST_F(QtPointerInputTest, StylusTipAndBarrelButtonsMapToOneSetOfBits) {
  const QPointingDevice pen(QStringLiteral("pen"), 7, QInputDevice::DeviceType::Stylus,
                            QPointingDevice::PointerType::Pen, QInputDevice::Capability::Pressure, 1, 3);
  const QPointingDevice eraser(QStringLiteral("eraser"), 8, QInputDevice::DeviceType::Stylus,
                               QPointingDevice::PointerType::Eraser, QInputDevice::Capability::Pressure, 1, 3);
  struct Case {
    const QPointingDevice* device;
    Qt::MouseButtons buttons;
    PointerDeviceKind kind;
    int bits;
    // What the input configuration makes of it, as the settings look it up.
    const char* source;
  };
  // The last column names the shortcut expected to win: a barrel button outranks the tip, and with
  // both barrel buttons down the second one outranks the first.
  const std::vector<Case> cases{
      {&pen, Qt::LeftButton, PointerDeviceKind::stylus, bits::primary, "pen"},
      {&pen, Qt::LeftButton | Qt::RightButton, PointerDeviceKind::stylus, bits::primary | bits::secondary, "first"},
      {&pen, Qt::LeftButton | Qt::MiddleButton, PointerDeviceKind::stylus, bits::primary | bits::middle, "second"},
      {&pen, Qt::RightButton | Qt::MiddleButton, PointerDeviceKind::stylus, bits::secondary | bits::middle, "second"},
      {&eraser, Qt::LeftButton, PointerDeviceKind::invertedStylus, bits::primary, "inverted"},
  };
  // Each slot gets a different name, so the name that comes back tells which slot the bits
  // selected.
  InputConfiguration config;
  config = config.withDoublePenShortcut(QStringLiteral("pen"))
               .withDoubleFirstPenButtonShortcut(QStringLiteral("first"))
               .withDoubleSecondPenButtonShortcut(QStringLiteral("second"))
               .withDoubleInvertedPenShortcut(QStringLiteral("inverted"));
  for (const Case& c : cases) {
    // The left button is given as the changed one in each case, while the last argument holds the
    // full pressed set, from which the expected bits follow.
    QTabletEvent press(QEvent::TabletPress, c.device, QPointF(5, 6), QPointF(5, 6), 0.25, 0, 0, 0, 0, 0, Qt::NoModifier,
                       Qt::LeftButton, c.buttons);
    const PointerInputs got = pointerInputsOf(press);
    ASSERT_EQ(got.size(), 1u) << c.source;
    EXPECT_EQ(got[0].event.kind, c.kind) << c.source;
    EXPECT_EQ(got[0].event.buttons, c.bits) << c.source;
    EXPECT_DOUBLE_EQ(got[0].event.pressure, 0.25) << c.source;
    // The 2 is the tap count, matching the double-tap slots filled above.
    EXPECT_EQ(config.getRepeatedTapShortcut(pointerKindOf(got[0].event.kind), got[0].event.buttons, 2),
              QString::fromLatin1(c.source));
  }
}

TEST_F(QtPointerInputTest, FingersAreSeparatePointersThatPressThePrimaryButton) {
  std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
  // Each sequence is sent as one touch event when its temporary object is destroyed at the end of
  // the statement.
  QTest::touchEvent(canvas, screen.get()).press(1, QPoint(10, 10)).press(2, QPoint(50, 10));
  // A single Qt event carries a release and a move here, and it must give two inputs with
  // different phases.
  QTest::touchEvent(canvas, screen.get()).release(1, QPoint(10, 10)).move(2, QPoint(60, 10));
  QTest::touchEvent(canvas, screen.get()).release(2, QPoint(60, 10));
  // The x coordinate is enough to tell the fingers apart: the first stays at 10, the second goes
  // from 50 to 60.
  std::vector<std::pair<PointerPhase, int>> seen;
  for (const PointerInput& e : canvas->inputs) {
    EXPECT_EQ(e.event.kind, PointerDeviceKind::touch);
    EXPECT_EQ(e.event.buttons, e.phase == PointerPhase::up ? 0 : bits::primary);
    seen.emplace_back(e.phase, e.event.localPosition.toPoint().x());
  }
  EXPECT_EQ(seen, (std::vector<std::pair<PointerPhase, int>>{{PointerPhase::down, 10},
                                                             {PointerPhase::down, 50},
                                                             {PointerPhase::up, 10},
                                                             {PointerPhase::move, 60},
                                                             {PointerPhase::up, 60}}));
  // Just the difference is checked, as the ids need not equal the 1 and 2 used above.
  EXPECT_NE(canvas->inputs[0].event.pointer, canvas->inputs[1].event.pointer);
}

}  // namespace
}  // namespace quillet
