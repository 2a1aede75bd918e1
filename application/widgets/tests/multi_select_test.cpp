/*
 * Exercises selection by click and reordering by drag, first apart and then on the same list. A
 * controller holds the selected ids and tells listeners of changes; a region listens to it to show
 * or drop its bar; a list reports drags through a signal. The last test joins them: clicks on rows
 * are turned into ids through the list's current order, so selection has to keep following the
 * rows after a drag moves them.
 */
#include <application/widgets/lists/multi_select_region.h>
#include <application/widgets/lists/reorderable_list.h>
#include <application/widgets/tests/widget_test_support.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(MultiSelectControllerTest, SelectionModeAndNotifications) {
  test_support::WidgetApp app;
  MultiSelectController<QString> controller;
  QSignalSpy changed(&controller, &MultiSelectNotifier::changed);
  controller.enableSelectionMode();
  EXPECT_TRUE(controller.selectionMode());
  EXPECT_TRUE(controller.selectedIds().isEmpty());
  controller.enableSelectionMode();  // already on: nothing to tell
  EXPECT_EQ(changed.size(), 1);

  controller.toggle("a");
  controller.toggle("a");  // the last id gone ends the mode, the flag included
  EXPECT_FALSE(controller.selectionMode());
  EXPECT_EQ(changed.size(), 3);

  controller.select("b");
  const QList<QString> before = controller.selectedIds();
  controller.select("b");  // already selected: no notification
  EXPECT_EQ(changed.size(), 4);
  controller.selectAll({"b"});  // always notifies
  EXPECT_EQ(changed.size(), 5);
  controller.selectAll({"c", "a"});
  EXPECT_EQ(before, QList<QString>{"b"});  // a snapshot
  // selectAll adds to the selection instead of replacing it: "b" stays first, then "c" and "a"
  // follow in the order given.
  EXPECT_EQ(controller.selectedIds(), (QList<QString>{"b", "c", "a"}));
  controller.clear();
  EXPECT_FALSE(controller.selectionMode());
  // The sixth notification came from selectAll with two ids and the seventh from clear(), so
  // several ids added at once, or dropped together with the mode, count as one change.
  EXPECT_EQ(changed.size(), 7);
}

TEST(MultiSelectControllerTest, CtrlTogglesAndShiftSelectsTheRangeFromTheAnchor) {
  test_support::WidgetApp app;
  MultiSelectController<QString> controller;
  const QList<QString> ids{"p0", "p1", "p2", "p3", "p4"};
  // The caller owns the anchor and passes it to each call, which may update it; -1 stands for no
  // row yet.
  int anchor = -1;
  EXPECT_FALSE(applyClickSelection(controller, ids, 1, Qt::NoModifier, anchor));  // a tap, not a selection
  EXPECT_TRUE(applyClickSelection(controller, ids, 3, Qt::ControlModifier, anchor));
  EXPECT_TRUE(applyClickSelection(controller, ids, 1, Qt::ShiftModifier, anchor));
  // The Ctrl click on 3 selected p3 and set the anchor there. The Shift click on 1 covers rows 1
  // to 3: p3 is already in, so p1 and p2 are appended in list order.
  EXPECT_EQ(controller.selectedIds(), (QList<QString>{"p3", "p1", "p2"}));
  EXPECT_TRUE(applyClickSelection(controller, ids, 2, Qt::ControlModifier, anchor));
  EXPECT_EQ(controller.selectedIds(), (QList<QString>{"p3", "p1"}));
  // Row 7 lies outside the five ids, so the click is reported as not handled.
  EXPECT_FALSE(applyClickSelection(controller, ids, 7, Qt::ControlModifier, anchor));
}

TEST(MultiSelectRegionTest, TheBarShowsOnlyInSelectionModeAndAnOwnControllerGoesWithTheRegion) {
  test_support::WidgetApp app;
  MultiSelectController<QString> given;
  int bars = 0;
  auto region = std::make_unique<MultiSelectRegion<QString>>(
      [](QWidget* parent, MultiSelectController<QString>&) { return new QLabel(QStringLiteral("rows"), parent); },
      [&](QWidget* parent, MultiSelectController<QString>& c) {
        ++bars;
        return new QLabel(QString::number(c.selectedIds().size()), parent);
      },
      &given);
  EXPECT_FALSE(region->bar());
  given.select("a");
  ASSERT_TRUE(region->bar());
  EXPECT_EQ(static_cast<QLabel*>(region->bar())->text(), QStringLiteral("1"));
  given.select("b");
  // The builder writes the count into the label once, so a text of 2 means that it ran again.
  // Fetch bar() anew after a selection change instead of keeping the pointer.
  EXPECT_EQ(static_cast<QLabel*>(region->bar())->text(), QStringLiteral("2"));
  given.clear();
  EXPECT_FALSE(region->bar());
  region.reset();
  EXPECT_TRUE(given.selectedIds().isEmpty());  // the caller's controller outlives the region

  MultiSelectRegion<QString> plain(
      [](QWidget* parent, MultiSelectController<QString>&) { return new QLabel(QStringLiteral("rows"), parent); });
  // No controller was passed in, so the region supplies its own, reached through controller().
  plain.controller().select("x");
  EXPECT_FALSE(plain.bar());  // no bar builder: only the content
}

