// The panels of the element and tool kinds over a recording editor: what
// their rows show, the one event each edit sends, and the values they
// refuse.

#include <application/cubits/editor_tool.h>
#include <application/dialogs/constraints_view.h>
#include <application/handlers/tests/handler_test_host.h>
#include <application/selections/elements/media_element_selections.h>
#include <application/selections/elements/shape_element_selection.h>
#include <application/selections/properties/shape_view.h>
#include <application/selections/tools/area_tool_selection.h>
#include <application/selections/tools/grid_tool_selection.h>
#include <application/selections/tools/laser_tool_selection.h>
#include <application/selections/tools/placing_tool_selections.h>
#include <application/selections/tools/shape_tool_selection.h>
#include <application/widgets/color/color_field.h>
#include <application/widgets/size/area_size_picker.h>
#include <application/widgets/size/aspect_ratio_text.h>
#include <application/widgets/tests/widget_test_support.h>
#include <material_vireo/widgets/box_tile.h>
#include <material_vireo/widgets/exact_slider.h>
#include <material_vireo/widgets/list_tile.h>
#include <material_vireo/widgets/offset_list_tile.h>
#include <quillet_api/models/texture/pattern_template.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <typeinfo>

// A namespace of its own: the tests compile in batches with other files.
namespace quillet::kind_panels_test {
namespace {

using test_support::HandlerTestHost;

// The tests put selection panels over a HandlerTestHost, which records events and messages, and
// check what each edit sends. Small helpers make tools and elements, selectionOf joins them into a
// Selection, a panel made from it builds its rows under the context's parent, and a test finds a
// row by object name and works it. Recorded events do not change the selection, so a panel goes on
// editing the values it was made with. The helpers that read an event expect exactly one, so
// host.events is cleared between edits.
Selection selectionOf(std::vector<SelectionItem> items) { return *Selection::fromList(std::move(items)); }

// Colours are written with the alpha in the top byte: 0xFFFF0000 is opaque red, and 0x80FF0000 is
// the same red at about half strength.
ElementPaint solid(std::uint32_t color) { return ElementPaint(SolidElementPaint({.color = SRGBColor(color)})); }

std::shared_ptr<RendererBase> rendererOf(PadElement element) { return RendererBase::fromInstance(std::move(element)); }

// A text element with one paragraph of one span. The id is the key under which changedElement
// finds the element again in an event.
std::shared_ptr<RendererBase> textLabel(const QString& id) {
  return rendererOf(PadElement(
      TextElement({.area = TextArea({.paragraph = TextParagraph({.textSpans = {TextSpan({.text = "a"})}})})})
          .withId(id)));
}

std::shared_ptr<RendererBase> markdownLabel(const QString& id) {
  return rendererOf(PadElement(MarkdownElement({.text = "# a"}).withId(id)));
}

Tool shapeTool(ShapeProperty property = ShapeTool::defaultProperty()) {
  return Tool(ShapeTool({.property = std::move(property)}));
}

std::shared_ptr<RendererBase> shapeElement(const QString& id, ShapeProperty property) {
  return rendererOf(PadElement(ShapeElement({.firstPosition = QPointF(0, 0), .secondPosition = QPointF(10, 10),
                                             .property = std::move(property)})
                                   .withId(id)));
}

// Builds both the starting values and the expected ones, so a test compares whole properties and
// notices a field that changed by mistake. The stroke style is left at its default, which the
// tests rely on being solid.
ShapeProperty shapeProperty(double width, std::uint32_t color, PathShape shape = RectangleShape()) {
  return ShapeProperty({.strokeWidth = width, .shape = std::move(shape), .paint = solid(color)});
}

std::shared_ptr<RendererBase> pdfElement(const QString& id, std::uint32_t background) {
  return rendererOf(PadElement(
      PdfElement({.source = QStringLiteral("a.pdf"), .width = 10, .height = 10, .background = SRGBColor(background)})
          .withId(id)));
}

// Panels built with build() share one parent, where their rows stay until the test ends. Two
// panels with the same row names therefore need buildApart, or find could return a row of the
// earlier panel.
class KindPanelsTest : public ::testing::Test, public test_support::WidgetApp {
 protected:
  // Reports a missing row by its name. The expectation does not stop the test, so null still comes
  // back.
  template <class T>
  T* find(const QString& name) {
    T* found = parent.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  }
  std::vector<QWidget*> build(SelectionPanel& panel) { return panel.buildProperties(context); }
  // Builds the panel's rows under their own widget, so that they are found apart from others.
  std::unique_ptr<QWidget> buildApart(SelectionPanel& panel) {
    auto rows = std::make_unique<QWidget>();
    // The context's parent is switched just for this build and put back after it, so that later
    // panels go under the shared parent again. The rows live as long as the widget returned.
    context.parent = rows.get();
    panel.buildProperties(context);
    context.parent = &parent;
    return rows;
  }
  // Reads the tools from the one ToolsChanged sent since the events were last cleared, in the
  // order of the selection. Each of them has to be an E, because as<E>() is dereferenced; with no
  // event the list is empty.
  template <class E>
  std::vector<E> changedTools() {
    const auto changed = host.eventsOf<ToolsChanged>();
    EXPECT_EQ(changed.size(), 1u);
    std::vector<E> result;
    if (changed.empty()) return result;
    for (const Tool& tool : changed.back().tools()) result.push_back(*tool.as<E>());
    return result;
  }
  // An event maps each changed id to the elements that replace it, and the first of these is
  // returned. An element that an edit leaves as it was has no entry, so the id has to name one
  // that did change.
  template <class E>
  E changedElement(const QString& id) {
    const auto changed = host.eventsOf<ElementsChanged>();
    EXPECT_EQ(changed.size(), 1u);
    return *(*changed.back().elements().find(id))[0].as<E>();
  }
  // Emits the slider's signal without moving the slider, so that a value reaches the panel as
  // given, even NaN or one beyond the track.
  void end(const QString& slider, double value) { Q_EMIT find<ExactSlider>(slider)->changeEnded(value); }

