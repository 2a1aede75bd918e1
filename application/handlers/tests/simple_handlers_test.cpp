/*
 * Checks small tool handlers by calling their callbacks directly and reading the return value, the
 * host's records or the page. A plain HandlerTestHost records what a handler asks for and has no
 * document, while DocumentHandlerHost is tied to the fixture, so events reach its document and its
 * history. After an edit, settle() has to run before the page is read. The eye dropper has a host
 * of its own that answers with a fixed pixel.
 */
#include <application/handlers/action_handlers.h>
#include <application/handlers/hand_handler.h>
#include <application/handlers/eye_dropper_handler.h>
#include <application/handlers/history_handlers.h>
#include <application/handlers/import_handler.h>
#include <application/handlers/pen_handler.h>
#include <application/handlers/presentation_handler.h>
#include <application/handlers/tests/document_handler_host.h>
#include <application/handlers/tool_handlers.h>
#include <application/renderers/tests/render_test_support.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::DocumentHandlerHost;
using test_support::HandlerTestHost;

// The page starts with one empty layer and nothing to undo, which the history test and the element
// counts rely on.
class SimpleHandlersTest : public test_support::BlocFixture {
 protected:
  void SetUp() override {
    test_support::ensureGuiApplication();
    open({{"Page", DocumentPage({.layers = {test_support::layerOf("l")}})}});
  }
  const List<PadElement>& content() const { return page().layers()[0].content(); }
};

TEST_F(SimpleHandlersTest, HandAndPresentationDragsLeaveTheGestureToTheCamera) {
  HandlerTestHost host;
  HandHandler hand;
  PresentationHandler presentation{PresentationTool()};
  for (Handler* handler : std::vector<Handler*>{&hand, &presentation}) {
    EXPECT_EQ(handler->cursor(), Qt::OpenHandCursor);
    // Returning false leaves the gesture unclaimed, so the camera can take the drag; the handler
    // itself only changes its cursor.
    EXPECT_FALSE(handler->onScaleStart(ScaleStartDetails{.localFocalPoint = {10, 10}}, host.context()));
    // The cursor is kept in two places, the one set on the host and the handler's own answer, and
    // both must agree after each step.
    EXPECT_EQ(host.cursor, Qt::ClosedHandCursor);
    EXPECT_EQ(handler->cursor(), Qt::ClosedHandCursor);
    handler->onScaleEnd(ScaleEndDetails{}, host.context());
    EXPECT_EQ(host.cursor, Qt::OpenHandCursor);
    EXPECT_EQ(handler->cursor(), Qt::OpenHandCursor);
  }
  EXPECT_TRUE(host.events.empty());
}

TEST_F(SimpleHandlersTest, ADisposedPresentationIsPausedWithoutTimerEveryTime) {
  HandlerTestHost host;
  PresentationHandler presentation{PresentationTool()};
  // The drag is started and not ended, so dispose() has a closed hand to turn back into an open
  // one.
  presentation.onScaleStart(ScaleStartDetails{}, host.context());
  // The second round shows that disposing again gives the same state.
  for (int i = 0; i < 2; ++i) {
    presentation.dispose(host);
    EXPECT_EQ(presentation.runningState(), PresentationRunningState::paused);
    EXPECT_FALSE(presentation.hasTimer());
    EXPECT_EQ(presentation.cursor(), Qt::OpenHandCursor);
  }
  EXPECT_EQ(toString(PresentationRunningState::reversed), "PresentationRunningState.reversed");
}

TEST_F(SimpleHandlersTest, UndoAndRedoStepTheHistoryAndNeverStay) {
  DocumentHandlerHost host(*this);
  UndoHandler undo{UndoTool()};
  RedoHandler redo{RedoTool()};
  EXPECT_EQ(undo.getStatus(host), ToolStatus::disabled);
  EXPECT_EQ(redo.getStatus(host), ToolStatus::disabled);
  add(ElementsCreated({.elements = List<PadElement>({test_support::stroke("a")})}));
  settle();
  EXPECT_EQ(undo.getStatus(host), ToolStatus::normal);

  // The step is taken inside onSelected, and the result none keeps the tool from becoming the
  // active one.
  EXPECT_EQ(undo.onSelected(host), SelectState::none);
  settle();
  EXPECT_TRUE(content().empty());
  EXPECT_EQ(undo.getStatus(host), ToolStatus::disabled);
  EXPECT_EQ(redo.getStatus(host), ToolStatus::normal);
  EXPECT_EQ(redo.onSelected(host), SelectState::none);
  settle();
  EXPECT_EQ(content().size(), 1u);

  // Without a document there is nothing to step.
  HandlerTestHost closed;
  // This host has no document, so the same handler reports disabled although the fixture's history
  // still has a step to undo.
  EXPECT_EQ(undo.getStatus(closed), ToolStatus::disabled);
  EXPECT_EQ(undo.onSelected(closed), SelectState::none);
}

