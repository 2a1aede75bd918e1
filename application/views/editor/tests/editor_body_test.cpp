// The editor body of a real editor page on the offscreen platform: which
// parts are on screen and at which edge, and the listener that ends an
// unpinned selection without the canvas seeing the tap.

#include <application/bloc/document_bloc.h>
#include <application/cubits/editor_input.h>
#include <application/cubits/editor_tool.h>
#include <application/cubits/editor_view.h>
#include <application/services/tests/storage_fixture.h>
#include <application/shell/tests/widget_application.h>
#include <application/views/chrome/edit_toolbar.h>
#include <application/views/editor/editor_app_bar.h>
#include <application/views/editor/editor_body.h>
#include <application/views/editor/editor_page.h>
#include <application/views/editor/full_editor_runtime.h>
#include <application/views/editor/tests/editor_test_support.h>
#include <application/views/editor/zoom_panel.h>
#include <application/views/error/error_page.h>
#include <quillet_api/protocol/document_event.h>

#include <QLayout>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillet::test_support {
namespace {

// Counts the presses and touches that reach a widget.
class PressCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin) ++presses;
    return false;
  }
  int presses = 0;
};

class EditorBodyTest : public NewEditorPageTest {
 protected:
  EditorBodyTest() {
    given([](const QuilletSettings& s) { return s.withAutosave(false).withNavigationRail(false); });
  }
  bool openPage(QSize size) { return openNewPage(size, 10000); }
  EditorBody& body() { return *page->body(); }
  // Waits until the body has laid out its widgets for the current size.
  void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* layout = page->layout()) layout->activate();
    if (QLayout* layout = body().layout()) layout->activate();
  }
  // A widget's rectangle in the body's coordinates.
  QRect inBody(const QWidget* widget) { return QRect(widget->mapTo(&body(), QPoint()), widget->size()); }
  void resizeTo(QSize size) {
    page->resize(size);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->size() == size; }, 5000));
    settle();
  }
};

TEST_F(EditorBodyTest, PartsSitAtTheirEdgesAndKeepThemInARightToLeftLocale) {
  given([](const QuilletSettings& s) {
    return s.withToolbarPosition(ToolbarPosition::left)
        .withZoomPosition(ZoomPosition::bottomRight)
        .withNavigationRail(true)
        .withNavigatorPosition(NavigatorPosition::left);
  });
  ASSERT_TRUE(openPage({1300, 800}));
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
    page->setLayoutDirection(direction);
    settle();
    const QRect all = body().rect();
    ASSERT_TRUE(body().navigatorPanel()->isVisible());
    const QRect navigator = inBody(body().navigatorPanel());
    EXPECT_EQ(navigator.left(), 0);
    EXPECT_EQ(navigator.height(), all.height());
    // The rail alone: the navigator itself is off.
    EXPECT_EQ(navigator.width(), 72);

    ASSERT_TRUE(page->toolbar());
    EXPECT_EQ(page->toolbar()->direction(), Qt::Vertical);
    const QRect toolbar = inBody(page->toolbar());
    EXPECT_EQ(toolbar.left(), navigator.right() + 1);
    EXPECT_EQ(toolbar.height(), all.height());

    // The zoom corner: 8 from the bottom right, the panel as wide as its controls ask.
    ASSERT_TRUE(page->zoomPanel()->isVisible());
    const QRect zoom = inBody(page->zoomPanel());
    EXPECT_EQ(zoom.right(), all.right() - 8);
    EXPECT_EQ(zoom.bottom(), all.bottom() - 8);
    EXPECT_EQ(zoom.width(), 440);
    // The canvas lies under everything.
    EXPECT_EQ(inBody(page->canvas()), all);
  }

  // The navigator switched on opens its page card between the switcher and the canvas.
  page->runtime()->view()->setNavigator(true);
  // The card slides open first.
  ASSERT_TRUE(QTest::qWaitFor([&] { return body().navigatorPanel()->width() == 72 + 350; }, 5000));
  settle();
  EXPECT_EQ(inBody(body().navigatorPanel()).width(), 72 + 350);
  EXPECT_EQ(inBody(page->toolbar()).left(), 72 + 350);

  given([](const QuilletSettings& s) {
    return s.withZoomPanelControls(ZoomPanelControls::buttons).withZoomPosition(ZoomPosition::topLeft);
  });
  settle();
  const QRect zoom = inBody(page->zoomPanel());
  EXPECT_LE(zoom.width(), 192);
  // The canvas area starts below the option bar's card, which keeps its margin even with no bar in it.
  QWidget* optionBar = body().optionBar();
  const int canvasTop = optionBar && optionBar->isVisible() ? inBody(optionBar).bottom() + 1 : 0;
  EXPECT_EQ(zoom.top(), canvasTop + 8);
  EXPECT_EQ(zoom.left(), inBody(page->toolbar()).right() + 1 + 8);
}