  HandlerTestHost host;
  ToolCubit tools{host.clock};
  QWidget parent;
  // The context is built from the three members above, so it has to stay below them.
  SelectionContext context{host, tools, &parent};
};

TEST_F(KindPanelsTest, EveryKindGetsItsPanel) {
  const auto text = textLabel(QStringLiteral("t"));
  const auto markdown = markdownLabel(QStringLiteral("m"));
  struct Case {
    std::vector<SelectionItem> items;
    const std::type_info& panel;
  };
  // Several items of one kind still get that kind's panel, as the two spacers show. Mixed kinds
  // fall back to the general one: a spacer with a barcode gives ToolSelection, text with a PDF
  // gives ElementSelection. Text and markdown are two kinds that share the label panel.
  const std::vector<Case> cases = {
      {{shapeTool()}, typeid(ShapeToolSelection)},
      {{Tool(GridTool())}, typeid(GridToolSelection)},
      {{Tool(RulerTool())}, typeid(RulerToolSelection)},
      {{Tool(LaserTool())}, typeid(LaserToolSelection)},
      {{Tool(AreaTool())}, typeid(AreaToolSelection)},
      {{Tool(TextureTool())}, typeid(TextureToolSelection)},
      {{Tool(BarcodeTool())}, typeid(BarcodeToolSelection)},
      {{Tool(SpacerTool()), Tool(SpacerTool())}, typeid(SpacerToolSelection)},
      {{Tool(StampTool())}, typeid(StampToolSelection)},
      {{Tool(AssetTool({.importType = ImportType::file}))}, typeid(AssetToolSelection)},
      {{Tool(SpacerTool()), Tool(BarcodeTool())}, typeid(ToolSelection)},
      {{shapeElement("s", shapeProperty(5, 0xFF000000))}, typeid(ShapeElementSelection)},
      {{pdfElement("p", 0)}, typeid(PdfElementSelection)},
      {{rendererOf(PadElement(ImageElement({.source = "i.png", .width = 1, .height = 1})))},
       typeid(ImageElementSelection)},
      {{rendererOf(PadElement(SvgElement({.source = "i.svg", .width = 1, .height = 1})))}, typeid(SvgElementSelection)},
      {{text, markdown}, typeid(LabelElementSelection)},
      {{text, pdfElement("p", 0)}, typeid(ElementSelection)},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto panel = SelectionPanel::from(selectionOf(cases[i].items));
    // typeid looks up the actual class of an object reached through a reference to a polymorphic
    // base, so this names the panel made and not SelectionPanel.
    SelectionPanel& shown = *panel;
    EXPECT_EQ(typeid(shown), cases[i].panel) << i;
    // Building the rows as well shows that each panel copes with a plain item of its kind. The
    // rows pile up under the shared parent, which does no harm as none is looked up here.
    build(shown);
  }
  // The name comes from the kind of element, "Shape" even for a triangle, while the tool's icon
  // follows the shape it draws.
  ElementSelection shape(selectionOf({shapeElement("s", shapeProperty(5, 0, TriangleShape()))}));
  EXPECT_EQ(shape.getLocalizedName(context), QStringLiteral("Shape"));
  EXPECT_EQ(ShapeToolSelection(selectionOf({Tool(ShapeTool({.property = shapeProperty(5, 0, TriangleShape())}))}))
                .icon(),
            iconGlyph("tool.shape.triangle"));
}

// A width edit changes that one field in each tool: 3 and 8 both become 5, while colour and shape
// stay. Picking a shape instead gives every tool the first one's property with the new shape, so
// the blue line of width 8 becomes a red triangle of width 3.
TEST_F(KindPanelsTest, ShapeToolWidthKeepsEachPropertyWhileAShapeSpreadsTheFirst) {
  ShapeToolSelection selection(selectionOf({Tool(ShapeTool({.property = shapeProperty(3, 0xFFFF0000)})),
                                            Tool(ShapeTool({.property = shapeProperty(8, 0xFF0000FF, LineShape())}))}));
  build(selection);
  end("shapeStrokeWidth", 5);
  auto changed = changedTools<ShapeTool>();
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].property(), shapeProperty(5, 0xFFFF0000));
  EXPECT_EQ(changed[1].property(), shapeProperty(5, 0xFF0000FF, LineShape()));

