/*
 * Checks which parts the title bar shows for its options, and how its buttons, the cubit and the
 * window manager keep in step. Each test builds a fixture in which one window, manager and cubit
 * stand behind the bar. State is driven from several sides, by button clicks, menu actions, the
 * cubit and the manager's signal, and then read back from the others. Tests that ask for a
 * button's visibility show the window first, as a child of a hidden window does not count as
 * visible.
 */
#include <material_vireo/window/window_cubit.h>
#include <material_vireo/window/window_manager.h>
#include <material_vireo/window/window_title_bar.h>

#include "kit_test_support.h"

#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {
namespace {

// The order of the members matters: the application must exist before the first widget, the
// manager takes the window's address, and the cubit takes the manager.
struct TitleBarFixture {
  test_support::KitApp app;
  QWidget window;
  WindowManager manager{&window};
  WindowCubit cubit{manager, false};
  // Call this once per fixture, as QWidget::setLayout does not replace a layout already installed.
  // The bar belongs to the window.
  WindowTitleBar* make(WindowTitleBarOptions options, bool native = false) {
    auto* bar = new WindowTitleBar(manager, cubit, std::move(options), native, &window);
    window.setLayout(new QVBoxLayout);
    window.layout()->addWidget(bar);
    return bar;
  }
};

TEST(WindowTitleBarTest, NativeTitleBarHidesButtonsAndDragArea) {
  TitleBarFixture f;
  auto* bar = f.make({.title = "Notes"}, true);
  EXPECT_EQ(bar->windowButtons(), nullptr);
  EXPECT_EQ(bar->freeSpace(), nullptr);
  EXPECT_EQ(bar->preferredHeight(), 56);
  // Switching at run time creates the parts, so they are fetched anew after the call; the pointers
  // read before were null.
  bar->setNativeTitleBar(false);
  EXPECT_NE(bar->windowButtons(), nullptr);
  EXPECT_NE(bar->freeSpace(), nullptr);
  EXPECT_EQ(bar->divider(), nullptr);  // no actions, no divider

  TitleBarFixture g;
  auto* hidden = g.make({.title = "Notes", .hideWithNativeTitleBar = true}, true);
  EXPECT_EQ(hidden->preferredHeight(), 0);
  // The maximum is checked too, as it is what stops a layout from giving the bar room.
  EXPECT_EQ(hidden->maximumHeight(), 0);
}

TEST(WindowTitleBarTest, ActionsGetADividerAndInViewBarsNoButtons) {
  TitleBarFixture f;
  auto* bar = f.make({.title = "Notes", .actions = {new QToolButton}});
  ASSERT_NE(bar->divider(), nullptr);
  // 0.48 * 56 is 26.88, which the cast cuts to 26.
  EXPECT_EQ(bar->divider()->height(), int(0.48 * 56));
  TitleBarFixture g;
  // The native flag is false here, so the in-view option alone removes the buttons.
  EXPECT_EQ(g.make({.title = "Embedded", .inView = true})->windowButtons(), nullptr);
}

TEST(WindowTitleBarTest, PreferredHeightCountsTheTabBar) {
  TitleBarFixture f;
  auto* tabs = new QWidget;
  tabs->setFixedHeight(46);
  // Gives its height through sizeHint alone: 56 for the bar and 46 for this make the 102 expected.
  struct Fixed : QWidget {
    QSize sizeHint() const override { return {100, 46}; }
  };
  EXPECT_EQ(f.make({.title = "Settings", .bottom = new Fixed})->preferredHeight(), 102);
  delete tabs;
}

TEST(WindowTitleBarTest, FullScreenShowsOnlyTheExitButtonAndFollowsTheSystem) {
  TitleBarFixture f;
  auto* bar = f.make({.title = "Notes"});
  test_support::showActive(f.window);
  WindowButtons* buttons = bar->windowButtons();
  f.cubit.changeFullScreen(true);
  EXPECT_TRUE(f.cubit.state().fullScreen);
  EXPECT_TRUE(buttons->exitFullScreenButton()->isVisible());
  EXPECT_FALSE(buttons->minimizeButton()->isVisible());
  EXPECT_EQ(buttons->maximizeButton()->toolTip(), "Restore");
  buttons->exitFullScreenButton()->click();
  EXPECT_FALSE(f.cubit.state().fullScreen);
  EXPECT_TRUE(buttons->minimizeButton()->isVisible());
  EXPECT_FALSE(buttons->exitFullScreenButton()->isVisible());
  // Full screen left by the system, not by a button (the real window manager's
  // side is checked under X11).
  f.cubit.changeFullScreen(true);
  // Emitted by hand in place of the system, so the cubit must clear its flag without a call to
  // changeFullScreen(false).
  Q_EMIT f.manager.leftFullScreen();
  EXPECT_FALSE(f.cubit.state().fullScreen);
}

TEST(WindowTitleBarTest, MaximizeMenuTogglesAlwaysOnTop) {
  TitleBarFixture f;
  auto* bar = f.make({.title = "Notes"});
  test_support::showActive(f.window);
  WindowButtons* buttons = bar->windowButtons();
  QMenu* menu = buttons->maximizeMenu();
  QTest::mousePress(buttons->maximizeButton(), Qt::RightButton);
  EXPECT_TRUE(menu->isVisible());
  // An assertion that ends the test, as the lines below index both actions.
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), "Always On Top");
  EXPECT_EQ(menu->actions()[1]->text(), "Full Screen");
  menu->actions()[0]->trigger();
  EXPECT_TRUE(buttons->isOnTop());
  EXPECT_TRUE(f.manager.isAlwaysOnTop());
  EXPECT_EQ(menu->actions()[0]->text(), "Exit Always On Top");
  // Qt hides a window whose flags change until it is shown again, so staying visible is part of
  // what the toggle must do.
  EXPECT_TRUE(f.window.isVisible());
  menu->actions()[0]->trigger();
  EXPECT_FALSE(buttons->isOnTop());
  EXPECT_FALSE(menu->actions()[0]->data().toBool());  // the pin is an outline again
  buttons->maximizeButton()->click();
  EXPECT_TRUE(f.window.isMaximized());
  EXPECT_EQ(buttons->maximizeButton()->toolTip(), "Restore");
  buttons->maximizeButton()->click();
  EXPECT_FALSE(f.window.isMaximized());
}

}  // namespace
}  // namespace quillet