TEST_F(EditorBodyTest, TopBarWithTheZoomOnItsEdgeIsOneBar) {
  given([](const QuilletSettings& s) {
    return s.withToolbarPosition(ToolbarPosition::top).withZoomPosition(ZoomPosition::topLeft);
  });
  ASSERT_TRUE(openPage({1000, 700}));
  settle();
  ASSERT_TRUE(page->toolbar());
  const QRect toolbar = inBody(page->toolbar());
  const QRect zoom = inBody(page->zoomPanel());
  // The combined bar starts at the top; the shorter of its two parts is centred in its height.
  EXPECT_EQ(std::min(toolbar.top(), zoom.top()), 0);
  // Side by side in one row: the zoom first, 8 from the left edge.
  EXPECT_EQ(zoom.left(), 8);
  EXPECT_LT(zoom.right(), toolbar.left());
  EXPECT_LT(zoom.top(), toolbar.bottom());
  EXPECT_GT(zoom.bottom(), toolbar.top());

  // Moved to the opposite corner, the zoom leaves the bar.
  given([](const QuilletSettings& s) { return s.withZoomPosition(ZoomPosition::bottomRight); });
  settle();
  const QRect alone = inBody(page->zoomPanel());
  EXPECT_EQ(alone.bottom(), body().rect().bottom() - 8);
  EXPECT_EQ(alone.right(), body().rect().right() - 8);

  // Compact: the bar goes to the bottom whatever the setting says.
  resizeTo({590, 700});
  ASSERT_TRUE(page->toolbar());
  EXPECT_EQ(page->toolbarPlace(), EditorPage::ToolbarPlace::bottom);
  EXPECT_EQ(inBody(page->toolbar()).bottom(), body().rect().bottom());
}

TEST_F(EditorBodyTest, HiddenForTouchLeavesTheCanvasAndTheExitButton) {
  given([](const QuilletSettings& s) { return s.withToolbarPosition(ToolbarPosition::bottom); });
  ASSERT_TRUE(openPage({1000, 700}));
  EditorInputCubit& input = *page->runtime()->input();
  input.enterTouchHideUI();
  settle();
  EXPECT_FALSE(page->toolbar());
  EXPECT_FALSE(page->zoomPanel()->isVisible());
  EXPECT_FALSE(page->appBar()->isVisible());
  EXPECT_FALSE(body().navigatorPanel()->isVisible());
  ASSERT_TRUE(body().exitButton()->isVisible());
  EXPECT_EQ(body().exitButton()->toolTip(), QStringLiteral("Exit"));
  for (QWidget* child : body().findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!child->isVisible()) continue;
    EXPECT_TRUE(child == page->canvas() || child == body().selectionListener() || child == body().exitButton())
        << child->objectName().toStdString();
  }

  QTest::mouseClick(body().exitButton(), Qt::LeftButton);
  EXPECT_EQ(input.state().hideUi(), HideState::visible);
  settle();
  EXPECT_TRUE(page->toolbar());
  EXPECT_FALSE(body().exitButton()->isVisible());
  EXPECT_TRUE(page->zoomPanel()->isVisible());
}

TEST_F(EditorBodyTest, AnUnpinnedSelectionTakesTheTapAndEnds) {
  ASSERT_TRUE(openPage({1000, 700}));
  settle();
  ToolCubit& tools = *page->runtime()->tools();
  PressCounter canvas;
  page->canvas()->installEventFilter(&canvas);
  // An empty spot of the canvas, in the window's coordinates, so the tap is
  // delivered to whatever lies on top there.
  const QPoint spot = body().mapTo(page.get(), body().rect().center());
  auto tap = [&] { QTest::mouseClick(page->windowHandle(), Qt::LeftButton, {}, spot); };

  tools.changeSelection(DocumentSelectionItem{&tools}, false);
  ASSERT_TRUE(tools.state().selection);
  EXPECT_TRUE(body().propertyCard()->isVisible());
  tap();
  EXPECT_FALSE(tools.state().selection);
  EXPECT_EQ(canvas.presses, 0);
  // Once the card has slid out.
  QTRY_VERIFY(!body().propertyCard()->isVisible());

  // A finger the same.
  std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
  tools.changeSelection(DocumentSelectionItem{&tools}, false);
  QTest::touchEvent(page.get(), screen.get()).press(0, spot);
  QTest::touchEvent(page.get(), screen.get()).release(0, spot);
  EXPECT_FALSE(tools.state().selection);
  EXPECT_EQ(canvas.presses, 0);

  // Pinned, the selection stays and the canvas gets the tap.
  tools.changeSelection(DocumentSelectionItem{&tools}, false);
  tools.togglePin();
  tap();
  EXPECT_TRUE(tools.state().selection);
  EXPECT_EQ(canvas.presses, 1);

  // Without a selection the canvas gets it too.
  tools.togglePin();
  tools.resetSelection();
  tap();
  EXPECT_EQ(canvas.presses, 2);
}