  host.events.clear();
  // The kind drop-down lists circle, rectangle, line, triangle; the rows
  // show the first tool's property as built.
  Q_EMIT find<QComboBox>("shapeKind")->activated(3);
  changed = changedTools<ShapeTool>();
  ASSERT_EQ(changed.size(), 2u);
  for (const ShapeTool& tool : changed) EXPECT_EQ(tool.property(), shapeProperty(3, 0xFFFF0000, TriangleShape()));
  // The width typed past the track's end and the portrait preset go in as they are.
  host.events.clear();
  end("shapeWidth", 800);
  // The second tool is read, which shows that the edit reaches more than the tool whose values the
  // rows display.
  EXPECT_EQ(changedTools<ShapeTool>()[1].constrainedWidth(), 800);
  host.events.clear();
  selection.applyAspectRatioPreset(context, AspectRatioPreset::portrait);
  for (const ShapeTool& tool : changedTools<ShapeTool>())
    EXPECT_EQ(tool.constrainedAspectRatio(), 0.7071067811865475);
}

TEST_F(KindPanelsTest, StrokeWidthsAndDashStepsThatWouldHangADottedShapeAreRefused) {
  const ShapeProperty dotted = shapeProperty(5, 0xFF000000).withStrokeStyle(StrokeStyle::dotted);
  ShapeToolSelection tool(selectionOf({Tool(ShapeTool({.property = dotted}))}));
  build(tool);
  // Infinity is above 0, and NaN compares false with every number, so a test such as value <= 0
  // would let both through. They are tried beside 0 and -1 for that reason.
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    end("shapeStrokeWidth", bad);
    end("shapeStrokeStyleDash", bad);
    end("shapeStrokeStyleGap", bad);
  }
  EXPECT_TRUE(host.events.empty());
  // Four values on three sliders, and each refusal tells the user once.
  EXPECT_EQ(host.messages.size(), 12u);
  EXPECT_EQ(host.messages.front(), QStringLiteral("Enter a number above 0"));
  EXPECT_EQ(find<ExactSlider>("shapeStrokeWidth")->value(), 5);
  // Small is fine as long as it is above 0: 0.05 is stored as typed, without rounding.
  end("shapeStrokeStyleGap", 0.05);
  EXPECT_EQ(changedTools<ShapeTool>()[0].property().gapMultiplier(), 0.05);

  ShapeElementSelection element(selectionOf({shapeElement("a", dotted)}));
  host.events.clear();
  host.messages.clear();
  // The element panel uses the same row names as the tool panel built above, so its rows go under
  // a widget of their own.
  const auto rows = buildApart(element);
  Q_EMIT rows->findChild<ExactSlider*>(QStringLiteral("shapeStrokeWidth"))->changeEnded(0);
  Q_EMIT rows->findChild<ExactSlider*>(QStringLiteral("shapeStrokeStyleDash"))->changeEnded(-2);
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(host.messages.size(), 2u);
}

// Unlike the tools, each element keeps its own width and colour when the shape changes: the green
// circle of width 9 becomes a green triangle of width 9.
TEST_F(KindPanelsTest, ShapeElementsKeepTheirStrokeOnAShapeChangeAndTakeTheFirstsOnAStyleChange) {
  ShapeElementSelection selection(selectionOf({shapeElement("a", shapeProperty(2, 0xFFFF0000)),
                                               shapeElement("b", shapeProperty(9, 0xFF00FF00, CircleShape()))}));
  build(selection);
  // A combo box sends activated for a user's pick and not for setCurrentIndex, so the tests emit
  // it themselves. Index 3 is the triangle.
  Q_EMIT find<QComboBox>("shapeKind")->activated(3);
  EXPECT_EQ(changedElement<ShapeElement>("a").property(), shapeProperty(2, 0xFFFF0000, TriangleShape()));
  EXPECT_EQ(changedElement<ShapeElement>("b").property(), shapeProperty(9, 0xFF00FF00, TriangleShape()));

  host.events.clear();
  // A solid stroke shows the dash slider, which reaches nothing.
  end("shapeStrokeStyleDash", 3);
  EXPECT_TRUE(host.events.empty());
  Q_EMIT find<QComboBox>("shapeStrokeStyleStyle")->activated(1);
  // A style change does copy the first element's whole property, shape included: the circle of
  // width 9 ends as a dotted rectangle of width 2. The triangle picked before is not in it, since
  // that event was just recorded.
  const ShapeProperty expected = shapeProperty(2, 0xFFFF0000).withStrokeStyle(StrokeStyle::dotted);
  EXPECT_EQ(changedElement<ShapeElement>("a").property(), expected);
  EXPECT_EQ(changedElement<ShapeElement>("b").property(), expected);
}

