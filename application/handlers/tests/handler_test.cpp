/*
 * Tests what the tool handlers have in common: picking the handler for a tool record, the answers
 * to input a handler makes no use of, the paste and select-all actions, sending a changed tool
 * record, and turning a new element by an angle. Where a handler needs an editor around it, a
 * HandlerTestHost takes that role. A test calls the handler with the host or a context made from
 * it, then reads the events and intents the host recorded. Nothing recorded is applied to the
 * document, so the order of the recorded entries is the order of the handler's requests.
 */
#include <application/handlers/select_handler.h>
#include <application/handlers/handler.h>

#include <application/handlers/eraser_handler.h>
#include <application/handlers/pen_handler.h>
#include <application/handlers/tests/handler_test_host.h>
#include <application/handlers/tool_handlers.h>
#include <application/renderers/elements/pen_renderer.h>

#include <gtest/gtest.h>

#include <numbers>
#include <typeinfo>

namespace quillet {
namespace {

using test_support::HandlerTestHost;

// Compares exact dynamic types, so a factory that returned a class derived from the expected
// handler would fail here, where a dynamic_cast would let it pass.
TEST(HandlerFactoryTest, EveryToolKindGetsItsHandler) {
  struct Case {
    Tool tool;
    // A type_info cannot be copied, and the object typeid refers to lives until the program ends,
    // so a reference is enough.
    const std::type_info& handler;
  };
  const std::vector<Case> cases = {
      {SelectTool(), typeid(SelectHandler)},
      {HandTool(), typeid(HandHandler)},
      {ImportTool({.elements = List<PadElement>(), .areas = List<Area>()}), typeid(ImportHandler)},
      {UndoTool(), typeid(UndoHandler)},
      {RedoTool(), typeid(RedoHandler)},
      {LabelTool(), typeid(LabelHandler)},
      {PenTool(), typeid(PenHandler)},
      {EraserTool(), typeid(EraserHandler)},
      {CollectionTool(), typeid(CollectionHandler)},
      {AreaTool(), typeid(AreaHandler)},
      {LaserTool(), typeid(LaserHandler)},
      {ShapeTool({.property = ShapeTool::defaultProperty()}), typeid(ShapeHandler)},
      {TableTool(), typeid(TableHandler)},
      {StampTool(), typeid(StampHandler)},
      {PresentationTool(), typeid(PresentationHandler)},
      {SpacerTool(), typeid(SpacerHandler)},
      {FullScreenTool(), typeid(FullScreenHandler)},
      {AssetTool({.importType = ImportType::file}), typeid(AssetHandler)},
      {ExportTool({.options = SvgExportOptions({.width = 10, .height = 10})}), typeid(ExportHandler)},
      {TextureTool(), typeid(TextureHandler)},
      {RulerTool(), typeid(RulerHandler)},
      {GridTool(), typeid(GridHandler)},
      {EyeDropperTool(), typeid(EyeDropperHandler)},
      {BarcodeTool(), typeid(BarcodeHandler)},
      {PolygonTool(), typeid(PolygonHandler)},
  };
  // Ties the table to the variant: an alternative added to Tool::Variant fails here until it gets
  // a row of its own.
  ASSERT_EQ(cases.size(), std::variant_size_v<Tool::Variant>);
  HandlerTestHost host;
  for (const Case& c : cases) {
    const auto handler = Handler::fromTool(c.tool);
    ASSERT_TRUE(handler);
    // Handler is polymorphic, so typeid on this reference yields the class of the object behind it
    // and not Handler itself.
    const Handler& h = *handler;
    EXPECT_EQ(typeid(h), c.handler) << c.handler.name();
    EXPECT_EQ(handler->tool(), c.tool) << "the handler keeps the very record it was made for";
    // Grid and ruler are switched on and off beside the active tool, so they are sorted out first;
    // the expectation below falls through from toggle to none to normal.
    const bool toggles = c.tool.is<GridTool>() || c.tool.is<RulerTool>();
    // Tools that act once (or say they cannot yet) never become the active tool.
    const bool acts = c.tool.is<UndoTool>() || c.tool.is<RedoTool>() || c.tool.is<FullScreenTool>() ||
                      c.tool.is<ExportTool>() || c.tool.is<CollectionTool>();
    EXPECT_EQ(handler->onSelected(host), toggles ? SelectState::toggle
                                         : acts  ? SelectState::none
                                                 : SelectState::normal)
        << c.handler.name();
  }
  // The full-screen kind reads as "fullSceen" in stored files.
  EXPECT_TRUE(dynamic_cast<FullScreenHandler*>(Handler::fromTool(Tool::fromJsonText(R"({"type":"fullSceen"})")).get()));
}

// A handler that only answers right clicks.
class RightClickHandler : public ToolHandler<SelectTool> {
 public:
  using ToolHandler::ToolHandler;
  // Keeps the details as they arrive, so the test can see what the base class builds out of a
  // context menu request.
  void onSecondaryTapUp(const TapUpDetails& details, const EventContext& context) override {
    (void)context;
    taps.push_back(details);
  }
  std::vector<TapUpDetails> taps;
};

// SelectHandler gets a press, a release and a tap that must leave no event behind. onScaleStart
// still has to return true, and the optional extras (cursor, toolbar, foregrounds, renderer
// states) have to be empty.
TEST(HandlerBaseTest, DefaultsDoNothing) {
  HandlerTestHost host;
  SelectHandler handler{SelectTool()};
  const EventContext context = host.context();
  handler.onPointerDown(PointerEvent{.pointer = 1, .localPosition = QPointF(5, 5)}, context);
  handler.onPointerUp(PointerEvent{.pointer = 1, .localPosition = QPointF(5, 5)}, context);
  handler.onTapUp(TapUpDetails{}, context);
  EXPECT_TRUE(host.events.empty());
  EXPECT_TRUE(handler.onScaleStart(ScaleStartDetails{}, context));
  EXPECT_EQ(handler.getStatus(host), ToolStatus::normal);
  EXPECT_TRUE(handler.createForegrounds(host, DocumentPage(), std::nullopt).empty());
  EXPECT_TRUE(handler.rendererStates().isEmpty());
  EXPECT_FALSE(handler.cursor());
  EXPECT_FALSE(handler.getToolbar(host));
  EXPECT_FALSE(handler.onRenderersCreated({}));

  // onContextMenu is not overridden here, so the base class has to turn it into one secondary tap
  // of kind mouse at the same point, (40, 30).
  RightClickHandler rightClick{SelectTool()};
  rightClick.onContextMenu(QPointF(40, 30), context);
  ASSERT_EQ(rightClick.taps.size(), 1u);
  EXPECT_EQ(rightClick.taps[0].kind, PointerDeviceKind::mouse);
  EXPECT_EQ(rightClick.taps[0].localPosition, QPointF(40, 30));
}

// The actions are plain callables kept in a map; at() throws when an intent is missing, which also
// fails the test.
TEST(HandlerBaseTest, PasteAndSelectAllRunTheApplicationCommands) {
  HandlerTestHost host;
  PenHandler handler{PenTool()};
  HandlerActions actions = handler.getActions(host);
  ASSERT_EQ(actions.size(), 2u);
  actions.at(HandlerIntent::pasteText)();
  actions.at(HandlerIntent::selectAllText)();
  EXPECT_EQ(host.intents, (std::vector{ApplicationIntent::paste, ApplicationIntent::selectAll}));
  // Nobody handles the command: nothing happens and nothing fails.
  host.handlesIntents = false;
  // The same callable is used again: the host's answer is asked for at the time of the call and
  // not when the map was built.
  EXPECT_NO_THROW(actions.at(HandlerIntent::pasteText)());
}

// changeTool needs an editing state. With one it returns true and sends a single ToolsChanged
// holding the record; once state() is null it returns false and the event count stays at 1.
TEST(HandlerBaseTest, ChangeToolOnlyWhileEditing) {
  HandlerTestHost host;
  const PenTool changed = PenTool({.id = "pen"}).withShapeDetectionEnabled(true);
  EXPECT_TRUE(Handler::changeTool(host, changed));
  const auto sent = host.eventsOf<ToolsChanged>();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].tools().size(), 1u);
  EXPECT_EQ(sent[0].tools()[0], Tool(changed));

