/*
 * Drives the toolbar with synthetic mouse and wheel events over a real document bloc, tool cubit
 * and view cubit. A tap on a tool reaches the recording host, which notes the index and sets it on
 * the cubit, so the bar sees the choice as it would in the editor. Reordering and removing go
 * through the document instead and have to settle before they are checked. Results are read from
 * the document, from the cubit's selection or from the buttons' properties. Two tests need no bar:
 * one paints a single button and one checks the size arithmetic.
 */
#include <application/views/chrome/edit_toolbar.h>
#include <application/views/chrome/tests/chrome_test_support.h>
#include <application/views/chrome/tool_slot_button.h>
#include <application/views/chrome/toolbar_metrics.h>
#include <application/widgets/plain_text.h>

#include <application/cubits/editor_view.h>

#include <QImage>
#include <QMenu>
#include <QPalette>
#include <QTest>
#include <QWheelEvent>
#include <QScrollBar>
#include <QScrollArea>
#include <QToolButton>

namespace quillet::test_support {
namespace {

TEST(ToolSlotButtonTest, TheCaretIsDrawnAtTheEdgeItPointsTo) {
  ensureChromeApplication();
  ToolSlotButton button;
  button.setFixedSize(48, 48);
  QPalette palette = button.palette();
  // Red sets the caret apart from the rest of the button when single pixels are read back.
  palette.setColor(QPalette::WindowText, Qt::red);
  button.setPalette(palette);
  // The middle of each side, 3 pixels in from the edge of a 48 pixel button: 48 / 2 = 24 and 48 -
  // 3 = 45.
  const QPoint up(24, 3), down(24, 45), left(3, 24), right(45, 24);
  struct Case {
    const char* indicator;
    QPoint drawn;
  } cases[] = {{"up", up}, {"down", down}, {"left", left}, {"right", right}};
  for (const Case& c : cases) {
    button.setProperty("indicator", QString::fromLatin1(c.indicator));
    // grab() paints the button anew, so the property set just before takes effect without an event
    // loop.
    const QImage image = button.grab().toImage();
    for (const QPoint edge : {up, down, left, right}) {
      const QColor color = image.pixelColor(edge);
      // Thresholds instead of an exact color, since smoothed edges blend with the background.
      const bool red = color.red() > 200 && color.green() < 80 && color.blue() < 80;
      // Compares in both directions: the caret must be at its own edge and absent from the other
      // three.
      EXPECT_EQ(red, edge == c.drawn) << c.indicator << " at " << edge.x() << "," << edge.y();
    }
  }
}

class EditToolbarTest : public ChromeFixture {
 protected:
  // The document is opened first, so the bar is built from these tools. A test may call this again
  // to start over with a new bar; the cubits and the host are kept, so the current index and the
  // selection carry over.
  void make(std::vector<Tool> bar, EditToolbar::Options options = {}) {
    openTools(std::move(bar));
    toolbar = std::make_unique<EditToolbar>(
        EditToolbar::Sources{.bloc = *bloc, .tools = tools, .host = host, .view = &view}, options);
    // A short hold keeps the tests that wait for a drag or a hold quick.
    toolbar->setHoldDelay(30);
    toolbar->resize(800, toolbar->height());
    toolbar->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(toolbar.get()));
  }
  // A selection can hold items other than tools; those are skipped. No selection at all counts as
  // not holding the tool.
  bool selectionHolds(const QString& id) const {
    const auto& selection = tools.state().selection;
    if (!selection) return false;
    for (const auto& item : selection->selected())
      if (const auto* tool = std::get_if<Tool>(&item); tool && tool->id() == id) return true;
    return false;
  }
  // Press, hold until the drag starts, move onto the target and release there.
  void drag(ToolSlotButton* from, QWidget* onto) {
    const QPoint start = from->rect().center();
    QTest::mousePress(from, Qt::LeftButton, {}, start);
    // Moving before the hold has turned into a drag would not carry the tool, so the wait comes
    // first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return from->isDragging(); }, 5000));
    // The pressed button receives the whole gesture, so the target is expressed in its coordinates
    // and may lie far outside its own rectangle.
    const QPoint target = from->mapFromGlobal(onto->mapToGlobal(onto->rect().center()));
    QTest::mouseMove(from, target);
    QTest::mouseRelease(from, Qt::LeftButton, {}, target);
    settle();
  }