TEST_F(SimpleHandlersTest, EachReleaseOfTheImportToolPlacesAFreshCopyAtThePointer) {
  DocumentHandlerHost host(*this);
  // The area's own position acts as an offset from the pointer: (5, 5) with a release at (100, 50)
  // gives (105, 55).
  const Area area({.name = "Figure", .width = 50, .height = 40, .position = QPointF(5, 5)});
  ImportHandler import{
      ImportTool({.elements = List<PadElement>({test_support::stroke("x", 0, 0)}), .areas = List<Area>({area})})};
  EXPECT_EQ(import.cursor(), Qt::ClosedHandCursor);
  import.onPointerHover(PointerEvent{.localPosition = { 100, 50 }}, host.context());
  const Renderers preview = import.createForegrounds(host, page(), std::nullopt);
  ASSERT_EQ(preview.size(), 1u);
  EXPECT_EQ(preview[0]->rect()->topLeft(), QPointF(100, 50));
  import.onPointerUp(PointerEvent{.localPosition = { 100, 50 }}, host.context());
  import.onPointerUp(PointerEvent{.localPosition = { 100, 50 }}, host.context());
  settle();

  ASSERT_EQ(content().size(), 2u);
  // Both releases were at the same point, so the ids are what tells the copies apart; reusing the
  // id x would make them clash.
  EXPECT_NE(content()[0].id(), content()[1].id());
  EXPECT_NE(content()[0].id(), std::optional<QString>("x"));
  EXPECT_EQ(content()[0].as<PenElement>()->points()[0].toPoint(), QPointF(100, 50));
  const auto areas = host.eventsOf<AreasCreated>();
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].areas()[0].area()->position(), QPointF(105, 55));
  EXPECT_EQ(areas[0].areas()[0].area()->name(), "Figure");

  // Nothing to place: no event, no empty step in the history.
  ImportHandler empty{ImportTool({.elements = List<PadElement>(), .areas = List<Area>()})};
  host.events.clear();
  empty.onPointerUp(PointerEvent{.localPosition = {10, 10}}, host.context());
  EXPECT_TRUE(host.events.empty());
}

TEST_F(SimpleHandlersTest, ActionToolsActOnceAndSayWhatTheyCannotDo) {
  HandlerTestHost host;
  FullScreenHandler fullScreen{FullScreenTool()};
  EXPECT_EQ(fullScreen.onSelected(host), SelectState::none);
  EXPECT_EQ(host.intents, std::vector<ApplicationIntent>{ApplicationIntent::toggleFullScreen});
  EXPECT_TRUE(host.messages.empty());
  // When the host does not handle the intent, the handler has to tell the user by a message.
  host.handlesIntents = false;
  fullScreen.onSelected(host);
  EXPECT_EQ(host.messages.size(), 1u);

  // The export tool says so where no dialog can open; neither stays active.
  host.messages.clear();
  const Tool exporting = ExportTool({.options = SvgExportOptions({.width = 10, .height = 10})});
  // The handler is a temporary that lives to the end of the full expression, which is long enough
  // for onSelected.
  EXPECT_EQ(Handler::fromTool(exporting)->onSelected(host), SelectState::none);
  EXPECT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(Handler::fromTool(CollectionTool())->onSelected(host), SelectState::none);
  EXPECT_EQ(host.collectionsShown, 1) << "the collection tool opens the collections dialog";
}

// A page whose every pixel has one colour, under a chosen active tool.
class PickingHost : public HandlerTestHost {
 public:
  QCoro::Task<std::optional<QColor>> pagePixel(QPointF point) override {
    // The task finishes without suspending, so the colour is there before onPointerUp returns and
    // the test needs no settle(). The alpha of 0x80 makes it visible whether alpha is dropped.
    picked.push_back(point);
    co_return QColor(0x12, 0x34, 0x56, 0x80);
  }
  const Handler* activeHandler() const override { return active; }
  void copyText(const QString& text) override { copied.push_back(text); }

  const Handler* active = nullptr;
  std::vector<QPointF> picked;
  QStringList copied;
};

TEST_F(SimpleHandlersTest, TheEyeDropperGivesThePageColourToTheDrawingToolOrTheClipboard) {
  PickingHost host;
  host.transform.position = QPointF(100, 0);
  EyeDropperHandler dropper{EyeDropperTool()};
  PenHandler pen{PenTool()};
  host.active = &pen;
  dropper.onPointerUp(PointerEvent{.localPosition = {5, 7}}, host.context());
  // The camera's position (100, 0) is added to the pointer's (5, 7), so the page is sampled at
  // (105, 7).
  ASSERT_EQ(host.picked, std::vector<QPointF>{QPointF(105, 7)});
  const auto changed = host.eventsOf<ToolsChanged>();
  ASSERT_EQ(changed.size(), 1u);
  // The mask keeps red, green and blue and leaves alpha out of the comparison.
  EXPECT_EQ(toolColor(changed[0].tools()[0])->value() & 0xFFFFFF, 0x123456u);
  EXPECT_TRUE(host.copied.isEmpty());

  // The hand tool has no colour to change, so the picked one goes to the clipboard.
  HandHandler hand;
  host.active = &hand;
  dropper.onPointerUp(PointerEvent{.localPosition = {5, 7}}, host.context());
  EXPECT_EQ(host.copied, QStringList{"#123456"}) << "opaque, without alpha";
  EXPECT_EQ(host.messages, std::vector<QString>{"Copied to clipboard"});
  // Still the one event of the first pick: the second changed no tool.
  EXPECT_EQ(host.eventsOf<ToolsChanged>().size(), 1u);
}

}  // namespace
}  // namespace quillet