TEST_F(KindPanelsTest, TheShapeEditorReplacesOneRadiusAndStartsAPickedKindOver) {
  std::vector<PathShape> reported;
  const RectangleShape rectangle({.fillPaint = solid(0xFFFF0000), .topLeftCornerRadius = 1, .topRightCornerRadius = 2,
                                  .bottomLeftCornerRadius = 3, .bottomRightCornerRadius = 4});
  // The parent owns the view and deletes it, so there is no delete here. The callback gets the
  // whole shape at each change.
  auto* view = new ShapeView(context, rectangle, [&](const PathShape& s) { reported.push_back(s); }, &parent);
  Q_EMIT view->findChild<ExactSlider*>(QStringLiteral("shapeTopRight"))->changeEnded(150);
  ASSERT_EQ(reported.size(), 1u);
  // The fill and the other three radii have to come through unchanged.
  EXPECT_EQ(reported[0], PathShape(rectangle.withTopRightCornerRadius(150)));
  view->pickKind(2);
  EXPECT_EQ(reported.back(), PathShape(LineShape()));
  EXPECT_EQ(view->kindBox()->currentIndex(), 2);
  // Going back to the rectangle gives a default one: the red fill and the radii were dropped when
  // the line was picked.
  view->pickKind(1);
  EXPECT_EQ(reported.back(), PathShape(RectangleShape()));
}

TEST_F(KindPanelsTest, GridColoursKeepEachAlphaAndTheAlphaKeepsEachColour) {
  const std::vector<SelectionItem> grids = {Tool(GridTool({.color = SRGBColor(0x28123456)})),
                                            Tool(GridTool({.color = SRGBColor(0xC8654321)}))};
  GridToolSelection reset(selectionOf(grids));
  const auto rows = buildApart(reset);
  auto* color = rows->findChild<ColorField*>(QStringLiteral("gridColor"));
  // The field shows the colour without its alpha, 0x28123456 as 0xFF123456, because the alpha has
  // a slider of its own.
  EXPECT_EQ(color->value().value(), 0xFF123456u);
  // The reset colour is black, and each grid keeps its own top byte: 0x28123456 becomes 0x28000000
  // and 0xC8654321 becomes 0xC8000000.
  Q_EMIT color->resetButton()->clicked();
  auto changed = changedTools<GridTool>();
  EXPECT_EQ(changed[0].color().value(), 0x28000000u);
  EXPECT_EQ(changed[1].color().value(), 0xC8000000u);
  host.events.clear();
  GridToolSelection alpha(selectionOf(grids));
  build(alpha);
  // 128 is 0x80 and replaces just the top byte, so 0x28123456 becomes 0x80123456.
  end("gridAlpha", 128);
  changed = changedTools<GridTool>();
  EXPECT_EQ(changed[0].color().value(), 0x80123456u);
  EXPECT_EQ(changed[1].color().value(), 0x80654321u);
}

