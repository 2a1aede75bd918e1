// Window states as the window manager sees them, read back with xprop.
#include <material_vireo/look/material_style.h>
#include <material_vireo/window/window_cubit.h>
#include <material_vireo/window/window_manager.h>
#include <material_vireo/window/window_title_bar.h>
#include <material_vireo/tests/x11_tests/x11_waits.h>

#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Runs xprop as a separate X client and returns its text, which is empty if the program does not
// start. Blocking here is fine, as the property is read from the X server, not from this process.
QString netWmState(const QWidget& window) {
  QProcess xprop;
  xprop.start("xprop", {"-id", QString::number(window.winId()), "_NET_WM_STATE"});
  xprop.waitForFinished(5000);
  return QString::fromUtf8(xprop.readAllStandardOutput());
}

// Waits until xprop shows (or no longer shows) the atom.
bool waitForState(const QWidget& window, const QString& atom, bool present) {
  // With a wait of 30000 this makes 300 tries. The time xprop itself takes comes on top, so the
  // real ceiling is somewhat higher.
  for (int i = 0; i < kX11Wait / 100; ++i) {
    if (netWmState(window).contains(atom) == present) return true;
    // Waits with the event loop running, so the window can handle what the window manager sends
    // between tries.
    QTest::qWait(100);
  }
  return false;
}

// The window, manager and cubit are initialised before the constructor body runs, so the bar can
// be built from them there. The application must already exist.
struct X11Fixture {
  X11Fixture() {
    window.resize(640, 400);
    auto* layout = new QVBoxLayout(&window);
    bar = new WindowTitleBar(manager, cubit, {.title = "Notes"}, false, &window);
    layout->addWidget(bar);
    layout->addStretch(1);
    // Set before show, as changing a window flag afterwards would hide the window.
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.show();
    // An EXPECT, as gtest's ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, kX11Wait));
  }
  QWidget window;
  WindowManager manager{&window};
  WindowCubit cubit{manager, false};
  WindowTitleBar* bar;
};

TEST(WindowStateX11Test, MaximizeButtonIsSeenByTheWindowManager) {
  X11Fixture f;
  WindowButtons* buttons = f.bar->windowButtons();
  buttons->maximizeButton()->click();
  EXPECT_TRUE(waitForState(f.window, "_NET_WM_STATE_MAXIMIZED_VERT", true)) << netWmState(f.window).toStdString();
  EXPECT_TRUE(netWmState(f.window).contains("_NET_WM_STATE_MAXIMIZED_HORZ"));
  // The button learns of the new state through an event to this process, which may come later than
  // the property xprop reads.
  EXPECT_TRUE(QTest::qWaitFor([&] { return buttons->maximizeButton()->toolTip() == "Restore"; }, 3000));
  buttons->maximizeButton()->click();
  EXPECT_TRUE(waitForState(f.window, "_NET_WM_STATE_MAXIMIZED_VERT", false));
  EXPECT_TRUE(QTest::qWaitFor([&] { return buttons->maximizeButton()->toolTip() == "Maximize"; }, 3000));
}

TEST(WindowStateX11Test, AlwaysOnTopIsSeenByTheWindowManager) {
  X11Fixture f;
  QMenu* menu = f.bar->windowButtons()->maximizeMenu();
  menu->actions()[0]->trigger();
  EXPECT_TRUE(waitForState(f.window, "_NET_WM_STATE_ABOVE", true)) << netWmState(f.window).toStdString();
  EXPECT_TRUE(f.window.isVisible());
  menu->actions()[0]->trigger();
  EXPECT_TRUE(waitForState(f.window, "_NET_WM_STATE_ABOVE", false));
}

TEST(WindowStateX11Test, FullScreenFollowsTheWindowManager) {
  X11Fixture f;
  f.cubit.changeFullScreen(true);
  EXPECT_TRUE(waitForState(f.window, "_NET_WM_STATE_FULLSCREEN", true)) << netWmState(f.window).toStdString();
  // Waits for the bar to follow before the exit button is clicked.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.bar->windowButtons()->exitFullScreenButton()->isVisible(); }, 3000));
  f.bar->windowButtons()->exitFullScreenButton()->click();
  EXPECT_TRUE(waitForState(f.window, "_NET_WM_STATE_FULLSCREEN", false));
  EXPECT_FALSE(f.cubit.state().fullScreen);
}

}  // namespace
}  // namespace quillet
