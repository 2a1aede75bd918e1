/*
 * Checks how tools take a new colour or width, how handlers publish such a change, and how grids
 * and cursors act on the canvas. The free functions give back a changed copy of a tool, or
 * nothing, and the handlers send such a copy to the host in a ToolsChanged event while their own
 * record stays as it was. The tests therefore read the result from the host's recorded events. The
 * last ones look at snapped positions, at a painted grid line and at when a cursor appears.
 */
#include <application/handlers/handler_mixins.h>

#include <application/handlers/pen_handler.h>
#include <application/handlers/tests/handler_test_host.h>
#include <application/handlers/tool_handlers.h>
#include <application/renderers/elements/pen_renderer.h>

#include <quillet_api/models/background/background.h>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <tuple>

#include <limits>

namespace quillet {
namespace {

using test_support::HandlerTestHost;

constexpr SRGBColor opaqueRed(0xFFFF0000);

TEST(ToolColorTest, PickedColoursKeepOpacityExceptForPolygons) {
  const ElementPaint halfBlue = SolidElementPaint({.color = SRGBColor(0x800000FF), .blur = 2});
  const ShapeTool shape = shapeToolWithColor(
      ShapeTool({.id = "s", .property = ShapeProperty({.shape = CircleShape(), .paint = halfBlue})}), opaqueRed);
  // Alpha 0x80 comes from the old paint and FF0000 from the pick; the pick's own alpha 0xFF is
  // dropped.
  EXPECT_EQ(shape.property().paint().as<SolidElementPaint>()->color(), SRGBColor(0x80FF0000));
  EXPECT_EQ(shape.property().paint().blur(), 2);
  EXPECT_TRUE(shape.property().shape().is<CircleShape>());
  EXPECT_EQ(shape.id(), "s");

  const PolygonTool polygon =
      polygonToolWithColor(PolygonTool({.property = PolygonProperty({.paint = halfBlue})}), opaqueRed);
  // A polygon takes the pick whole, alpha included, while the blur of its old paint stays.
  EXPECT_EQ(polygon.property().paint().as<SolidElementPaint>()->color(), opaqueRed);
  EXPECT_EQ(polygon.property().paint().blur(), 2);

  // A gradient becomes a solid paint with the gradient's blur and first visible alpha.
  const ElementPaint gradient = GradientElementPaint(
      {.gradient = LinearElementGradient({.stops = {ElementGradientStop({.color = SRGBColor(0x40123456)})}}),
       .blur = 3});
  const PenTool pen = penToolWithColor(
      PenTool({.shapeDetectionEnabled = true, .property = PenProperty({.strokeWidth = 7, .paint = gradient})}),
      opaqueRed);
  ASSERT_TRUE(pen.property().paint().is<SolidElementPaint>());
  EXPECT_EQ(pen.property().paint().as<SolidElementPaint>()->color(), SRGBColor(0x40FF0000));
  EXPECT_EQ(pen.property().paint().blur(), 3);
  EXPECT_EQ(pen.property().strokeWidth(), 7);
  EXPECT_TRUE(pen.shapeDetectionEnabled());
}

TEST(ToolColorTest, EachColouredToolTakesColourAndWidthInItsOwnField) {
  // Duration 9 goes in and must come out again, which shows that the colour is set on the given
  // tool and not on a fresh one.
  EXPECT_EQ(toolWithColor(LaserTool({.duration = 9}), opaqueRed)->as<LaserTool>()->color(), opaqueRed);
  EXPECT_EQ(toolWithColor(LaserTool({.duration = 9}), opaqueRed)->as<LaserTool>()->duration(), 9);
  EXPECT_EQ(toolWithColor(BarcodeTool(), opaqueRed)->as<BarcodeTool>()->color(), opaqueRed);
  const Tool table = *toolWithColor(TableTool({.rows = 5}), opaqueRed);
  EXPECT_EQ(table.as<TableTool>()->border().color(), opaqueRed);
  EXPECT_EQ(table.as<TableTool>()->rows(), 5);
  // An eraser has no colour to take, so the result is empty. A width for a barcode, at the end of
  // this test, is answered differently: the tool comes back unchanged.
  EXPECT_FALSE(toolWithColor(EraserTool(), opaqueRed));

  EXPECT_EQ(toolWithStrokeWidth(TableTool(), 4)->as<TableTool>()->border().width(), 4);
  EXPECT_EQ(toolWithStrokeWidth(LaserTool(), 4)->as<LaserTool>()->strokeWidth(), 4);
  const PenTool pen({.property = PenProperty({.thinning = 0.9})});
  const Tool wider = *toolWithStrokeWidth(pen, 12);
  EXPECT_EQ(wider.as<PenTool>()->property().strokeWidth(), 12);
  EXPECT_EQ(wider.as<PenTool>()->property().thinning(), 0.9);
  // A pen width must be finite and above zero; anything else yields no tool instead of a clamped
  // one. The table's border differs, since 0 is a valid width there.
  for (double broken : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    EXPECT_FALSE(toolWithStrokeWidth(pen, broken)) << broken;
  EXPECT_EQ(toolWithStrokeWidth(TableTool(), 0)->as<TableTool>()->border().width(), 0) << "a border not drawn";
  const BarcodeTool barcode;
  EXPECT_EQ(toolWithStrokeWidth(barcode, 4), Tool(barcode)) << "sent unchanged";
}

TEST(ColoredHandlerTest, ColourChangeGoesOutOnlyWhileEditing) {
  HandlerTestHost host;
  PenHandler pen{PenTool({.id = "pen"})};
  pen.changeToolColor(host, std::nullopt);
  EXPECT_TRUE(host.events.empty()) << "no colour keeps the old one";
  pen.changeToolColor(host, opaqueRed);
  ASSERT_EQ(host.eventsOf<ToolsChanged>().size(), 1u);
  const Tool sent = host.eventsOf<ToolsChanged>()[0].tools()[0];
  EXPECT_EQ(sent.as<PenTool>()->id(), "pen");
  EXPECT_EQ(sent.as<PenTool>()->property().paint().previewColor(), opaqueRed);
  EXPECT_EQ(pen.data().property().paint().previewColor(), SRGBColor(0xFF000000)) << "the handler keeps its record";

  // Outside editing the call has no effect: the count stays at the one event sent before.
  host.leaveEditing();
  pen.changeToolColor(host, SRGBColor(0xFF00FF00));
  EXPECT_EQ(host.events.size(), 1u);
}

TEST(ColoredHandlerTest, EveryColouredHandlerSendsItsOwnRecordWithTheColour) {
  const ElementPaint halfBlue = SolidElementPaint({.color = SRGBColor(0x800000FF)});
  struct Case {
    std::unique_ptr<Handler> handler;
    SRGBColor expected;
  };
  // Pen and shape keep the 0x80 of their half-transparent paint. The polygon starts with the same
  // paint but turns opaque, and laser, table and barcode take the picked colour as it is.
  std::vector<Case> cases;
  cases.push_back(
      {Handler::fromTool(PenTool({.id = "t", .property = PenProperty({.paint = halfBlue})})), SRGBColor(0x80FF0000)});
  cases.push_back(
      {Handler::fromTool(ShapeTool({.id = "t", .property = ShapeProperty({.shape = LineShape(), .paint = halfBlue})})),
       SRGBColor(0x80FF0000)});
  cases.push_back(
      {Handler::fromTool(PolygonTool({.id = "t", .property = PolygonProperty({.paint = halfBlue})})), opaqueRed});
  cases.push_back({Handler::fromTool(LaserTool({.id = "t"})), opaqueRed});
  cases.push_back({Handler::fromTool(TableTool({.id = "t"})), opaqueRed});
  cases.push_back({Handler::fromTool(BarcodeTool({.id = "t"})), opaqueRed});
  for (Case& c : cases) {
    HandlerTestHost host;
    const Tool before = c.handler->tool();
    // changeToolColor is called through the concrete type, so each cast is tried in turn and those
    // that don't fit give null. The check for exactly one event below catches a handler that
    // matches no cast, or more than one.
    if (auto h = dynamic_cast<PenHandler*>(c.handler.get())) h->changeToolColor(host, opaqueRed);
    if (auto h = dynamic_cast<ShapeHandler*>(c.handler.get())) h->changeToolColor(host, opaqueRed);
    if (auto h = dynamic_cast<PolygonHandler*>(c.handler.get())) h->changeToolColor(host, opaqueRed);
    if (auto h = dynamic_cast<LaserHandler*>(c.handler.get())) h->changeToolColor(host, opaqueRed);
    if (auto h = dynamic_cast<TableHandler*>(c.handler.get())) h->changeToolColor(host, opaqueRed);
    if (auto h = dynamic_cast<BarcodeHandler*>(c.handler.get())) h->changeToolColor(host, opaqueRed);
    const auto sent = host.eventsOf<ToolsChanged>();
    ASSERT_EQ(sent.size(), 1u) << before.typeValue();
    const Tool& changed = sent[0].tools()[0];
    EXPECT_TRUE(changed.sameKind(before)) << before.typeValue();
    EXPECT_EQ(changed.id(), "t");
    EXPECT_EQ(toolColor(changed), c.expected) << before.typeValue();
    EXPECT_EQ(c.handler->tool(), before) << "what is drawn next takes the colour, not this handler";
  }
}

TEST(ColoredHandlerTest, ShapeBarTogglesDrawingFromTheCentreAndTheConstraint) {
  HandlerTestHost host;
  // One flag starts on and the other off, so the test sees a toggle go each way.
  ShapeHandler handler{ShapeTool({.id = "s", .property = ShapeTool::defaultProperty(), .drawFromCenter = true})};
  auto bar = std::dynamic_pointer_cast<const ColorToolbar>(handler.getToolbar(host));
  ASSERT_TRUE(bar);
  ASSERT_EQ(bar->actions.size(), 2u);
  EXPECT_EQ(bar->actions[0].tooltip, "Center");
  EXPECT_TRUE(bar->actions[0].selected);
  EXPECT_EQ(bar->actions[1].tooltip, "Constraint");
  EXPECT_FALSE(bar->actions[1].selected);

  // Both buttons belong to the same bar, and no new record reaches the handler between the
  // presses. The second press therefore still starts with the centre flag on and sends both flags
  // on, not the centre flag off as the first press did.
  bar->actions[0].onPressed();
  bar->actions[1].onPressed();
  const auto sent = host.eventsOf<ToolsChanged>();
  ASSERT_EQ(sent.size(), 2u);
  const ShapeTool* centre = sent[0].tools()[0].as<ShapeTool>();
  EXPECT_FALSE(centre->drawFromCenter());
  EXPECT_FALSE(centre->constrain());
  const ShapeTool* constrained = sent[1].tools()[0].as<ShapeTool>();
  EXPECT_TRUE(constrained->drawFromCenter()) << "each press inverts one flag of the handler's record";
  EXPECT_TRUE(constrained->constrain());
  EXPECT_EQ(constrained->id(), "s");

  // Other coloured bars have no extra actions.
  EXPECT_TRUE(std::dynamic_pointer_cast<const ColorToolbar>(PenHandler{PenTool()}.getToolbar(host))->actions.empty());
}

TEST(ColoredHandlerTest, OptionBarFollowsItsVisibilitySetting) {
  HandlerTestHost host;
  {
    PenHandler pen{PenTool({.property = PenProperty({.strokeWidth = 3})})};
    auto bar = std::dynamic_pointer_cast<const ColorToolbar>(pen.getToolbar(host));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->color, SRGBColor(0xFF000000));
    EXPECT_EQ(bar->strokeWidth, 3);
    bar->onStrokeWidthChanged(8);
    EXPECT_EQ(host.eventsOf<ToolsChanged>().back().tools()[0].as<PenTool>()->property().strokeWidth(), 8);
    // The eye dropper doesn't replace the pen's record: the host is asked for a temporary tool,
    // noted together with the moment it ends.
    bar->onEyeDropper();
    ASSERT_EQ(host.temporary.size(), 1u);
    EXPECT_TRUE(host.temporary[0].first.is<EyeDropperTool>());
    EXPECT_EQ(host.temporary[0].second, TemporaryState::removeAfterRelease);
  }
  {
    // The bar is there until the pen first touches down, then gone. The second pen-down finds it
    // already hidden and asks for no further refresh, so drawing more strokes doesn't rebuild the
    // bars again.
    host.quilletSettings = host.quilletSettings.withSimpleToolbarVisibility(SimpleToolbarVisibility::temporary);
    PenHandler pen{PenTool()};
    EXPECT_TRUE(pen.getToolbar(host));
    pen.onPointerDown(PointerEvent{.pointer = 1, .localPosition = QPointF(1, 1)}, host.context());
    pen.onPointerUp(PointerEvent{.pointer = 1, .localPosition = QPointF(1, 1)}, host.context());
    pen.onPointerDown(PointerEvent{.pointer = 1, .localPosition = QPointF(2, 2)}, host.context());
    EXPECT_EQ(host.toolbarRefreshes, 1) << "the bars are rebuilt once, at the first pen-down";
    EXPECT_FALSE(pen.getToolbar(host));
  }
  host.quilletSettings = host.quilletSettings.withSimpleToolbarVisibility(SimpleToolbarVisibility::hide);
  EXPECT_FALSE(PenHandler{PenTool()}.getToolbar(host));
  EXPECT_FALSE(LaserHandler{LaserTool()}.getToolbar(host));

  host.quilletSettings = host.quilletSettings.withSimpleToolbarVisibility(SimpleToolbarVisibility::show);
  auto barcode = std::dynamic_pointer_cast<const ColorToolbar>(BarcodeHandler{BarcodeTool()}.getToolbar(host));
  ASSERT_TRUE(barcode);
  EXPECT_FALSE(barcode->strokeWidth) << "a barcode bar has no width field";
  EXPECT_TRUE(barcode->onEyeDropper);
}

// The order of the handlers counts. With the coarse grid first, y 21 goes to 40, and the second
// grid takes that to 30. The other way round, 21 would go to 30 and then to 40, so the check with
// both grids also shows which one ran first.
TEST(PointerManipulationTest, ToggledGridsSnapInTheirOrder) {
  CameraTransform camera;
  camera.size = 2;
  camera.position = QPointF(10, 0);
  const GridHandler coarse{GridTool({.xSize = 40, .ySize = 40})};
  // At camera size 2 a document unit covers two view pixels, so y 17 is 8.5 document units. That
  // is nearer to the grid line at 15 than to the one at 0, and 15 units are 30 view pixels.
  const GridHandler onlyY{GridTool({.xSize = 0, .ySize = 30, .positionDependent = true})};
  const QSizeF size(800, 600);

  EXPECT_EQ(PointerManipulationHandler::calculatePointerPosition({}, QPointF(13, 17), size, camera), QPointF(13, 17));
  // Screen-fixed grid of 40 view pixels: (13, 17) rounds to (0, 0); 21 rounds up.
  EXPECT_EQ(PointerManipulationHandler::calculatePointerPosition({&coarse}, QPointF(13, 21), size, camera),
            QPointF(0, 40));
  // A grid of step 0 on x leaves x; the page-fixed y grid has steps of 15 document units.
  EXPECT_EQ(PointerManipulationHandler::calculatePointerPosition({&onlyY}, QPointF(13, 17), size, camera),
            QPointF(13, 30));
  // The second grid works on what the first gave.
  EXPECT_EQ(PointerManipulationHandler::calculatePointerPosition({&coarse, &onlyY}, QPointF(13, 21), size, camera),
            QPointF(0, 30));
  const PenHandler notMoving{PenTool()};
  EXPECT_EQ(PointerManipulationHandler::calculatePointerPosition({&notMoving}, QPointF(13, 17), size, camera),
            QPointF(13, 17));
}

// The default grid is a light line of the page's ink colour, seen on a dark
// page and not heavy on a light one; a chosen colour is drawn as chosen.
TEST(GridHandlerTest, TheDefaultLineColourFollowsThePage) {
  struct Case {
    const char* what;
    SRGBColor tool;
    SRGBColor page;
    QColor lineAtLeast, lineAtMost;
  };
  // The ranges say on which side of the page colour the line falls: darker than white on the light
  // page, lighter than 0x10, which is 16, on the dark one. The chosen red has equal bounds, so its
  // red and green must match exactly and no fading passes.
  const Case cases[] = {
      {"light page", GridTool().color(), SRGBColor(0xFFFFFFFF), QColor(150, 150, 150), QColor(230, 230, 230)},
      {"dark page", GridTool().color(), SRGBColor(0xFF101010), QColor(40, 40, 40), QColor(120, 120, 120)},
      {"chosen red", SRGBColor(0xFFFF0000), SRGBColor(0xFF101010), QColor(255, 0, 0), QColor(255, 0, 0)},
  };
  HandlerTestHost host;
  for (const Case& c : cases) {
    GridHandler grid{GridTool({.color = c.tool, .xSize = 20, .ySize = 20})};
    // The page's colour is given as the box colour of its background, and the same value fills the
    // image below, so the line is judged against the ground it was chosen for.
    const DocumentPage page({.backgrounds = {TextureBackground({.texture = PatternTexture({.boxColor = c.page})})}});
    const Renderers shown = grid.createForegrounds(host, page, std::nullopt);
    ASSERT_EQ(shown.size(), 1u) << c.what;
    QImage image(60, 60, QImage::Format_ARGB32);
    image.fill(QColor::fromRgba(c.page.value()));
    {
      // The painter lives in a block of its own so that it has finished with the image before the
      // pixel is read.
      QPainter painter(&image);
      shown.front()->build(painter, QSizeF(image.size()), CameraTransform(), nullptr);
    }
    // With a step of 20, x 20 lies on a vertical line while y 10 is halfway between two horizontal
    // ones, so the sample holds one line and no crossing.
    const QColor line = image.pixelColor(20, 10);
    for (const auto& [value, low, high] : {std::tuple{line.red(), c.lineAtLeast.red(), c.lineAtMost.red()},
                                           std::tuple{line.green(), c.lineAtLeast.green(), c.lineAtMost.green()}}) {
      EXPECT_GE(value, low) << c.what << ": " << line.name().toStdString();
      EXPECT_LE(value, high) << c.what << ": " << line.name().toStdString();
    }
  }
}

// A label-like handler whose cursor is a short stroke at the pointer.
class CursorHandler : public HandlerWithCursor<ToolHandler<LabelTool>> {
 public:
  using HandlerWithCursor::HandlerWithCursor;
  std::shared_ptr<RendererBase> createCursor(QPointF position) override {
    return std::make_shared<PenRenderer>(PenElement({.points = {PathPoint::fromPoint(position, 1)}}));
  }
};

TEST(HandlerWithCursorTest, CursorOnlyAfterAHover) {
  HandlerTestHost host;
  CursorHandler handler{LabelTool()};
  // No hover has given a position yet, so there is no place to draw a cursor at.
  EXPECT_TRUE(handler.createForegrounds(host, DocumentPage(), std::nullopt).empty());
  handler.onPointerHover(PointerEvent{.localPosition = QPointF(4, 5)}, host.context());
  // The hover itself must ask for the repaint, or the cursor would show only after some later
  // refresh.
  EXPECT_EQ(host.foregroundRefreshes, 1);
  EXPECT_EQ(handler.createForegrounds(host, DocumentPage(), std::nullopt).size(), 1u);
  EXPECT_EQ(handler.cursorPosition(), QPointF(4, 5));
}

}  // namespace
}  // namespace quillet
