/*
 * Opens the canvas context menu on a real window and checks how entries turn into buttons, when a
 * chosen action runs and who gets Escape. The fixture's entries append their label to a shared
 * list when they act, so the tests read order and timing from that list. Because actions run only
 * after the menu has closed, a test clicks first and then waits on the event loop for the list to
 * grow.
 */
#include <application/views/canvas/canvas_context_menu.h>
#include <application/widgets/menus/context_menu.h>
#include <application/widgets/tests/widget_test_support.h>

#include <QAction>
#include <QMenu>
#include <QShortcut>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Member order matters: app is constructed before the widgets and destroyed after them. The canvas
// is a child of window, which deletes it.
struct CanvasMenuFixture {
  test_support::WidgetApp app;
  QWidget window;
  QWidget* canvas = new QWidget(&window);
  QStringList ran;
  CanvasMenuFixture() {
    window.resize(800, 600);
    canvas->setGeometry(100, 50, 600, 500);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // The action keeps the fixture and the raw label pointer, so both must outlive it; string
  // literals do.
  ContextMenuItem item(const char* label) {
    return {.label = QString::fromLatin1(label), .icon = 0xe14c, .action = [this, label] {
              // The menu is gone by the time an entry acts.
              bool open = false;
              // A menu object may still exist after closing, so isClosed() decides, not mere
              // presence. A menu still open adds a suffix that makes the label comparisons fail.
              for (auto* menu : window.findChildren<ContextMenu*>()) open = open || !menu->isClosed();
              ran << QString::fromLatin1(label) + (open ? " (menu open)" : "");
            }};
  }
  // Matches by prefix and returns the first hit, or null when no button fits.
  QToolButton* button(ContextMenu* menu, const QString& label) {
    for (auto* b : menu->box()->findChildren<QToolButton*>())
      if (b->text().startsWith(label)) return b;
    return nullptr;
  }
};

TEST(CanvasContextMenuTest, AHandlersEntriesBecomeTheShellsMenuAndActOnceItHasClosed) {
  CanvasMenuFixture f;
  ContextMenuEntries entries{f.item("Delete"), ContextMenuItem{.label = "Paste"},
                             ContextMenuGroup{.label = "Arrange", .items = {f.item("Bring to front")}}};
  ContextMenu* menu = openCanvasContextMenu(f.canvas, QPointF(20, 30), entries);
  ASSERT_TRUE(menu);
  // Opened where the canvas was pressed, in the window's coordinates.
  EXPECT_EQ(menu->boxGeometry().topLeft(), QPoint(120, 80));
  ASSERT_TRUE(f.button(menu, "Delete") && f.button(menu, "Paste") && f.button(menu, "Arrange"));
  EXPECT_FALSE(f.button(menu, "Paste")->isEnabled()) << "an entry without an action is shown greyed";
  EXPECT_FALSE(f.button(menu, "Delete")->icon().isNull());

  f.button(menu, "Delete")->click();
  EXPECT_TRUE(f.ran.isEmpty()) << "not while the menu is up";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.ran.isEmpty(); }));
  EXPECT_EQ(f.ran, QStringList{"Delete"});

  menu = openCanvasContextMenu(f.canvas, QPointF(20, 30), entries);
  auto* submenu = f.button(menu, "Arrange")->findChild<QMenu*>();
  ASSERT_TRUE(submenu && submenu->actions().size() == 1);
  submenu->actions().front()->trigger();
  // The list still holds "Delete" from the first menu, so the second action brings it to two.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.ran.size() == 2; }));
  EXPECT_EQ(f.ran.back(), "Bring to front");
  // The submenu's actions went with the menu.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.window.findChildren<QAction*>().isEmpty(); }));
}

// The window's Escape shortcut (the editor's exit) does not take the key
// from an open menu: Escape closes the menu, and only then reaches the window.
TEST(CanvasContextMenuTest, EscapeClosesTheMenuBeforeTheWindowsShortcutSeesIt) {
  CanvasMenuFixture f;
  int exits = 0;
  auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), &f.window);
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, [&] { ++exits; });
  f.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
  ContextMenu* menu = openCanvasContextMenu(f.canvas, QPointF(20, 30), {f.item("Delete")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->box()->hasFocus(); }));
  QTest::keyClick(menu->box(), Qt::Key_Escape);
  EXPECT_TRUE(menu->isClosed());
  EXPECT_EQ(exits, 0);
  // The same key now raises the count to 1, which proves the shortcut was live while the menu held
  // Escape back.
  QTest::keyClick(&f.window, Qt::Key_Escape);
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(f.ran.isEmpty());
}

}  // namespace
}  // namespace quillet