TEST_F(KindPanelsTest, GridSizesTooDenseToDrawAreRefused) {
  struct Case {
    bool zoomDependent;
    QPointF size;
    bool accepted;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Both sides have to be finite and reach the minimum, which is 2, or 20 when the first grid
  // depends on the zoom. So (1, 20) fails on X alone, and (10, 20), large enough for a fixed grid,
  // fails with the zoom.
  const std::vector<Case> cases = {
      {false, {1, 20}, false}, {false, {0, 0}, false},   {false, {20, -5}, false}, {false, {inf, 20}, false},
      {false, {2, 2}, true},   {true, {10, 20}, false},  {true, {20, 20}, true},   {false, {40, 20}, true},
  };
  for (const Case& c : cases) {
    host.events.clear();
    host.messages.clear();
    // The Y sizes differ, 30 and 50, so the checks can tell whose values are shown and whether the
    // second grid really took the new pair.
    GridToolSelection selection(selectionOf({Tool(GridTool({.ySize = 30, .zoomDependent = c.zoomDependent})),
                                             Tool(GridTool({.ySize = 50}))}));
    const auto rows = buildApart(selection);
    auto* size = rows->findChild<OffsetListTile*>(QStringLiteral("gridSize"));
    ASSERT_NE(size, nullptr);
    Q_EMIT size->valueChanged(c.size);
    if (c.accepted) {
      const auto changed = changedTools<GridTool>();
      ASSERT_EQ(changed.size(), 2u);
      // Every grid takes the reported pair, the first one's Y with it.
      EXPECT_EQ(QPointF(changed[1].xSize(), changed[1].ySize()), c.size);
    } else {
      EXPECT_TRUE(host.events.empty()) << c.size.x() << "," << c.size.y();
      ASSERT_EQ(host.messages.size(), 1u);
      // A refusal puts the first grid's stored pair back into the row: 30 was set above, and 20 is
      // the X size a GridTool starts with.
      EXPECT_EQ(size->value(), QPointF(20, 30));
    }
  }
  EXPECT_EQ(minimumGridSize(false), 2);
  EXPECT_EQ(minimumGridSize(true), 20);
}

TEST_F(KindPanelsTest, RulerColoursMayBeUnsetAndTheSizeIsAWholeNumber) {
  RulerToolSelection unset(selectionOf({Tool(RulerTool())}));
  build(unset);
  EXPECT_EQ(find<ColorField>("rulerBackground")->subtitleLabel()->text(), QStringLiteral("Not set"));
  // With no colour there is nothing to remove, so the button is not there at all.
  EXPECT_EQ(parent.findChild<QToolButton*>(QStringLiteral("rulerBackgroundRemove")), nullptr);

  RulerToolSelection set(selectionOf({Tool(RulerTool({.color = SRGBColor(0x80FF0000)})),
                                      Tool(RulerTool({.color = SRGBColor(0xFF00FF00)}))}));
  const auto rows = buildApart(set);
  // As with the grid, the field shows the colour opaque: 0x80FF0000 appears as 0xFFFF0000.
  EXPECT_EQ(rows->findChild<ColorField*>(QStringLiteral("rulerBackground"))->value().value(), 0xFFFF0000u);
  rows->findChild<QToolButton*>(QStringLiteral("rulerBackgroundRemove"))->click();
  for (const RulerTool& ruler : changedTools<RulerTool>()) EXPECT_FALSE(ruler.color());
  // The fraction is cut off and the result held between 0 and INT_MAX: 37.9 gives 37, -4 gives 0
  // and 1e30 the largest int. The limit has to come before the conversion, since in C++ turning a
  // double that does not fit into an integer is undefined.
  for (const auto& [typed, stored] :
       std::vector<std::pair<double, std::int64_t>>{{0, 0}, {37.9, 37}, {-4, 0}, {1e30, INT_MAX}}) {
    host.events.clear();
    Q_EMIT rows->findChild<ExactSlider*>(QStringLiteral("rulerSize"))->changeEnded(typed);
    EXPECT_EQ(changedTools<RulerTool>()[0].size(), stored) << typed;
  }
}

// The rows show the first laser, whose colour is the tool's default because none was given. Edits
// reach both, which is why the duration is read from the second.
TEST_F(KindPanelsTest, LaserRows) {
  LaserToolSelection selection(selectionOf({Tool(LaserTool()), Tool(LaserTool({.color = SRGBColor(0xFF00FF00)}))}));
  build(selection);
  EXPECT_EQ(find<ColorField>("laserColor")->value().value(), 0xFFF44336u);
  EXPECT_EQ(find<ExactSlider>("laserThinning")->resetButton() != nullptr, true);
  end("laserHideDuration", 0.05);
  EXPECT_EQ(changedTools<LaserTool>()[1].hideDuration(), 0.05);
  host.events.clear();
  Q_EMIT find<QComboBox>("laserAnimation")->activated(1);
  for (const LaserTool& laser : changedTools<LaserTool>()) EXPECT_EQ(laser.animation(), LaserAnimation::path);
}

TEST_F(KindPanelsTest, AreaPanelEditsTheFirstAreaAndDeletesAll) {
  const Area first({.name = QStringLiteral("One"), .width = 100, .height = 50, .position = QPointF(0, 0),
                    .color = SRGBColor(0x80FF0000)});
  const Area second({.name = QStringLiteral("Two"), .width = 10, .height = 10, .position = QPointF(5, 5)});
  AreaSelection selection(selectionOf({first, second}));
  build(selection);
  EXPECT_EQ(find<ColorField>("areaColor")->value().value(), 0xFFFF0000u);
  Q_EMIT find<OffsetListTile>("areaPosition")->valueChanged(QPointF(10, 20));
  auto changed = host.eventsOf<AreaChanged>();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].name(), QStringLiteral("One"));
  // Moving an area takes its contents along, whereas the resize further down sends false and
  // leaves them where they are.
  EXPECT_TRUE(changed[0].moveContents());
  EXPECT_EQ(changed[0].area().position(), QPointF(10, 20));
  EXPECT_EQ(changed[0].pageName(), QStringLiteral("0.Page"));

  host.events.clear();
  auto* size = find<AreaSizePicker>("areaSize");
  size->widthField()->setText(QStringLiteral("0"));
  // setText does not emit editingFinished, so the test sends it as leaving the field would. A
  // width of 0 is refused and sends no event.
  Q_EMIT size->widthField()->editingFinished();
  EXPECT_TRUE(host.events.empty());
  size->widthField()->setText(QStringLiteral("300"));
  Q_EMIT size->widthField()->editingFinished();
  changed = host.eventsOf<AreaChanged>();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_FALSE(changed[0].moveContents());
  EXPECT_EQ(changed[0].area().width(), 300);

  host.events.clear();
  find<QToolButton>("areaColorRemove")->click();
  EXPECT_FALSE(host.eventsOf<AreaChanged>().at(0).area().color());

  host.events.clear();
  selection.onDelete(context);
  const auto removed = host.eventsOf<AreasRemoved>();
  ASSERT_EQ(removed.size(), 1u);
  ASSERT_EQ(removed[0].areas().size(), 2u);
  EXPECT_EQ(removed[0].areas()[1].name(), QStringLiteral("Two"));
  EXPECT_EQ(removed[0].areas()[1].page(), QStringLiteral("0.Page"));
  // Once the host has left editing, deleting the same selection must send nothing.
  host.leaveEditing();
  host.events.clear();
  selection.onDelete(context);
  EXPECT_TRUE(host.events.empty());
}