  // The host and the view cubit are declared before the toolbar, which refers to both, so they are
  // destroyed after it.
  RecordingToolbarHost host{tools};
  EditorViewCubit view;
  std::unique_ptr<EditToolbar> toolbar;
};

TEST(ToolbarMetrics, SizesFollowTheSizeAndRowSettings) {
  struct Case {
    ToolbarSize size;
    int rows;
    int button;
    double icon;
    int thickness;
  };
  // The icon is 0.375 of the button (45 gives 16.875) and the thickness is the rows times the
  // button plus 4: 2 * (60 + 4) = 128. Zero rows count as one, hence 50 + 4 = 54 for the last
  // case.
  for (const Case& c : {Case{ToolbarSize::tiny, 1, 45, 16.875, 49}, Case{ToolbarSize::normal, 2, 60, 22.5, 128},
                        Case{ToolbarSize::large, 1, 70, 26.25, 74}, Case{ToolbarSize::small, 0, 50, 18.75, 54}}) {
    const ToolbarMetrics m = toolbarMetrics(c.size, c.rows);
    EXPECT_EQ(m.button, c.button);
    EXPECT_DOUBLE_EQ(m.toolIcon, c.icon);
    EXPECT_EQ(m.thickness, c.thickness);
    EXPECT_EQ(m.cell, c.button + 4);
  }
  // With true as the first argument the caret points up whatever the position is; otherwise a bar
  // on the left points right and one on the right points left.
  EXPECT_EQ(caretDirection(true, ToolbarPosition::left), CaretDirection::up);
  EXPECT_EQ(caretDirection(false, ToolbarPosition::inline_), CaretDirection::down);
  EXPECT_EQ(caretDirection(false, ToolbarPosition::left), CaretDirection::right);
  EXPECT_EQ(caretDirection(false, ToolbarPosition::right), CaretDirection::left);
}

TEST_F(EditToolbarTest, TappingAToolMakesItCurrentAndTappingTheCurrentOneOpensItsPanel) {
  make({penTool("a"), penTool("b"), penTool("c")});
  ASSERT_EQ(toolbar->toolCount(), 3);
  // The tool is not current yet, so this tap goes to the host and opens no panel.
  QTest::mouseClick(toolbar->toolButton(1), Qt::LeftButton);
  EXPECT_EQ(host.changed, std::vector<int>{1});
  EXPECT_TRUE(toolbar->toolButton(1)->isChecked());
  EXPECT_FALSE(toolbar->toolButton(0)->isChecked());
  EXPECT_EQ(toolbar->toolButton(1)->property("indicator").toString(), "down");

  // Now the tool is current: the tap selects it, which opens its panel, and the host hears nothing
  // more. The next tap clears the selection again.
  QTest::mouseClick(toolbar->toolButton(1), Qt::LeftButton);
  EXPECT_EQ(host.changed, std::vector<int>{1});
  EXPECT_TRUE(selectionHolds("b"));
  QTest::mouseClick(toolbar->toolButton(1), Qt::LeftButton);
  EXPECT_FALSE(tools.state().selection.has_value());

  // With Control held a tap only joins the selection; the current tool stays.
  QTest::mouseClick(toolbar->toolButton(2), Qt::LeftButton, Qt::ControlModifier);
  QTest::mouseClick(toolbar->toolButton(0), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(host.changed, std::vector<int>{1});
  EXPECT_TRUE(selectionHolds("c"));
  EXPECT_TRUE(selectionHolds("a"));
  // A selected tool is marked by this property, apart from the checked state that marks the
  // current one.
  EXPECT_TRUE(toolbar->toolButton(0)->property("highlighted").toBool());

  // The right button opens a tool's panel without changing the current tool.
  QTest::mouseClick(toolbar->toolButton(0), Qt::RightButton);
  EXPECT_EQ(host.changed, std::vector<int>{1});
}

TEST_F(EditToolbarTest, DraggingTheCurrentToolReordersItAndDroppingOnAddRemovesIt) {
  struct Case {
    int from;
    int to;
    QStringList bar;
  };
  // The moved tool ends up at the target's index: a dropped on slot 2 gives b, c, a. Target 3 is
  // no slot but stands for the add button, so the last case removes b.
  for (const Case& c : {Case{0, 2, {"b", "c", "a"}}, Case{2, 0, {"c", "a", "b"}}, Case{1, 3, {"a", "c"}}}) {
    SCOPED_TRACE(std::to_string(c.from) + " onto " + std::to_string(c.to));
    make({penTool("a"), penTool("b"), penTool("c")});
    // Only a current or highlighted tool can be dragged; without this the hold would merely select
    // it.
    tools.setIndex(c.from);
    QWidget* onto = c.to == 3 ? static_cast<QWidget*>(toolbar->addButton()) : toolbar->toolButton(c.to);
    drag(toolbar->toolButton(c.from), onto);
    EXPECT_EQ(barIds(), c.bar);
    EXPECT_EQ(toolbar->toolCount(), int(c.bar.size()));
    // The pens have no name, so their tips fall back to the kind of tool; checking each slot shows
    // that no button is left with stale content.
    for (int i = 0; i < toolbar->toolCount(); ++i)
      EXPECT_EQ(toolbar->toolButton(i)->toolTip(), plainToolTip("Pen")) << "slot " << i;
  }
}

TEST_F(EditToolbarTest, ToolsWithoutIdsStillReorderAndRemove) {
  // Documents made before tools had ids open with none.
  auto named = [](const char* name) { return Tool(PenTool({.name = QString::fromLatin1(name)})); };
  // These tools can only be told apart by name, because barIds() gives an empty string for a tool
  // without an id.
  auto names = [&] {
    QStringList out;
    for (const auto& tool : editing()->info().tools()) out.push_back(tool.name());
    return out;
  };
  make({named("a"), named("b"), named("c")});
  tools.setIndex(0);
  drag(toolbar->toolButton(0), toolbar->toolButton(2));
  EXPECT_EQ(names(), (QStringList{"b", "c", "a"}));
  // An empty string in the list would mean a tool still without an id after the reorder.
  EXPECT_FALSE(barIds().contains(QString())) << "every tool has an id now";
  // The bar now reads b, c, a, so index 1 is c. It is made current first so that it can be
  // dragged.
  tools.setIndex(1);
  drag(toolbar->toolButton(1), toolbar->addButton());
  EXPECT_EQ(names(), (QStringList{"b", "a"}));
}

TEST_F(EditToolbarTest, DropsThatMoveNothing) {
  make({penTool("a"), penTool("b"), penTool("c")});
  // Onto its own cell: the tool joins the selection, the bar stays.
  drag(toolbar->toolButton(0), toolbar->toolButton(0));
  EXPECT_TRUE(selectionHolds("a"));
  EXPECT_EQ(barIds(), (QStringList{"a", "b", "c"}));
  // A tool neither current nor highlighted does not drag: holding it selects it.
  tools.resetSelection(true);
  auto* third = toolbar->toolButton(2);
  QTest::mousePress(third, Qt::LeftButton);
  // The selection has to arrive while the button is still pressed; the release comes only after
  // the checks.
  ASSERT_TRUE(QTest::qWaitFor([&] { return selectionHolds("c"); }, 5000));
  EXPECT_FALSE(third->isDragging());
  QTest::mouseRelease(third, Qt::LeftButton);
  // Neither the drop nor the long hold may count as a tap that changes the tool.
  EXPECT_EQ(host.changed, std::vector<int>{});
}

TEST_F(EditToolbarTest, ButtonsAreKeptAcrossDocumentChanges) {
  make({penTool("a"), penTool("b")});
  ToolSlotButton* b = toolbar->toolButton(1);
  // The cache key identifies the icon's contents, so an equal key later means that the icon was
  // not replaced.
  const qint64 icon = b->icon().cacheKey();
  add(ToolReordered({.id = "b", .newIndex = 0}));
  settle();
  // The same widget moves to the new slot and takes over its index, instead of a new button being
  // made for the tool.
  EXPECT_EQ(toolbar->toolButton(0), b);
  EXPECT_EQ(b->slotIndex(), 0);
  EXPECT_EQ(b->icon().cacheKey(), icon);
}

TEST_F(EditToolbarTest, EmptyBarsPlaceholdersAndTheTrailingGroup) {
  make({});
  EXPECT_EQ(toolbar->toolCount(), 0);
  // isVisibleTo asks whether the button would show within the bar, whatever the state of the
  // window around it.
  EXPECT_TRUE(toolbar->addButton()->isVisibleTo(toolbar.get()));
  EXPECT_TRUE(toolbar->documentButton()->isVisibleTo(toolbar.get()));
  EXPECT_EQ(toolbar->mainMenu(), nullptr);
  QTest::mouseClick(toolbar->addButton(), Qt::LeftButton);
  EXPECT_EQ(host.addDialogs, 1);

  host.full = true;
  // The host's flags are plain fields that notify nobody, so the bar reads them again only when it
  // is rebuilt. Here the main menu appears, and it goes again when full screen ends.
  toolbar->rebuild();
  ASSERT_NE(toolbar->mainMenu(), nullptr);
  host.full = false;
  toolbar->rebuild();
  EXPECT_EQ(toolbar->mainMenu(), nullptr);

  // Without the right to edit, the buttons that lead to changes are hidden, not just disabled.
  host.canEdit = false;
  toolbar->rebuild();
  EXPECT_FALSE(toolbar->addButton()->isVisibleTo(toolbar.get()));
  EXPECT_FALSE(toolbar->documentButton()->isVisibleTo(toolbar.get()));
}

// More tools than fit: no scroll bar covers the buttons, the wheel moves
// the tools along the bar and never across it, as far as the document and
// lock buttons after them.
TEST_F(EditToolbarTest, ManyToolsScrollAlongTheBarWithTheWheelUpToTheTrailingButtons) {
  std::vector<Tool> many;
  // Even with the 49 pixel cells of the tiny size, 30 tools need 1470 pixels, far more than the
  // 400 set below.
  for (int i = 0; i < 30; ++i) many.push_back(penTool(QString("t%1").arg(i)));
  make(many);
  toolbar->resize(400, toolbar->height());
  // Lets the layout take up the new width before the scroll range is read.
  QCoreApplication::processEvents();
  QScrollArea* scroll = toolbar->toolScroll();
  // Maps the widget into the bar's coordinates and asks for its whole rectangle, so a button that
  // is partly cut off fails.
  const auto inBar = [&](QWidget* w) {
    return toolbar->rect().contains(QRect(w->mapTo(toolbar.get(), QPoint(0, 0)), w->size()));
  };
  const auto turn = [&](QPoint angle) {
    const QPointF at(50, 10);
    // Sends only an angle and no pixel distance, as an ordinary mouse wheel does; 120 is one
    // notch.
    QWheelEvent wheel(at, scroll->viewport()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers at once, so the scroll bar can be read right after the call.
    QCoreApplication::sendEvent(scroll->viewport(), &wheel);
  };
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  ASSERT_GT(scroll->horizontalScrollBar()->maximum(), 0) << "the tools do not fit";
  const int buttonTop = toolbar->toolButton(0)->mapTo(toolbar.get(), QPoint(0, 0)).y();
  // A turn of the vertical wheel and one of the horizontal wheel must both move the tools along
  // the bar, leaving the cross direction at 0.
  for (const QPoint angle : {QPoint(0, -120), QPoint(-120, 0)}) {
    const int before = scroll->horizontalScrollBar()->value();
    turn(angle);
    EXPECT_GT(scroll->horizontalScrollBar()->value(), before);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
  }
  while (scroll->horizontalScrollBar()->value() < scroll->horizontalScrollBar()->maximum()) turn(QPoint(0, -120));
  // Compared with the top measured before scrolling, so a shift across the bar would show here.
  EXPECT_EQ(toolbar->toolButton(29)->mapTo(toolbar.get(), QPoint(0, 0)).y(), buttonTop) << "tops are not cut";
  EXPECT_TRUE(inBar(toolbar->documentButton()));
  EXPECT_TRUE(inBar(toolbar->lockButton()));
}

TEST_F(EditToolbarTest, TheDocumentButtonAndTheLocksToggle) {
  make({penTool("a")});
  QTest::mouseClick(toolbar->documentButton(), Qt::LeftButton);
  EXPECT_TRUE(toolbar->documentButton()->isChecked());
  QTest::mouseClick(toolbar->documentButton(), Qt::LeftButton);
  EXPECT_FALSE(toolbar->documentButton()->isChecked());

  // The actions are picked by their place in the menu, so a change of their number or order has to
  // be followed here.
  const auto actions = toolbar->lockButton()->menu()->actions();
  ASSERT_EQ(actions.size(), 6);
  actions[2]->trigger();  // zoom
  // The lock is kept in the view cubit, and the check mark below has to agree with it. A second
  // lock is read too, to show that only the chosen one changed.
  EXPECT_TRUE(view.state().locks.lockZoom());
  EXPECT_FALSE(view.state().locks.lockCollection());
  EXPECT_TRUE(actions[2]->isChecked());
  actions[2]->trigger();
  EXPECT_FALSE(view.state().locks.lockZoom());
}

TEST_F(EditToolbarTest, ToolNamesShowAsTextNotMarkup) {
  make({PenTool({.name = "<img src=x><b>Pen</b>", .id = "a"})});
  const QString tip = toolbar->toolButton(0)->toolTip();
  // Qt shows a tool tip as rich text when it looks like markup, so an unescaped name would be
  // rendered instead of read.
  EXPECT_FALSE(tip.contains("<img")) << tip.toStdString();
  EXPECT_TRUE(tip.contains("&lt;img src=x&gt;&lt;b&gt;Pen&lt;/b&gt;")) << tip.toStdString();
}

TEST_F(EditToolbarTest, ATemporaryToolLeadsTheBarWhileItIsHeld) {
  make({penTool("a"), penTool("b")});
  EXPECT_FALSE(toolbar->temporaryButton()->isVisibleTo(toolbar.get()));
  const Tool held = PenTool({.name = "  Marker ", .id = "m"});
  // No settling is needed: the bar has to show the held tool as soon as the cubit changes.
  tools.setTemporaryTool(std::nullopt, std::nullopt, HandlerPtr(Handler::fromTool(held)), std::nullopt, nullptr);
  ToolSlotButton* button = toolbar->temporaryButton();
  ASSERT_TRUE(button->isVisibleTo(toolbar.get()));
  // The blanks around the name are dropped for the tip.
  EXPECT_EQ(button->toolTip(), plainToolTip("Marker"));
  EXPECT_TRUE(button->property("placeholderIcon").toBool());
  // Tapping the held tool only selects it; the host's record below, which holds nothing but the
  // later tap, confirms that it was not called here.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(selectionHolds("m"));
  EXPECT_TRUE(button->property("highlighted").toBool());

  // While it is held, tapping the current tool chooses it again instead of opening its panel.
  QTest::mouseClick(toolbar->toolButton(0), Qt::LeftButton);
  EXPECT_EQ(host.changed, std::vector<int>{0});
  // Choosing the current tool again also clears the selection of the held one.
  EXPECT_FALSE(tools.state().selection.has_value());
}

TEST_F(EditToolbarTest, CompactBarsRunHorizontallyWithTheCaretUp) {
  // The vertical direction is asked for on purpose: compact takes precedence over it.
  make({penTool("a")}, {.compact = true, .direction = Qt::Vertical});
  EXPECT_EQ(toolbar->direction(), Qt::Horizontal);
  EXPECT_EQ(toolbar->toolButton(0)->property("indicator").toString(), "up");
}

}  // namespace
}  // namespace quillet::test_support
