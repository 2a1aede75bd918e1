// The property card's content over a real tool runtime: the header's
// buttons by kind and size, pin and close, and rebuilding only when the
// selection or the pinned flag changes.

#include <application/cubits/editor_tool.h>
#include <application/handlers/tests/handler_test_host.h>
#include <application/renderers/renderer.h>
#include <application/selections/selection.h>
#include <application/views/property/property_view.h>
#include <application/widgets/tests/widget_test_support.h>
#include <material_vireo/widgets/number_input.h>
#include <material_vireo/widgets/offset_list_tile.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {
namespace {

// Drives a property card through the tool runtime and checks what it builds. A test sets a
// selection on the shared runtime, waits until the view has followed it in the event loop, then
// looks up the card's widgets by object name or reads the events the host recorded. A rebuild
// replaces those widgets, so a lookup is good only until the next one. Tests that depend on focus
// or the slide show the outer widget first.
class PropertyViewTest : public ::testing::Test, public test_support::WidgetApp {
 protected:
  PropertyViewTest() {
    // 1000 by 800 is above the compact limits, so a test gets the pin button and the resize handle
    // unless it shrinks this widget.
    space.resize(1000, 800);
    card = new QWidget(&space);
    view = new PropertyView(tools, host, card);
  }
  // Waits only until some panel exists. With a panel already shown it would return before the new
  // one is built, so later changes in a test call setSelection and wait for the rebuild count or
  // the panel's size instead.
  void select(SelectionItem item) {
    tools.setSelection(Selection::from(std::move(item)));
    QTRY_VERIFY(view->panel() != nullptr);
  }
  // Searches the whole tree below the view and returns null when nothing has both this name and
  // this type. The type matters: propertyIcon is a QToolButton for one pen and a QLabel for two.
  template <class T>
  T* child(const char* name) const {
    return view->findChild<T*>(QString::fromLatin1(name));
  }

  // Members are destroyed in reverse order: the space goes first and takes the card and the view
  // with it, while the runtime and host that the view refers to still exist. Keep the space
  // declared after both.
  test_support::HandlerTestHost host;
  ToolCubit tools{host.clock};
  QWidget space;
  QWidget* card = nullptr;
  PropertyView* view = nullptr;
};

TEST_F(PropertyViewTest, AShapeShowsItsNameWithDeleteAndNoHelp) {
  select(RendererBase::fromInstance(PadElement(ShapeElement().withId(QStringLiteral("i")))));
  ASSERT_NE(child<QLabel>("propertyTitle"), nullptr);
  EXPECT_EQ(child<QLabel>("propertyTitle")->text(), QStringLiteral("Shape"));
  EXPECT_EQ(child<QLabel>("propertyCaption"), nullptr);
  EXPECT_NE(child<QToolButton>("propertyDelete"), nullptr);
  EXPECT_EQ(child<QToolButton>("propertyHelp"), nullptr);
  EXPECT_NE(child<QToolButton>("propertyPin"), nullptr);

  child<QToolButton>("propertyDelete")->click();
  ASSERT_EQ(host.eventsOf<ElementsRemoved>().size(), 1u);
  // The click clears the selection at once, but the panel goes only when the view has followed,
  // hence the wait on the next line.
  EXPECT_FALSE(tools.state().selection.has_value());
  QTRY_VERIFY(view->panel() == nullptr);
}

TEST_F(PropertyViewTest, TheDocumentHasNoDeleteAndASmallSpaceNoPinAndNoHandle) {
  // 470 is below the width limit of 480, which is enough to be compact although 800 is well above
  // the height limit of 400.
  space.resize(470, 800);
  space.show();
  select(DocumentSelectionItem{});
  EXPECT_EQ(child<QToolButton>("propertyDelete"), nullptr);
  EXPECT_NE(child<QToolButton>("propertyHelp"), nullptr);
  EXPECT_EQ(child<QToolButton>("propertyPin"), nullptr);
  EXPECT_EQ(child<QWidget>("propertyResize"), nullptr);
  EXPECT_TRUE(PropertyView::isCompact({470, 800}));
  // Both limits are exclusive: exactly 480 by 400 already counts as roomy.
  EXPECT_FALSE(PropertyView::isCompact({480, 400}));

  // Given room, the card gets both.
  space.resize(480, 400);
  // The selection has not changed here; the space crossing the limit is enough to have the content
  // built again.
  QTRY_VERIFY(child<QToolButton>("propertyPin") != nullptr);
  EXPECT_NE(child<QWidget>("propertyResize"), nullptr);
}

TEST_F(PropertyViewTest, TheHandleWidensTheCardLeftwardsAndNeverBelow480) {
  space.show();
  select(Tool(EraserTool()).withId(QStringLiteral("e")));
  auto* handle = child<QWidget>("propertyResize");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(view->cardWidth(), 500);
  EXPECT_EQ(view->sizeHint().width(), 500);
  const QPointF grip = handle->rect().center();
  // Sends the event straight to the handle, with local and global positions derived from the same
  // point, so the drag doesn't depend on the real pointer.
  const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(handle, &event);
  };
  send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
  send(QEvent::MouseMove, grip - QPointF(100, 0), Qt::LeftButton);
  // Released where the last move ended, so the release must add nothing: the width stays at 500 +
  // 100 = 600.
  send(QEvent::MouseButtonRelease, grip - QPointF(100, 0), Qt::NoButton);
  EXPECT_EQ(view->cardWidth(), 600);
  EXPECT_EQ(view->sizeHint().width(), 600);

