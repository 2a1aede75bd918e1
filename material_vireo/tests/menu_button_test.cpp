/*
 * Opens menus through a button and through a right-click region, and checks whether they show and
 * at which global position. Each case makes the kit application before its widgets, since Qt needs
 * one, and shows the window active before it clicks or sends an event. Positions are compared in
 * global coordinates because a popup is a window of its own.
 */
#include <material_vireo/widgets/menu_button.h>

#include "kit_test_support.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

namespace quillet {
namespace {

TEST(MenuButtonTest, TogglesItsMenuAndShowsItOpen) {
  test_support::KitApp app;
  QWidget window;
  auto* menu = new QMenu(&window);
  menu->addAction("One");
  auto* button = new MenuButton(menu, {}, "More", true, false, nullptr, &window);
  test_support::showActive(window);
  button->click();
  EXPECT_TRUE(menu->isVisible());
  EXPECT_TRUE(button->isChecked());
  // The menu is open here, so this call closes it; the click below must then open it again.
  toggleMenu(menu, button);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_FALSE(button->isChecked());
  button->click();
  EXPECT_TRUE(menu->isVisible());
  menu->close();

  MenuButton disabled(new QMenu(&window), {}, {}, false);
  disabled.click();
  EXPECT_FALSE(disabled.menu()->isVisible());
}

TEST(MenuButtonTest, CalculatedOffsetOpensBelowTheButtonInsideALargerAnchor) {
  test_support::KitApp app;
  QWidget window;
  window.resize(400, 300);
  std::unique_ptr<QMenu> menu(new QMenu);
  menu->addAction("One");
  auto* button = new MenuButton(menu.get(), {}, {}, true, true, &window, &window);
  // Away from the anchor's corner, so a menu placed from the larger anchor instead of the button
  // would miss the expected point.
  button->move(120, 40);
  test_support::showActive(window);
  button->click();
  EXPECT_EQ(menu->pos(), button->mapToGlobal(QPoint(0, button->height())));
  menu->close();
}

TEST(ContextRegionTest, SecondaryClickOpensTheMenuWhereThePointerIs) {
  test_support::KitApp app;
  QWidget window;
  window.resize(400, 300);
  auto* layout = new QHBoxLayout(&window);
  QAction action("Delete");
  auto* region = new ContextRegion(
      [](MenuButton* button, QMenu*) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->addWidget(new QLabel("Layer"));
        rowLayout->addWidget(button);
        return row;
      },
      {&action}, "Options", &window);
  layout->addWidget(region);
  test_support::showActive(window);
  // Nothing closes the menu between the passes, so the second event has to move it from (10, 10)
  // to (200, 100).
  for (const QPoint at : {QPoint(10, 10), QPoint(200, 100)}) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, region->mapToGlobal(at));
    QApplication::sendEvent(region, &event);
    EXPECT_TRUE(region->menu()->isVisible());
    EXPECT_EQ(region->menu()->pos(), region->mapToGlobal(at));
  }
  EXPECT_EQ(region->button()->toolTip(), "Options");
}

}  // namespace
}  // namespace quillet