TEST_F(KindPanelsTest, AreaToolRatioKeepsAtMostOneFixedSide) {
  // Ratios are width over height, so portrait lies below 1.
  const double portrait = 0.7071067811865475;
  struct Case {
    double width, height, ratio;
    double wantWidth, wantHeight, wantRatio;
  };
  // A ratio derives one side from the other, so no more than one may stay fixed; 0 means free. The
  // width wins: 100 by 50 keeps 100 and frees the height, while a height of 50 on its own is kept.
  const std::vector<Case> ratioCases = {
      {100, 50, 0, 100, 0, portrait}, {0, 50, 0, 0, 50, portrait}, {0, 0, 0, 0, 0, portrait}};
  for (const Case& c : ratioCases) {
    const AreaTool next = withAreaAspectRatio(
        AreaTool({.constrainedWidth = c.width, .constrainedHeight = c.height}), portrait);
    EXPECT_EQ(next.constrainedWidth(), c.wantWidth);
    EXPECT_EQ(next.constrainedHeight(), c.wantHeight);
    EXPECT_EQ(next.constrainedAspectRatio(), c.wantRatio);
  }
  // A ratio of 0 means none. Nothing then ties the sides together, so both may stay fixed.
  const AreaTool cleared = withAreaAspectRatio(
      AreaTool({.constrainedWidth = 100, .constrainedHeight = 50, .constrainedAspectRatio = 1}), 0);
  EXPECT_EQ(cleared.constrainedAspectRatio(), 0);
  EXPECT_EQ(cleared.constrainedHeight(), 50);
  // The same rule from the other end: a size with both sides fixed, 200 by 100, drops the ratio,
  // while 300 by 0 leaves one side free and keeps 1.5.
  const AreaTool ratio({.constrainedWidth = 200, .constrainedAspectRatio = 1.5});
  EXPECT_EQ(withAreaSize(ratio, QSizeF(200, 100)).constrainedAspectRatio(), 0);
  EXPECT_EQ(withAreaSize(ratio, QSizeF(300, 0)).constrainedAspectRatio(), 1.5);
  // A preset is matched with some tolerance: 1.41 counts as landscape, 1.5 does not. 0 is no ratio
  // and matches none.
  EXPECT_EQ(matchingAspectRatioPreset(1.41), AspectRatioPreset::landscape);
  EXPECT_EQ(matchingAspectRatioPreset(1.5), std::nullopt);
  EXPECT_EQ(matchingAspectRatioPreset(0), std::nullopt);

  // The segments and the typed ratio keep the same rule, one tool at a time.
  AreaToolSelection selection(selectionOf({Tool(AreaTool({.constrainedWidth = 100, .constrainedHeight = 50})),
                                           Tool(AreaTool({.constrainedHeight = 50}))}));
  build(selection);
  find<QToolButton>("areaToolRatio.portrait")->click();
  auto changed = changedTools<AreaTool>();
  // Each tool is adjusted by its own sides: the first had both fixed and loses its height, the
  // second had the height alone and keeps it.
  EXPECT_EQ(changed[0].constrainedHeight(), 0);
  EXPECT_EQ(changed[1].constrainedHeight(), 50);
  EXPECT_EQ(changed[1].constrainedAspectRatio(), portrait);
  host.events.clear();
  auto* typed = find<QLineEdit>("aspectRatio");
  typed->setText(QStringLiteral("16:9"));
  // Changing the text sends nothing by itself; the event comes when the editing ends.
  EXPECT_TRUE(host.events.empty());
  Q_EMIT typed->editingFinished();
  changed = changedTools<AreaTool>();
  EXPECT_NEAR(changed[0].constrainedAspectRatio(), 16.0 / 9, 1e-12);
  // The height is freed anew here: the panel still holds the first tool as 100 by 50, because the
  // event from the segment was just recorded.
  EXPECT_EQ(changed[0].constrainedHeight(), 0);
  EXPECT_EQ(changed[1].constrainedHeight(), 50);
}