  // Rightwards narrows it, to 480 at the least.
  view->resizeBy(100);
  ASSERT_EQ(view->cardWidth(), 500);
  // 500 - 100 would be 400, so the lower bound applies and the width stops at 480.
  view->resizeBy(100);
  EXPECT_EQ(view->cardWidth(), 480);
}

TEST_F(PropertyViewTest, TheCardSlidesOutToItsSideWithItsLastContentAndThenIsGone) {
  space.show();
  // In a space 1000 wide, a card from 500 to 1000 stands in the right half, which decides the side
  // it leaves by.
  card->setGeometry(500, 0, 500, 300);
  select(Tool(EraserTool()).withId(QStringLiteral("e")));
  QTRY_COMPARE(view->hiddenAmount(), 0.0);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->frame()->x(), 0);

  tools.resetSelection();
  // The panel is over; its rows stay on the card until it is out.
  QTRY_VERIFY(view->panel() == nullptr);
  EXPECT_TRUE(view->isVisible());
  EXPECT_NE(child<QWidget>("propertyHeader"), nullptr);
  QTRY_VERIFY(!view->isVisible());
  EXPECT_EQ(view->hiddenAmount(), 1.0);
  // One and a half widths to the side: a view 500 wide ends with its frame at 750, or at -750 when
  // it leaves to the left.
  EXPECT_EQ(view->frame()->x(), view->width() * 3 / 2) << "out to the right, where the card stands";
  // The rows may outlive the hiding by a turn of the event loop, so their removal is waited for
  // too.
  QTRY_VERIFY(child<QWidget>("propertyHeader") == nullptr);

  // A card on the left goes out to the left.
  card->setGeometry(0, 0, 500, 300);
  select(Tool(EraserTool()).withId(QStringLiteral("e")));
  QTRY_COMPARE(view->hiddenAmount(), 0.0);
  tools.resetSelection();
  QTRY_VERIFY(!view->isVisible());
  EXPECT_EQ(view->frame()->x(), -view->width() * 3 / 2);
}