  host.leaveEditing();
  EXPECT_FALSE(Handler::changeTool(host, changed));
  EXPECT_EQ(host.events.size(), 1u);
}

TEST(OrientCreatedElementTest, TurnsAboutTheDocumentOrigin) {
  const PadElement stroke = PenElement({.id = "s", .points = {PathPoint(100, 0, 1), PathPoint(120, 20, 1)}});
  // An angle of zero is the shortcut: the element comes back equal, with its rotation and points
  // as they were.
  EXPECT_EQ(orientCreatedElement(stroke, 0), stroke) << "the very same element";

  // The angle goes in as radians, while rotation() below is read in degrees.
  const PadElement turned = orientCreatedElement(stroke, std::numbers::pi / 2);
  const PenRenderer before(*stroke.as<PenElement>());
  const PenRenderer after(*turned.as<PenElement>());
  // The old centre (110, 10) turned by -90 degrees is (10, -110).
  EXPECT_NEAR(after.rect()->center().x(), 10, 1e-6);
  EXPECT_NEAR(after.rect()->center().y(), -110, 1e-6);
  // The turn runs against the given angle, so 90 degrees in gives -90, which is stored as 270.
  EXPECT_NEAR(turned.rotation(), 270, 1e-6);
  EXPECT_EQ(turned.id(), stroke.id());
}

}  // namespace
}  // namespace quillet