TEST_F(KindPanelsTest, AreaToolShowsItsRatioAndATinyOneIsNotWrittenAsNone) {
  struct Case {
    double ratio;
    const char* chosen;
  };
  for (const Case& c : std::vector<Case>{{1.41, "landscape"}, {1.5, nullptr}, {0, nullptr}, {0.0004, nullptr}}) {
    AreaToolSelection selection(selectionOf({Tool(AreaTool({.constrainedAspectRatio = c.ratio}))}));
    const auto rows = buildApart(selection);
    // A button has to be checked exactly when it is the one named in the case; where chosen is
    // null, all three stay unchecked.
    for (const char* preset : {"square", "portrait", "landscape"})
      EXPECT_EQ(rows->findChild<QToolButton*>(QStringLiteral("areaToolRatio.") + preset)->isChecked(),
                c.chosen && QString::fromUtf8(c.chosen) == QString::fromUtf8(preset))
          << c.ratio << preset;
    const QString text = rows->findChild<QLineEdit*>(QStringLiteral("aspectRatio"))->text();
    // An empty field stands for no ratio, so it may appear for 0 but not for 0.0004.
    EXPECT_EQ(text.isEmpty(), c.ratio == 0) << c.ratio;
    // The text reads back as the ratio, not as "no ratio".
    if (c.ratio > 0) {
      // The text may be rounded, so one percent is allowed. If 0.0004 were written as "0", or as
      // text that cannot be read, the left side would be 0 and the check would fail.
      EXPECT_NEAR(readAspectRatio(text).value_or(0), c.ratio, c.ratio * 0.01) << text.toStdString();
    }
  }
}

TEST_F(KindPanelsTest, PdfColourTakesTheFirstAlphaAndTheAlphaKeepsEachColour) {
  PdfElementSelection selection(selectionOf({pdfElement("a", 0x80FF0000), pdfElement("b", 0xFF0000FF)}));
  build(selection);
  auto* color = find<ColorField>("pdfBackground");
  // Colour and alpha are shown apart: 0x80FF0000 gives an opaque red in the field and 0x80, which
  // is 128, on the slider.
  EXPECT_EQ(color->value().value(), 0xFFFF0000u);
  EXPECT_EQ(find<ExactSlider>("pdfAlpha")->value(), 128);
  end("pdfAlpha", 255);
  EXPECT_EQ(changedElement<PdfElement>("a").background().value(), 0xFFFF0000u);
  const auto changed = host.eventsOf<ElementsChanged>();
  // The second page was opaque already: no change, no entry.
  EXPECT_EQ(changed[0].elements().find(QStringLiteral("b")), nullptr);
  host.events.clear();
  // setChecked makes the box emit its own change signals, so none is emitted by hand here.
  find<QCheckBox>("pdfInvert")->setChecked(true);
  EXPECT_TRUE(changedElement<PdfElement>("b").invert());
}

TEST_F(KindPanelsTest, LabelScaleReachesTextAndMarkdownAlike) {
  LabelElementSelection selection(
      selectionOf({textLabel(QStringLiteral("t")), markdownLabel(QStringLiteral("m"))}));
  build(selection);
  EXPECT_EQ(selection.getLocalizedName(context), QStringLiteral("Label"));
  end("labelScale", 2);
  EXPECT_EQ(changedElement<TextElement>("t").scale(), 2);
  EXPECT_EQ(changedElement<MarkdownElement>("m").scale(), 2);
  host.events.clear();
  auto* length = find<QLineEdit>("constraintLength");
  // A decimal comma is read like a point, so this is 12.5.
  length->setText(QStringLiteral("12,5"));
  Q_EMIT length->returnPressed();
  EXPECT_EQ(changedElement<MarkdownElement>("m").constraint().length(), 12.5);
  // The length is all that changes; the size keeps the 1000 that the element started with.
  EXPECT_EQ(changedElement<MarkdownElement>("m").constraint().size(), 1000);
}

TEST_F(KindPanelsTest, ConstraintsViewStartsEachKindFromItsPreset) {
  std::vector<ElementConstraints> reported;
  // The view stands on the stack although it has a parent. It is destroyed first, at the end of
  // the test, and leaves the parent's children then, so it is not deleted twice.
  ConstraintsView none(std::nullopt, [&](const ElementConstraints& c) { reported.push_back(c); }, &parent);
  EXPECT_EQ(none.kindBox()->currentIndex(), -1);
  none.pickKind(1);
  EXPECT_EQ(reported.back(), ElementConstraints(ScaledElementConstraints({.scaleX = 1, .scaleY = 1})));
  // The view works on from the value it reported last: X becomes 25 and Y keeps the 1 of the
  // preset.
  Q_EMIT none.findChild<ExactSlider*>(QStringLiteral("constraintsScaleX"))->changeEnded(25);
  EXPECT_EQ(reported.back(), ElementConstraints(ScaledElementConstraints({.scaleX = 25, .scaleY = 1})));

  ConstraintsView fixed(FixedElementConstraints({.height = 200, .width = 300}),
                        [&](const ElementConstraints& c) { reported.push_back(c); }, &parent);
  auto* width = fixed.findChild<QLineEdit*>(QStringLiteral("constraintsWidth"));
  width->setText(QStringLiteral("words"));
  Q_EMIT width->returnPressed();
  // Words that are no number report nothing, so the count is still the two reports of the first
  // view.
  EXPECT_EQ(reported.size(), 2u);
  // Spaces around the number are ignored and the comma is read as a point. The height has to stay
  // at 200.
  width->setText(QStringLiteral(" 12,5 "));
  Q_EMIT width->returnPressed();
  EXPECT_EQ(reported.back(), ElementConstraints(FixedElementConstraints({.height = 200, .width = 12.5})));
  fixed.pickKind(2);
  EXPECT_EQ(reported.back(), ElementConstraints(DynamicElementConstraints(
                                 {.height = 0, .width = 0, .aspectRatio = 0, .includeArea = true})));
  fixed.findChild<QCheckBox*>(QStringLiteral("constraintsIncludeArea"))->setChecked(false);
  EXPECT_FALSE(reported.back().as<DynamicElementConstraints>()->includeArea());

  ImageElementSelection image(selectionOf({rendererOf(PadElement(
      ImageElement({.source = "i.png", .width = 1, .height = 1}).withId(QStringLiteral("i"))))}));
  const auto rows = buildApart(image);
  // The image panel holds the same view as one of its rows, and the first kind is the fixed one.
  // The element had no constraints before.
  rows->findChild<ConstraintsView*>(QStringLiteral("constraintsView"))->pickKind(0);
  EXPECT_TRUE(changedElement<ImageElement>("i").constraints()->is<FixedElementConstraints>());
}