TEST_F(EditorBodyTest, TheOptionBarSitsAboveOrBelowTheCanvasAndThePlacedWidgetsLearnTheLayoutTheySitIn) {
  ASSERT_TRUE(openPage({1000, 700}));
  EditorRuntime& runtime = *page->runtime();
  std::vector<bool> made;
  EditorBody::Parts parts;
  parts.canvas = new QWidget;
  std::pair<bool, bool> zoomMode;
  parts.zoomMode = [&](bool compact, bool floating) { zoomMode = {compact, floating}; };
  parts.optionBar = [&](bool floating, QWidget* parent) {
    made.push_back(floating);
    auto* bar = new QWidget(parent);
    bar->setFixedHeight(40);
    return bar;
  };
  EditorBody own({.bloc = runtime.bloc(),
                  .save = runtime.saveCubit(),
                  .view = *runtime.view(),
                  .settings = cubit.get(),
                  .input = runtime.input(),
                  .tools = runtime.tools()},
                 std::move(parts));
  own.resize(1300, 700);
  own.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
  auto placed = [&] {
    QCoreApplication::processEvents();
    own.layout()->activate();
    return QRect(own.optionBar()->mapTo(&own, QPoint()), own.optionBar()->size());
  };
  ASSERT_EQ(made, std::vector<bool>{false});
  EXPECT_EQ(placed().top(), 0);
  EXPECT_EQ(placed().width(), 1300);

  given([](const QuilletSettings& s) { return s.withOptionsPanelPosition(OptionsPanelPosition::bottom); });
  EXPECT_EQ(placed().bottom(), 699);
  runtime.input()->toggleKeyboardHideUI();
  EXPECT_FALSE(own.optionBar()->isVisible());
  runtime.input()->toggleKeyboardHideUI();
  EXPECT_TRUE(own.optionBar()->isVisible());

  given([](const QuilletSettings& s) { return s.withFlags(List<QString>{QStringLiteral("floatingEditor")}); });
  EXPECT_EQ(made, (std::vector<bool>{false, true}));
  EXPECT_TRUE(own.optionBar()->isVisible());
  EXPECT_EQ(zoomMode, std::pair(false, true));
  own.resize(500, 700);
  ASSERT_TRUE(QTest::qWaitFor([&] { return own.width() == 500; }, 5000));
  EXPECT_EQ(zoomMode, std::pair(true, false));
}

TEST_F(EditorBodyTest, ADocumentChangeDoesNotLayOutTheBodyAgain) {
  ASSERT_TRUE(openPage({1000, 700}));
  settle();
  const int before = body().rebuilds();
  page->runtime()->bloc().add(DocumentDescriptionChanged({.name = QStringLiteral("Plan")}));
  run(page->runtime()->bloc().idle());
  EXPECT_EQ(body().rebuilds(), before);
  given([](const QuilletSettings& s) { return s.withToolbarPosition(ToolbarPosition::right); });
  EXPECT_EQ(body().rebuilds(), before + 1);
}

TEST_F(EditorBodyTest, FloatingPadsTheBarsAndFreesTheZoomCorner) {
  given([](const QuilletSettings& s) {
    return s.withToolbarPosition(ToolbarPosition::left).withFlags(List<QString>{QStringLiteral("floatingEditor")});
  });
  ASSERT_TRUE(openPage({1300, 800}));
  settle();
  ASSERT_TRUE(body().layoutState().floating);
  const QRect toolbar = inBody(page->toolbar());
  EXPECT_EQ(toolbar.left(), 8);
  // A floating bar is as long as its content, centred on its edge.
  EXPECT_LT(toolbar.height(), body().height() - 16);
  EXPECT_NEAR(toolbar.center().y(), body().rect().center().y(), 1);
  const QRect zoom = inBody(page->zoomPanel());
  EXPECT_EQ(zoom.right(), body().rect().right());
  EXPECT_EQ(zoom.bottom(), body().rect().bottom());

  // Under 1200 wide the window is no longer floating.
  resizeTo({1100, 800});
  EXPECT_FALSE(body().layoutState().floating);
  EXPECT_EQ(inBody(page->toolbar()).left(), 0);
}

}  // namespace
}  // namespace quillet::test_support