// A shown window with one 40-pixel row per flag, where the flag enables the row's handle. Members
// are built in declaration order, so the application must stay ahead of the window, and the window
// ahead of the list it owns.
struct ReorderFixture {
  test_support::WidgetApp app;
  QWidget window;
  ReorderableList* list = new ReorderableList(&window);
  ReorderFixture(std::vector<bool> enabled) {
    window.resize(300, 400);
    for (int i = 0; i < int(enabled.size()); ++i) {
      auto* row = new QLabel(QStringLiteral("row %1").arg(i));
      row->setObjectName(QStringLiteral("row%1").arg(i));
      row->setFixedHeight(40);
      list->addItem(new ReorderableListItem(row, i, enabled[std::size_t(i)]));
    }
    list->resize(300, 400);
    window.show();
    // drag() maps points between live widgets, so the window has to be shown and laid out first.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Reads the object names, which travel with the row widgets, and so shows moves that renumbered
  // item indexes would hide.
  QStringList order() const {
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names.push_back(list->itemAt(i)->row()->objectName());
    return names;
  }
  // Presses the row's handle and lets go over the middle of the row at `to`.
  void drag(int from, int to) {
    QWidget* handle = list->itemAt(from)->handle();
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    QWidget* target = list->itemAt(to);
    // Aims 5 pixels past the target's middle in the direction of the drag. For an item 40 high
    // that is y = 25 going down and y = 15 going up.
    const QPoint over = target->mapTo(list, QPoint(10, target->height() / 2 + (to > from ? 5 : -5)));
    const QPoint inHandle = handle->mapFrom(list, over);
    // Built by hand so that the move carries the left button as held. The position is relative to
    // the handle and may lie far outside it. sendEvent delivers it before returning, so the move
    // is handled ahead of the release.
    QMouseEvent move(QEvent::MouseMove, inHandle, handle->mapToGlobal(inHandle), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, inHandle);
  }
};

TEST(ReorderableListTest, TheHandleDragsARowToWhereItIsLetGo) {
  ReorderFixture f({true, true, true, false});
  QSignalSpy reordered(f.list, &ReorderableList::reordered);
  f.drag(0, 2);
  EXPECT_EQ(f.order(), (QStringList{"row1", "row2", "row0", "row3"}));
  ASSERT_EQ(reordered.size(), 1);
  EXPECT_EQ(reordered[0][0].toInt(), 0);
  EXPECT_EQ(reordered[0][1].toInt(), 2);
  // The moved item was created with index 0, so the list renumbers its items after a drop.
  EXPECT_EQ(f.list->itemAt(2)->index(), 2);

  f.drag(3, 0);  // its handle shows but is disabled
  EXPECT_EQ(reordered.size(), 1);
  EXPECT_EQ(f.order(), (QStringList{"row1", "row2", "row0", "row3"}));
}

TEST(ReorderableListTest, ARegionSelectsWithCtrlAndShiftAndReordersByDrag) {
  ReorderFixture f({true, true, true, true});
  MultiSelectController<QString> controller;
  std::vector<int> taps;
  // The ids come from a callback, not a fixed list, so a click after a drag is matched against the
  // order of that moment.
  selectOnClicks<QString>(
      f.list, controller, [&] { return QList<QString>(f.order()); }, [&](int index) { taps.push_back(index); });
  QTest::mouseClick(f.list->itemAt(1)->row(), Qt::LeftButton, Qt::ControlModifier);
  QTest::mouseClick(f.list->itemAt(3)->row(), Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(controller.selectedIds(), (QList<QString>{"row1", "row2", "row3"}));
  EXPECT_TRUE(controller.selectionMode());
  QTest::mouseClick(f.list->itemAt(0)->row(), Qt::LeftButton);
  // A plain click goes to the tap callback even while selection mode is on, and leaves the three
  // selected rows alone.
  EXPECT_EQ(taps, std::vector<int>{0});
  EXPECT_EQ(controller.selectedIds().size(), 3);

  f.drag(3, 0);
  EXPECT_EQ(f.order(), (QStringList{"row3", "row0", "row1", "row2"}));
  // Position 2 held row2 before the drag and holds row1 now; a stale order would have dropped the
  // wrong id.
  QTest::mouseClick(f.list->itemAt(2)->row(), Qt::LeftButton, Qt::ControlModifier);  // row1 off
  EXPECT_EQ(controller.selectedIds(), (QList<QString>{"row2", "row3"}));
}

}  // namespace
}  // namespace quillet