TEST_F(KindPanelsTest, TextureTemplatesShowTheMatchingTileAndApplyToEveryTool) {
  TextureToolSelection selection(
      selectionOf({Tool(TextureTool({.texture = texture(PatternTemplate::quadDark)})),
                   Tool(TextureTool({.zoomDependent = true, .constrainedWidth = 40}))}));
  build(selection);
  int chosen = 0;
  // The selected tile is the one whose texture equals the first tool's. The second tool has a
  // different texture, so the count of one shows that it marks no tile.
  for (BoxTile* tile : parent.findChildren<BoxTile*>())
    if (tile->isSelected()) {
      ++chosen;
      EXPECT_EQ(tile->objectName(), QStringLiteral("textureTemplate.quadDark"));
    }
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(parent.findChildren<BoxTile*>().size(), 14u);
  Q_EMIT find<BoxTile>("textureTemplate.music")->tapped();
  const auto changed = changedTools<TextureTool>();
  // The template replaces the texture alone: the second tool keeps its zoom setting and its width
  // of 40.
  EXPECT_EQ(changed[1].texture(), texture(PatternTemplate::music));
  EXPECT_TRUE(changed[1].zoomDependent());
  EXPECT_EQ(changed[1].constrainedWidth(), 40);
}

TEST_F(KindPanelsTest, StampBarcodeSpacerAndAssetRows) {
  const QuilletComponentItem component(QStringLiteral("Star"), QuilletComponent());
  StampToolSelection stamps(selectionOf({Tool(StampTool({.component = component})), Tool(StampTool())}));
  build(stamps);
  // The row shows the first stamp's component; deleting it clears the component of every selected
  // stamp.
  EXPECT_EQ(find<VireoListTile>("stampComponent")->subtitleLabel()->text(), QStringLiteral("Star"));
  find<QToolButton>("stampComponentDelete")->click();
  for (const StampTool& stamp : changedTools<StampTool>()) EXPECT_FALSE(stamp.component());

  host.events.clear();
  BarcodeToolSelection barcodes(selectionOf({Tool(BarcodeTool({.color = SRGBColor(0x80000000)}))}));
  build(barcodes);
  // This field keeps the alpha, unlike the ones of the grid and the ruler: 0x80000000 is shown as
  // it is.
  EXPECT_EQ(find<ColorField>("barcodeColor")->value().value(), 0x80000000u);
  Q_EMIT find<QComboBox>("barcodeType")->activated(2);
  EXPECT_EQ(changedTools<BarcodeTool>()[0].barcodeType(), BarcodeType::code128);

  host.events.clear();
  SpacerToolSelection spacers(selectionOf({Tool(SpacerTool()), Tool(SpacerTool())}));
  build(spacers);
  Q_EMIT find<QComboBox>("spacerDirection")->activated(1);
  for (const SpacerTool& spacer : changedTools<SpacerTool>()) EXPECT_EQ(spacer.axis(), Axis2D::vertical);

  host.events.clear();
  AssetToolSelection assets(selectionOf({Tool(AssetTool({.importType = ImportType::file, .advanced = false}))}));
  build(assets);
  auto* types = find<QComboBox>("assetImportType");
  EXPECT_EQ(types->count(), 10);
  // The last of the ten entries has index 9.
  Q_EMIT types->activated(9);
  EXPECT_EQ(changedTools<AssetTool>()[0].importType(), ImportType::xopp);
  EXPECT_FALSE(changedTools<AssetTool>()[0].advanced());

  host.leaveEditing();
  // Once the host has left editing, a panel that had rows before gives none.
  EXPECT_TRUE(build(stamps).empty());
}

}  // namespace
}  // namespace quillet::kind_panels_test
