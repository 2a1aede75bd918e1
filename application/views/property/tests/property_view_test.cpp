// The property card's content over a real tool runtime: the header's
// buttons by kind and size, pin and close, and rebuilding only when the
// selection or the pinned flag changes.

#include <application/cubits/editor_tool.h>
#include <application/handlers/tests/handler_test_host.h>
#include <application/renderers/renderer.h>
#include <application/views/property/property_view.h>
#include <application/widgets/tests/widget_test_support.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace quillet {
namespace {

class PropertyViewTest : public ::testing::Test, public test_support::WidgetApp {
 protected:
  PropertyViewTest() {
    space.resize(1000, 800);
    card = new QWidget(&space);
    view = new PropertyView(tools, host, card);
  }
  void select(SelectionItem item) {
    tools.setSelection(Selection::from(std::move(item)));
    QTRY_VERIFY(view->panel() != nullptr);
  }
  template <class T>
  T* child(const char* name) const {
    return view->findChild<T*>(QString::fromLatin1(name));
  }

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
  EXPECT_FALSE(tools.state().selection.has_value());
  QTRY_VERIFY(view->panel() == nullptr);
}

TEST_F(PropertyViewTest, TheDocumentHasNoDeleteAndASmallSpaceNoPin) {
  space.resize(470, 800);
  select(DocumentSelectionItem{});
  EXPECT_EQ(child<QToolButton>("propertyDelete"), nullptr);
  EXPECT_NE(child<QToolButton>("propertyHelp"), nullptr);
  EXPECT_EQ(child<QToolButton>("propertyPin"), nullptr);
  EXPECT_TRUE(PropertyView::isCompact({470, 800}));
  EXPECT_FALSE(PropertyView::isCompact({480, 400}));
}

TEST_F(PropertyViewTest, PinKeepsTheSelectionAndCloseEndsItAnyway) {
  select(Tool(PenTool()).withId(QStringLiteral("p")));
  child<QToolButton>("propertyPin")->click();
  EXPECT_TRUE(tools.state().pinned);
  tools.resetSelection();
  EXPECT_TRUE(tools.state().selection.has_value());
  QTRY_VERIFY(child<QToolButton>("propertyPin") && child<QToolButton>("propertyPin")->isChecked());
  child<QToolButton>("propertyClose")->click();
  EXPECT_FALSE(tools.state().selection.has_value());
}

TEST_F(PropertyViewTest, OnlyAnotherSelectionRebuildsTheCard) {
  select(Tool(EraserTool()).withId(QStringLiteral("e")));
  const int rebuilds = view->rebuilds();
  tools.setCursor(Qt::CrossCursor);
  tools.setSelection(tools.state().selection);
  QCoreApplication::processEvents();
  EXPECT_EQ(view->rebuilds(), rebuilds);
  tools.setSelection(Selection::from(Tool(EraserTool()).withId(QStringLiteral("f"))));
  QTRY_COMPARE(view->rebuilds(), rebuilds + 1);
}

}  // namespace
}  // namespace quillet