TEST_F(PropertyViewTest, AShownCardGrowsToItsNewContentOverTimeWhileANewOneTakesItsSizeAtOnce) {
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  // Top alignment lets the view take the height of its size hint instead of being stretched to the
  // card's 700, so its height shows the animation.
  column->addWidget(view, 0, Qt::AlignTop);
  card->setGeometry(0, 0, 500, 700);
  space.show();
  select(Tool(HandTool()).withId(QStringLiteral("h")));
  EXPECT_FALSE(view->isResizing()) << "sliding in from nothing, it has its size at once";
  QTRY_COMPARE(view->height(), view->targetHeight());
  QTRY_COMPARE(view->hiddenAmount(), 0.0);
  const int small = view->height();

  // One event at a time, so that the check comes right after the rebuild,
  // before the animation has run far.
  tools.setSelection(Selection::from(Tool(PenTool()).withId(QStringLiteral("p"))));
  QElapsedTimer waited;
  waited.start();
  // Ends as soon as the pen's larger target height is known. The limit of 5000 ms turns a card
  // that never grows into a failed assertion below instead of an endless loop.
  while (view->targetHeight() <= small && waited.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  ASSERT_GT(view->targetHeight(), small);
  EXPECT_TRUE(view->isResizing());
  // The size hint carries the animated height, while targetHeight is already the final one.
  EXPECT_LT(view->sizeHint().height(), view->targetHeight()) << "it starts from where it was";
  QTRY_VERIFY(!view->isResizing());
  QTRY_COMPARE(view->height(), view->targetHeight());
}

TEST_F(PropertyViewTest, OnePenChoosesItsIconFromTheMenuTwoPensShowTheFilledIconOnly) {
  const Tool pen = Tool(PenTool()).withId(QStringLiteral("p"));
  select(pen);
  auto* icon = child<QToolButton>("propertyIcon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->toolTip(), QStringLiteral("Icon"));
  ASSERT_NE(icon->menu(), nullptr);
  QStringList names;
  for (QToolButton* choice : icon->menu()->findChildren<QToolButton*>()) names.push_back(choice->objectName());
  // The list is compared in order, so the order of the choices in the menu counts as well as their
  // names.
  EXPECT_EQ(names, QStringList({"displayIcon.pen", "displayIcon.pencil", "displayIcon.pencilSimple",
                                "displayIcon.penNib", "displayIcon.highlighterCircle"}));
  icon->menu()->findChild<QToolButton*>(QStringLiteral("displayIcon.penNib"))->click();
  const auto changed = host.eventsOf<ToolsChanged>();
  ASSERT_EQ(changed.size(), 1u);
  ASSERT_EQ(changed.front().tools().size(), 1u);
  EXPECT_EQ(changed.front().tools()[0].displayIcon(), QStringLiteral("penNib"));
  // The id is kept: choosing an icon changes the existing tool and doesn't create another.
  EXPECT_EQ(changed.front().tools()[0].id(), pen.id());

  // Two pens: the filled icon alone, and no preset to save.
  tools.setSelection(Selection::from(pen).insert(Tool(PenTool()).withId(QStringLiteral("q"))));
  // A panel for one pen is already there, so the wait is for the size to become 2.
  QTRY_VERIFY(view->panel() && view->panel()->size() == 2);
  EXPECT_EQ(child<QToolButton>("propertyIcon"), nullptr);
  ASSERT_NE(child<QLabel>("propertyIcon"), nullptr);
  EXPECT_EQ(child<QLabel>("propertyIcon")->text(), view->panel()->icon().text(true));
  EXPECT_EQ(child<QToolButton>("propertySavePreset"), nullptr);
}

TEST_F(PropertyViewTest, PinKeepsTheSelectionAndCloseEndsItAnyway) {
  select(Tool(PenTool()).withId(QStringLiteral("p")));
  child<QToolButton>("propertyPin")->click();
  EXPECT_TRUE(tools.state().pinned);
  // While pinned, an ordinary reset leaves the selection in place; the close button below ends it
  // all the same.
  tools.resetSelection();
  EXPECT_TRUE(tools.state().selection.has_value());
  // The pinned flag alone causes a rebuild, so the button is looked up again and must come up
  // checked.
  QTRY_VERIFY(child<QToolButton>("propertyPin") && child<QToolButton>("propertyPin")->isChecked());
  child<QToolButton>("propertyClose")->click();
  EXPECT_FALSE(tools.state().selection.has_value());
}

TEST_F(PropertyViewTest, AnEditedPanelStaysScrolledWhereItWas) {
  space.show();
  view->resize(500, 300);
  const Tool pen = Tool(PenTool()).withId(QStringLiteral("p"));
  select(pen);
  // Looked up at each use, because a rebuild makes a new scroll area.
  auto body = [&] { return child<QScrollArea>("propertyBody"); };
  ASSERT_NE(body(), nullptr);
  // A scroll bar clamps its value to its maximum, so setting 100 means something only once the
  // range goes beyond it.
  QTRY_VERIFY(body()->verticalScrollBar()->maximum() > 100);
  body()->verticalScrollBar()->setValue(100);
  const int rebuilds = view->rebuilds();
  // The document hands back the edited tool: the same kind of panel.
  tools.setSelection(Selection::from(pen.withName(QStringLiteral("Thick"))));
  QTRY_VERIFY(view->rebuilds() > rebuilds);
  QTRY_COMPARE(body()->verticalScrollBar()->value(), 100);

  // Another kind starts at the top.
  tools.setSelection(Selection::from(Tool(EraserTool()).withId(QStringLiteral("e"))));
  // Counts from before the first change: the renamed pen was one rebuild, so the eraser's must
  // bring at least two.
  QTRY_VERIFY(view->rebuilds() > rebuilds + 1);
  EXPECT_EQ(body()->verticalScrollBar()->value(), 0);
}

TEST_F(PropertyViewTest, OnlyAnotherSelectionRebuildsTheCard) {
  select(Tool(EraserTool()).withId(QStringLiteral("e")));
  const int rebuilds = view->rebuilds();
  tools.setCursor(Qt::CrossCursor);
  // Sets a selection equal to the current one; like the cursor change, it must not lead to a
  // rebuild.
  tools.setSelection(tools.state().selection);
  // Gives a rebuild that was put off to the event loop the chance to run, so that the unchanged
  // count means something.
  QCoreApplication::processEvents();
  EXPECT_EQ(view->rebuilds(), rebuilds);
  // Same kind of tool, but another id makes it another selection.
  tools.setSelection(Selection::from(Tool(EraserTool()).withId(QStringLiteral("f"))));
  QTRY_COMPARE(view->rebuilds(), rebuilds + 1);
}

// A shape of 50 by 50 with its first corner at the given point: (10, 20) gives a second corner of
// (60, 70). The id is fixed, so every shape made here stands for the same element.
SelectionItem shapeAt(QPointF from) {
  return RendererBase::fromInstance(PadElement(
      ShapeElement({.firstPosition = from, .secondPosition = from + QPointF(50, 50)}).withId(QStringLiteral("s"))));
}

// Reads the first element of the first entry. The event must hold at least one element and it must
// be a shape, as nothing is checked here.
QPointF firstCorner(const ElementsChanged& event) {
  return event.elements().begin()->second.front().as<ShapeElement>()->firstPosition();
}

TEST_F(PropertyViewTest, ATypedNumberIsOneChangeAndTheKeyboardStaysInTheRebuiltCard) {
  space.show();
  // A field gets the keyboard focus only in an active window.
  space.activateWindow();
  select(shapeAt({10, 20}));
  auto tile = [&] { return child<OffsetListTile>("elementPosition"); };
  ASSERT_NE(tile(), nullptr);
  const QPointF shown = tile()->value();
  QLineEdit* x = tile()->xField()->lineEdit();
  x->setFocus();
  QTRY_VERIFY(x->hasFocus());
  x->selectAll();
  QTest::keyClicks(x, QStringLiteral("396"));
  EXPECT_TRUE(host.eventsOf<ElementsChanged>().empty()) << "typing alone changes nothing";
  QTest::keyClick(x, Qt::Key_Tab);
  ASSERT_EQ(host.eventsOf<ElementsChanged>().size(), 1u) << "leaving the field is one change";
  const ElementsChanged moved = host.eventsOf<ElementsChanged>().front();
  // A typed number moves the shape by its difference from the number shown. If X showed 10, 396
  // moves it by 386 and the corner goes from 10 to 396; Y is left at 20.
  EXPECT_EQ(firstCorner(moved), QPointF(10 + 396 - shown.x(), 20));

  // Before the card is built anew, the user already types into Y: the new
  // card's Y field has the keyboard, the typed text and its caret.
  QLineEdit* y = tile()->yField()->lineEdit();
  // The Tab that committed X also moved the keyboard on to Y.
  ASSERT_TRUE(y->hasFocus());
  y->selectAll();
  QTest::keyClicks(y, QStringLiteral("-1"));
  const int rebuilds = view->rebuilds();
  // The document hands back the moved element as the selection.
  tools.setSelection(Selection::from(RendererBase::fromInstance(moved.elements().begin()->second.front())));
  QTRY_VERIFY(view->rebuilds() > rebuilds);
  QLineEdit* rebuilt = tile()->yField()->lineEdit();
  ASSERT_NE(rebuilt, y);
  QTRY_VERIFY(rebuilt->hasFocus());
  EXPECT_EQ(rebuilt->text(), QStringLiteral("-1"));
  // The caret stands behind both characters of "-1", so the next key typed continues the number.
  EXPECT_EQ(rebuilt->cursorPosition(), 2);
  EXPECT_EQ(tile()->xField()->lineEdit()->text(), QStringLiteral("396.00"));
  EXPECT_EQ(host.eventsOf<ElementsChanged>().size(), 1u) << "the old card said nothing as it went";
  // The tile's value is still the element's, not the unfinished text in the field, so it serves as
  // the base for the next difference.
  const double shownY = tile()->value().y();
  QTest::keyClicks(rebuilt, QStringLiteral("2"));
  QTest::keyClick(rebuilt, Qt::Key_Return);
  ASSERT_EQ(host.eventsOf<ElementsChanged>().size(), 2u);
  // The 2 is appended to the kept "-1" and gives -12, so the corner moves by -12 less the Y shown:
  // from 20 with 20 shown, it ends at -12.
  EXPECT_EQ(firstCorner(host.eventsOf<ElementsChanged>().back()).y(), 20 - 12 - shownY);
}

TEST_F(PropertyViewTest, AnOpenedSectionStaysOpenWhenTheCardIsBuiltAnew) {
  space.show();
  // Only the width differs between calls while the id stays, so each call gives an edited version
  // of the same image and thus a selection that differs.
  const auto image = [](double width) -> SelectionItem {
    const ElementConstraints constraints(FixedElementConstraints({.height = 0, .width = width}));
    return RendererBase::fromInstance(PadElement(
        ImageElement({.constraints = constraints, .source = "i.png", .width = 1, .height = 1})
            .withId(QStringLiteral("i"))));
  };
  select(image(10));
  auto header = [&] { return child<QToolButton>("constraintsHeader"); };
  ASSERT_NE(header(), nullptr);
  EXPECT_FALSE(header()->isChecked());
  header()->click();
  ASSERT_TRUE(header()->isChecked());
  const int rebuilds = view->rebuilds();
  tools.setSelection(Selection::from(image(20)));
  QTRY_VERIFY(view->rebuilds() > rebuilds);
  EXPECT_TRUE(header()->isChecked());
  // Asks whether the body would be visible if the view were, which leaves the card's slide out of
  // the check.
  EXPECT_TRUE(child<QWidget>("constraintsBody")->isVisibleTo(view));

  // Another kind of panel starts as it starts.
  tools.setSelection(Selection::from(shapeAt({0, 0})));
  QTRY_VERIFY(view->rebuilds() > rebuilds + 1);
  tools.setSelection(Selection::from(image(30)));
  // Waits for the third rebuild, after the wider image and the shape.
  QTRY_VERIFY(view->rebuilds() > rebuilds + 2);
  // The open state passes only between successive panels of one kind: with the shape in between,
  // even the same image starts closed.
  EXPECT_FALSE(header()->isChecked());
}

}  // namespace
}  // namespace quillet
