/*
 * Exercises the context menu both through its awaitable function and as a widget made directly.
 * The fixture starts a coroutine that waits for the menu's answer and stores it, so a test can
 * open a menu, act on it and then look at the answer without blocking. Entries close the menu
 * themselves by passing a value to close(), whereas the barrier and Escape end it without one. The
 * keyboard test skips the coroutine and listens to the menu's finished signal.
 */
#include <application/widgets/menus/context_menu.h>
#include <application/widgets/tests/widget_test_support.h>
#include <async_state/async/detach.h>

#include <QAction>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Declared ahead because the coroutine takes a fixture pointer while the fixture's open() calls
// the coroutine.
struct MenuFixture;
// A coroutine of its own: a lambda's captures would die with the lambda.
QCoro::Task<> askContextMenu(MenuFixture* f, QPoint at, bool compact);

struct MenuFixture {
  test_support::WidgetApp app;
  QWidget window;
  // Two levels: the outer optional is empty while the menu is still open, the inner one is empty
  // when it was dismissed without a value.
  std::optional<std::optional<QVariant>> answer;
  QAction child{QStringLiteral("Child")};
  int pressed = 0;
  MenuFixture() {
    window.resize(800, 600);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // The tests address buttons by position: 0 closes with a value, 1 only counts its presses, 2 has
  // a submenu. The last has neither action nor children and gets no button, so it must not shift
  // the others.
  std::vector<ContextMenuEntry> entries() {
    return {{.label = "Copy", .onPressed = [](ContextMenu& menu) { menu.close(QStringLiteral("copied")); }},
            {.label = "Stay", .onPressed = [this](ContextMenu&) { ++pressed; }},
            {.label = "More", .children = {&child}},
            {.label = "Nothing"}};
  }
  ContextMenu* open(QPoint at, bool compact) {
    // The task runs up to its first suspension inside this call, so the menu already exists when
    // the search below starts.
    detach(askContextMenu(this, at, compact), QStringLiteral("menu"));
    // An earlier menu may still be a child of the window after closing, so closed ones are
    // skipped; otherwise a second open() could return the first menu.
    for (auto* menu : window.findChildren<ContextMenu*>())
      if (!menu->isClosed()) return menu;
    return nullptr;
  }
  QList<QToolButton*> buttons(ContextMenu* menu) { return menu->box()->findChildren<QToolButton*>(); }
};

// The fixture is passed as a pointer and written to after the wait, so it must outlive the menu.
QCoro::Task<> askContextMenu(MenuFixture* f, QPoint at, bool compact) {
  f->answer = co_await showContextMenu(
      &f->window, at, [f] { return f->entries(); }, compact);
}

TEST(ContextMenuTest, ItemsDecideWhetherTheMenuCloses) {
  MenuFixture f;
  ContextMenu* menu = f.open(QPoint(100, 100), false);
  ASSERT_TRUE(menu);
  // The entry of neither kind makes no control.
  ASSERT_EQ(f.buttons(menu).size(), 3);
  EXPECT_TRUE(f.buttons(menu)[2]->text().endsWith(QStringLiteral("\u203a")));  // the submenu's caret
  f.buttons(menu)[1]->click();
  EXPECT_EQ(f.pressed, 1);
  EXPECT_FALSE(f.answer);  // still open
  f.buttons(menu)[0]->click();
  ASSERT_TRUE(f.answer);
  // The first star unwraps "answered", the second the value itself.
  EXPECT_EQ(**f.answer, QVariant(QStringLiteral("copied")));
}

TEST(ContextMenuTest, APressOnTheBarrierDismissesWithNoValue) {
  MenuFixture f;
  ContextMenu* menu = f.open(QPoint(100, 100), false);
  ASSERT_TRUE(menu);
  // The point lies far from the menu opened at (100, 100) but still on the widget, whose area
  // reaches beyond its box.
  QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(700, 500));
  ASSERT_TRUE(f.answer);
  // One star only: an answer did arrive, and it holds no value.
  EXPECT_EQ(*f.answer, std::nullopt);
}

TEST(ContextMenuTest, StaysOnTheWindowAndIsARowOnMobileLayouts) {
  MenuFixture f;
  // Ten pixels from the window's lower right corner, so a box placed there unchanged would run
  // over the edge. With 800 x 600 the last pixels are 799 and 599.
  ContextMenu* menu = f.open(QPoint(790, 590), false);
  ASSERT_TRUE(menu);
  const QRect box = menu->boxGeometry();
  EXPECT_LE(box.right(), 799);
  EXPECT_LE(box.bottom(), 599);
  EXPECT_LE(box.width(), 300);
  // Closed first so that open() finds the compact menu below.
  menu->close();

  ContextMenu* compact = f.open(QPoint(10, 10), true);
  ASSERT_TRUE(compact);
  EXPECT_LE(compact->boxGeometry().height(), 60);
  EXPECT_GT(compact->boxGeometry().width(), compact->boxGeometry().height());
  const auto row = f.buttons(compact);
  ASSERT_EQ(row.size(), 3);
  // The compact row carries the label in the tool tip.
  EXPECT_EQ(row[0]->toolTip(), QStringLiteral("Copy"));
  EXPECT_EQ(row[0]->iconSize(), QSize(30, 30));
}

TEST(ContextMenuTest, ArrowsWalkTheEnabledEntriesReturnChoosesAndEscapeDismisses) {
  MenuFixture f;
  const auto choosing = [](const char* result) {
    return [result](ContextMenu& menu) { menu.close(QString::fromLatin1(result)); };
  };
  // Returns the menu itself, so the caller has to connect to finished before sending the key that
  // ends it.
  const auto open = [&] {
    return new ContextMenu(&f.window, QPoint(50, 50), [&] {
      return std::vector<ContextMenuEntry>{{.label = "Cut", .onPressed = choosing("cut")},
                                           {.label = "Greyed", .onPressed = choosing("greyed"), .enabled = false},
                                           {.label = "Paste", .onPressed = choosing("paste")}};
    }, false);
  };
  // The focus widget is looked up at each press because the arrows move it; a stored pointer would
  // keep sending keys to the first one.
  const auto press = [&](Qt::Key key) { QTest::keyClick(f.window.focusWidget(), key); };
  const auto focused = [&] { return qobject_cast<QToolButton*>(f.window.focusWidget()); };

  ContextMenu* menu = open();
  std::optional<std::optional<QVariant>> result;
  QObject::connect(menu, &ContextMenu::finished, [&](std::optional<QVariant> r) { result = r; });
  ASSERT_EQ(f.window.focusWidget(), menu->box()) << "no entry is current at first";
  press(Qt::Key_Down);
  ASSERT_TRUE(focused());
  EXPECT_EQ(focused()->text(), "Cut");
  press(Qt::Key_Down);
  EXPECT_EQ(focused()->text(), "Paste") << "the greyed entry is passed over";
  press(Qt::Key_Down);
  EXPECT_EQ(focused()->text(), "Cut") << "and the walk wraps";
  // The walk stands on "Cut", the first entry, so Up wraps to "Paste" and Return then chooses it.
  press(Qt::Key_Up);
  press(Qt::Key_Return);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, QVariant(QStringLiteral("paste")));

  menu = open();
  // The result of the first menu is cleared so it can't pass for the second one's, and the new
  // menu object needs its own connection.
  result.reset();
  QObject::connect(menu, &ContextMenu::finished, [&](std::optional<QVariant> r) { result = r; });
  press(Qt::Key_Escape);
  ASSERT_TRUE(result);
  EXPECT_FALSE(*result) << "dismissed";
}

}  // namespace
}  // namespace quillet
