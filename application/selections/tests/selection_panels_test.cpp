// The panels of selections over a real tool runtime and a recording editor:
// which panel a selection gets, what its rows show and which single event
// an edit sends (and that an edit that changes nothing sends none).

#include <application/cubits/editor_tool.h>
#include <application/handlers/tests/handler_test_host.h>
#include <application/selections/elements/element_selection.h>
#include <application/selections/elements/pen_element_selection.h>
#include <application/selections/elements/table_element_selection.h>
#include <application/selections/tools/eraser_tool_selection.h>
#include <application/selections/tools/label_tool_selection.h>
#include <application/selections/tools/pen_tool_selection.h>
#include <application/selections/tools/select_tool_selection.h>
#include <application/selections/tools/table_tool_selection.h>
#include <application/renderers/elements/table_renderer.h>
#include <application/widgets/tests/widget_test_support.h>
#include <material_vireo/widgets/exact_slider.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>

#include <cmath>
#include <map>
#include <memory>

namespace quillet {
namespace {

using test_support::HandlerTestHost;

// The second corner sits 10 right of and 10 below topLeft, so shapeAt("c", {20, 30}) spans (20,
// 30) to (30, 40). The first position is topLeft itself, which lets the position tests compare
// against the numbers they passed in.
std::shared_ptr<RendererBase> shapeAt(const QString& id, QPointF topLeft, double rotation = 0) {
  ShapeElement shape({.firstPosition = topLeft, .secondPosition = topLeft + QPointF(10, 10)});
  return RendererBase::fromInstance(PadElement(shape.withId(id).withRotation(rotation)));
}

// Every stroke gets the same two points and differs in id, thinning and colour. The point count of
// 2 is what the property edit test later reads to see that a stroke's path survives the edit.
std::shared_ptr<RendererBase> penStroke(const QString& id, double thinning, SRGBColor color) {
  PenProperty property;
  property = property.withThinning(thinning).withPaint(ElementPaint(SolidElementPaint({.color = color})));
  PenElement pen({.points = List<PathPoint>({PathPoint({.x = 0, .y = 0}), PathPoint({.x = 20, .y = 5})}),
                  .property = property});
  return RendererBase::fromInstance(PadElement(pen.withId(id)));
}

// The result of fromList is dereferenced without a check, so the items passed here must be ones
// that do form a selection. Each caller passes at least one.
Selection selectionOf(std::vector<SelectionItem> items) { return *Selection::fromList(std::move(items)); }

// GoogleTest makes a new fixture object for each test, so the recorded events and the widgets
// under parent start afresh every time. The tests build a panel's rows into parent, find them
// again by object name, emit or click as a user would, and then read what the host recorded.
class SelectionPanelsTest : public ::testing::Test, public test_support::WidgetApp {
 protected:
  // findChild searches the whole tree below parent, so nested rows are found too. A missing one is
  // recorded as a failure with its name, but EXPECT_NE does not stop the test and null is still
  // returned.
  template <class T>
  T* find(const QString& name) {
    T* found = parent.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  }
  // The rows are built with the shared context, whose parent widget is the one find searches, so
  // this has to run before any find.
  std::vector<QWidget*> build(SelectionPanel& panel) { return panel.buildProperties(context); }

  HandlerTestHost host;
  // Members are constructed in the order they are declared: the cubit takes the host's clock and
  // the context below takes the host, the cubit and the parent, so host comes first and context
  // last.
  ToolCubit tools{host.clock};
  QWidget parent;
  SelectionContext context{host, tools, &parent};
};

TEST_F(SelectionPanelsTest, TheItemsDecideThePanel) {
  const Tool pen = PenTool().withId(QStringLiteral("p"));
  struct Case {
    const char* what;
    std::vector<SelectionItem> items;
    // A dedicated panel is recognised with dynamic_cast. The generic panels are compared by typeid
    // instead, because a cast to a base class would also accept a more specific subclass and the
    // case would prove nothing.
    bool (*is)(SelectionPanel*);
    // The expected name from getLocalizedName. It is empty for the tool cases, since none of those
    // tools was given a name.
    const char* name;
  };
  const std::vector<Case> cases = {
      {"one stroke", {penStroke("a", 0.4, SRGBColor(0xFF000000))},
       [](SelectionPanel* p) { return dynamic_cast<PenElementSelection*>(p) != nullptr; }, "Pen"},
      {"a stroke and a shape", {penStroke("a", 0.4, SRGBColor(0xFF000000)), shapeAt("s", {})},
       [](SelectionPanel* p) { return typeid(*p) == typeid(ElementSelection); }, "Element"},
      {"a pen tool", {pen}, [](SelectionPanel* p) { return dynamic_cast<PenToolSelection*>(p) != nullptr; }, ""},
      {"a pen and a grid tool", {pen, Tool(GridTool())},
       [](SelectionPanel* p) { return typeid(*p) == typeid(ToolSelection); }, ""},
      {"two hands", {Tool(HandTool()), Tool(HandTool())},
       [](SelectionPanel* p) { return typeid(*p) == typeid(ToolSelection); }, ""},
      {"an area", {Area({.width = 10, .height = 10, .position = QPointF()})}, [](SelectionPanel* p) { return dynamic_cast<AreaSelection*>(p) != nullptr; }, "Area"},
      {"the document", {DocumentSelectionItem{}},
       [](SelectionPanel* p) { return dynamic_cast<DocumentSelection*>(p) != nullptr; }, "Document"},
  };
  for (const Case& c : cases) {
    const auto panel = SelectionPanel::from(selectionOf(c.items));
    EXPECT_TRUE(c.is(panel.get())) << c.what;
    EXPECT_EQ(panel->getLocalizedName(context), QString::fromUtf8(c.name)) << c.what;
  }
  // The document is the one selection here that is checked for refusing deletion, and its help
  // points to a single page.
  const auto document = SelectionPanel::from(Selection::from(DocumentSelectionItem{}));
  EXPECT_FALSE(document->deletable());
  EXPECT_EQ(document->help(), QStringList{QStringLiteral("utilities")});
}

// Two tools of different kinds share no type name, so the formatter falls back to "Tool" when
// given an empty name. Two pens in the next test give "Pen" by the same call.
TEST_F(SelectionPanelsTest, MixedToolsShowTheGenericHeaderAndNoRows) {
  ToolSelection mixed(selectionOf({Tool(PenTool()), Tool(GridTool())}));
  EXPECT_EQ(mixed.icon(), iconGlyph("selection.tool"));
  EXPECT_TRUE(mixed.help().isEmpty());
  EXPECT_EQ(mixed.nameFormatter(context, QString()), QStringLiteral("Tool"));
  EXPECT_TRUE(build(mixed).empty());
}

// Names "a" and "b" disagree, so the panel has no name and no caption, yet the formatter can still
// say "Pen" because the kind is shared. When both are called "Mine", that becomes the name and the
// kind moves to the caption.
TEST_F(SelectionPanelsTest, ToolNamesAndCaptions) {
  ToolSelection differ(selectionOf({Tool(PenTool()).withName("a"), Tool(PenTool()).withName("b")}));
  EXPECT_EQ(differ.getLocalizedName(context), QString());
  EXPECT_EQ(differ.nameFormatter(context, QString()), QStringLiteral("Pen"));
  EXPECT_EQ(differ.getLocalizedCaption(context), QString());
  ToolSelection same(selectionOf({Tool(PenTool()).withName("Mine"), Tool(PenTool()).withName("Mine")}));
  EXPECT_EQ(same.getLocalizedName(context), QStringLiteral("Mine"));
  EXPECT_EQ(same.getLocalizedCaption(context), QStringLiteral("Pen"));
}

TEST_F(SelectionPanelsTest, PositionIsTheMeanCornerAndMovesEveryElement) {
  ElementSelection selection(
      selectionOf({shapeAt("a", {0, 0}), shapeAt("b", {10, 0}), shapeAt("c", {20, 30})}));
  // The mean of the corners is ((0 + 10 + 20) / 3, (0 + 0 + 30) / 3) = (10, 10).
  EXPECT_EQ(selection.meanPosition(), QPointF(10, 10));
  // The new position applies to the mean, so going from (10, 10) to (15, 10) shifts each shape by
  // (5, 0). Shape c therefore goes from (20, 30) to (25, 30) and the shapes keep their distances.
  selection.updateElements(context, selection.moved({15, 10}));
  const auto changed = host.eventsOf<ElementsChanged>();
  ASSERT_EQ(changed.size(), 1u);
  ASSERT_EQ(changed[0].elements().size(), 3u);
  // The event maps each element id to a list of its replacements, and the first entry is the
  // changed shape.
  const ShapeElement* c = (*changed[0].elements().find(QStringLiteral("c")))[0].as<ShapeElement>();
  ASSERT_NE(c, nullptr);
  EXPECT_NEAR(c->firstPosition().x(), 25, 1e-9);
  EXPECT_NEAR(c->firstPosition().y(), 30, 1e-9);
  EXPECT_EQ(changed[0].pageName(), QStringLiteral("0.Page"));
}

// The requested 30 is the first element's new rotation. It had 10, so the difference is 20, and
// the second goes from 40 to 60 instead of also becoming 30.
TEST_F(SelectionPanelsTest, RotationTurnsTheGroupByTheFirstElementsDifference) {
  ElementSelection selection(selectionOf({shapeAt("a", {0, 0}, 10), shapeAt("b", {100, 0}, 40)}));
  const std::vector<PadElement> turned = selection.rotated(30);
  ASSERT_EQ(turned.size(), 2u);
  EXPECT_NEAR(turned[0].rotation(), 30, 1e-9);
  EXPECT_NEAR(turned[1].rotation(), 60, 1e-9);
}

// A stored factor of 1 is the tangent of 45 degrees, which is what the slider shows. In the other
// direction an angle of 0 gives a factor of exactly 0.
TEST_F(SelectionPanelsTest, ShearShowsAsAnAngleAndIsStoredAsAFactor) {
  ElementSelection selection(selectionOf({RendererBase::fromInstance(
      PadElement(ShapeElement().withId(QStringLiteral("a")).withShear(1)))}));
  build(selection);
  EXPECT_NEAR(find<ExactSlider>("elementShear")->value(), 45, 1e-9);
  const std::vector<PadElement> flat = selection.sheared(0);
  EXPECT_EQ(flat[0].shear(), 0);
}

// Four edits that end where they began: the same elements, a move to the current mean, a width
// equal to the stored 5 and the empty name the tool already has. The final check covers events of
// every type, so neither an element nor a tool event may slip out.
TEST_F(SelectionPanelsTest, AnEditThatChangesNothingSendsNothing) {
  ElementSelection elements(selectionOf({shapeAt("a", {0, 0})}));
  elements.updateElements(context, elements.elements());
  elements.updateElements(context, elements.moved(elements.meanPosition()));
  PenToolSelection pens(Selection::from(Tool(PenTool()).withId(QStringLiteral("p"))));
  build(pens);
  // A field that loses focus with its old value ends a change without one.
  Q_EMIT find<ExactSlider>("penStrokeWidth")->changeEnded(5);
  pens.setName(context, QString());
  EXPECT_TRUE(host.events.empty());
}

TEST_F(SelectionPanelsTest, DeletingSendsTheIdsThatExistAndBakes) {
  // The second shape has no id, so there is nothing to name it by and the event lists only "a".
  // The bake is counted once for the whole deletion.
  ElementSelection selection(selectionOf(
      {shapeAt("a", {0, 0}), RendererBase::fromInstance(PadElement(ShapeElement()))}));
  selection.onDelete(context);
  const auto removed = host.eventsOf<ElementsRemoved>();
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].elements().toVector(), std::vector<QString>{QStringLiteral("a")});
  EXPECT_EQ(host.bakes, 1);

  // A tool without an id is left out of the list in the same way, but the event itself still goes
  // out, with no ids in it.
  ToolSelection noId(Selection::from(Tool(GridTool())));
  noId.onDelete(context);
  ASSERT_EQ(host.eventsOf<ToolsRemoved>().size(), 1u);
  EXPECT_TRUE(host.eventsOf<ToolsRemoved>()[0].tools().empty());
}

// The edit starts from the first stroke's property and writes it to both: thinning 0.2 replaces
// blue's 0.8, along with the new smoothing of 0.6. The points belong to each stroke and stay.
TEST_F(SelectionPanelsTest, APenPropertyEditGivesEveryStrokeTheFirstOnesProperty) {
  PenElementSelection selection(
      selectionOf({penStroke("red", 0.2, SRGBColor(0xFFFF0000)), penStroke("blue", 0.8, SRGBColor(0xFF0000FF))}));
  build(selection);
  Q_EMIT find<ExactSlider>("penSmoothing")->changeEnded(0.6);
  const auto changed = host.eventsOf<ElementsChanged>();
  ASSERT_EQ(changed.size(), 1u);
  for (const QString& id : {QStringLiteral("red"), QStringLiteral("blue")}) {
    const PenElement* pen = (*changed[0].elements().find(id))[0].as<PenElement>();
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->property().thinning(), 0.2);
    EXPECT_EQ(pen->property().smoothing(), 0.6);
    EXPECT_EQ(pen->points().size(), 2u);
  }
}

TEST_F(SelectionPanelsTest, ToolEditsGoOutAsOneToolsChangedWithEveryTool) {
  const Tool a = PenTool().withId(QStringLiteral("a"));
  const Tool b = PenTool().withId(QStringLiteral("b"));
  PenToolSelection selection(selectionOf({a, b}));
  build(selection);
  // setChecked signals only when the state changes, so the two events expected below rely on shape
  // detection being off in a new pen tool.
  find<QCheckBox>("penShapeDetectionCheck")->setChecked(true);
  // The delay reaches every selected pen, and both stay selected.
  Q_EMIT find<ExactSlider>("penShapeDetectionDelay")->changeEnded(2);
  const auto changed = host.eventsOf<ToolsChanged>();
  // The checkbox and the slider send one event each. The second one must carry both edits, which
  // holds only if the selection took over the tools from the first.
  ASSERT_EQ(changed.size(), 2u);
  for (const Tool& tool : changed[1].tools()) {
    EXPECT_TRUE(tool.as<PenTool>()->shapeDetectionEnabled());
    EXPECT_EQ(tool.as<PenTool>()->shapeDetectionTime(), 2);
  }
  EXPECT_EQ(selection.size(), 2u);
  EXPECT_EQ(selection.tools()[1].id(), b.id());
}

TEST_F(SelectionPanelsTest, NoToolEventWhileTheDocumentIsNotEdited) {
  EraserToolSelection selection(Selection::from(Tool(EraserTool()).withId(QStringLiteral("e"))));
  build(selection);
  // Editing ends after the rows are built, so the slider still exists and still signals. The
  // change must then be dropped entirely: no event, and the selection keeps its width of 5.
  host.leaveEditing();
  Q_EMIT find<ExactSlider>("eraserStrokeWidth")->changeEnded(12);
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(selection.first().strokeWidth(), 5);
}

TEST_F(SelectionPanelsTest, EraserRows) {
  EraserToolSelection selection(selectionOf({Tool(EraserTool().withHitElementMode(HitElementMode::full)),
                                             Tool(EraserTool())}));
  build(selection);
  // A stored mode the list does not offer: "Not set" and no row chosen.
  EXPECT_TRUE(find<QToolButton>("eraserHitModeHeader")->text().contains(QStringLiteral("Not set")));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(find<QRadioButton>(QStringLiteral("eraserHitModeRow%1").arg(i))->isChecked());
  // Emitting activated stands for the user's choice without altering the combo box itself. Entry 1
  // is the path mode, and the later width event must still contain it.
  Q_EMIT find<QComboBox>("eraserMode")->activated(1);
  Q_EMIT find<ExactSlider>("eraserStrokeWidth")->changeEnded(100);
  const auto changed = host.eventsOf<ToolsChanged>();
  ASSERT_EQ(changed.size(), 2u);
  for (const Tool& tool : changed[1].tools()) {
    EXPECT_EQ(tool.as<EraserTool>()->mode(), EraserMode::path);
    EXPECT_EQ(tool.as<EraserTool>()->strokeWidth(), 100);
  }
}

TEST_F(SelectionPanelsTest, SelectToolRows) {
  // The two tools disagree on purpose. The rows show the first one's values, so the mode list
  // stands at entry 0 although the second tool uses the lasso.
  SelectToolSelection selection(selectionOf({Tool(SelectTool().withHitElementMode(HitElementMode::none_)),
                                             Tool(SelectTool().withMode(SelectMode::lasso))}));
  build(selection);
  EXPECT_EQ(find<QComboBox>("selectMode")->currentIndex(), 0);
  EXPECT_TRUE(find<QToolButton>("selectHitModeHeader")->text().contains(QStringLiteral("Not set")));
  // Row 0 means the full mode here, and the choice reaches both tools in one event.
  find<QRadioButton>("selectHitModeRow0")->click();
  const auto changed = host.eventsOf<ToolsChanged>();
  ASSERT_EQ(changed.size(), 1u);
  for (const Tool& tool : changed[0].tools()) EXPECT_EQ(tool.as<SelectTool>()->hitElementMode(), HitElementMode::full);
}

TEST_F(SelectionPanelsTest, LabelAlphaKeepsEachColourAndIsHeldToOneByte) {
  LabelToolSelection selection(selectionOf({Tool(LabelTool().withForeground(SRGBColor(0xFFFF0000))),
                                            Tool(LabelTool().withForeground(SRGBColor(0x6400FF00)))}));
  build(selection);
  auto* alpha = find<ExactSlider>("labelAlpha");
  // The first colour's alpha is 0xFF, so 255 is shown; the second tool's 0x64 (100) has no say.
  EXPECT_EQ(alpha->value(), 255);
  // Fractions are cut off, so 50.7 is stored as 50, and values outside 0 to 255 are held to the
  // nearer end.
  for (const auto& [typed, stored] : std::vector<std::pair<double, std::uint32_t>>{{50.7, 50}, {1e12, 255}, {-3, 0}}) {
    // Clearing the record lets each typed value be judged by exactly one event.
    host.events.clear();
    Q_EMIT alpha->changeEnded(typed);
    const auto changed = host.eventsOf<ToolsChanged>();
    ASSERT_EQ(changed.size(), 1u) << typed;
    // The shift binds tighter than the bitwise or, so 50 gives 0x32FF0000 for the red tool. Only
    // the top byte may change, even when the alpha drops to 0.
    EXPECT_EQ(changed[0].tools()[0].as<LabelTool>()->foreground().value(), stored << 24 | 0xFF0000u) << typed;
    EXPECT_EQ(changed[0].tools()[1].as<LabelTool>()->foreground().value(), stored << 24 | 0x00FF00u) << typed;
  }
  host.leaveEditing();
  EXPECT_TRUE(build(selection).empty());
}

// Tables: whole tables edited together, a part of the first table alone,
// and the tool's panel.

// Columns at 0, 30, 60, 90, 120; rows at 0, 25, 50, 75, 100.
std::shared_ptr<RendererBase> tableOf(const QString& id, std::int64_t rows = 4, std::int64_t columns = 4) {
  // The box stays 120 by 100 whatever the counts are, so the positions given above hold for the
  // default 4 by 4 table only.
  return RendererBase::fromInstance(PadElement(
      TableElement({.id = id, .firstPosition = {0, 0}, .secondPosition = {120, 100}, .rows = rows, .columns = columns})));
}

// A count tile's minus ("remove") or plus ("add") button.
QToolButton* countButton(QWidget& parent, const char* row, const char* which) {
  // The button names repeat from tile to tile, so the tile is looked up first and the button only
  // within it. Null comes back if either is missing.
  QWidget* tile = parent.findChild<QWidget*>(QString::fromLatin1(row));
  return tile ? tile->findChild<QToolButton*>(QString::fromLatin1(which)) : nullptr;
}

// The tables the one ElementsChanged carries, by id.
std::map<QString, TableElement> changedTables(const HandlerTestHost& host) {
  std::map<QString, TableElement> result;
  const auto changed = host.eventsOf<ElementsChanged>();
  EXPECT_EQ(changed.size(), 1u);
  // An ASSERT cannot be used in a function that returns a value, so a wrong event count is
  // reported above and an empty map is returned before changed[0] is touched.
  if (changed.size() != 1) return result;
  // The tables are copied into the map because the local list of events is gone once the function
  // returns.
  for (const auto& [id, elements] : changed[0].elements()) result.emplace(id, *elements[0].as<TableElement>());
  return result;
}

TEST_F(SelectionPanelsTest, WholeTablesShowTheGenericRowsAndChangeTogether) {
  const auto panel = SelectionPanel::from(*Selection::fromList({tableOf("a", 3), tableOf("b", 7)}));
  auto* tables = dynamic_cast<TableElementSelection*>(panel.get());
  ASSERT_NE(tables, nullptr);
  EXPECT_EQ(tables->getLocalizedName(context), QStringLiteral("Table"));
  tables->buildProperties(context);
  EXPECT_NE(parent.findChild<ExactSlider*>(QStringLiteral("elementRotation")), nullptr);
  // Row names go by place, not by meaning: tableRow0 is the row count tile for whole tables and
  // the row height slider for a cell range in the next test.
  EXPECT_EQ(find<QWidget>("tableRow0")->findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("3"));
  countButton(parent, "tableRow0", "add")->click();
  const auto changed = changedTables(host);
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed.at("a").rows(), 4);
  EXPECT_EQ(changed.at("b").rows(), 4) << "every table gets the count the first one steps to";
}

TEST_F(SelectionPanelsTest, ACellRangeIsEditedOnTheFirstTableOnly) {
  // The range runs from row 1, column 1 to row 2, column 3, both ends included, and both tables
  // stay selected.
  const Selection selection = Selection::fromList({tableOf("a"), tableOf("b")})
                                  ->withTableTarget(TableSelectionTarget{TableCellTarget{1, 1}, TableCellTarget{2, 3}});
  const auto panel = SelectionPanel::from(selection);
  panel->buildProperties(context);
  EXPECT_EQ(parent.findChild<ExactSlider*>(QStringLiteral("elementRotation")), nullptr) << "no generic rows";
  auto* rowHeight = find<ExactSlider>("tableRow0");
  ASSERT_NE(rowHeight, nullptr);
  EXPECT_DOUBLE_EQ(rowHeight->value(), 25);

  Q_EMIT find<ExactSlider>("tableRow3")->changeEnded(64.9);  // the cell colour's alpha
  std::map<QString, TableElement> changed = changedTables(host);
  ASSERT_EQ(changed.count("a"), 1u);
  EXPECT_EQ(changed.count("b"), 0u) << "the other table stays";
  // All 16 cells are counted, so a cell coloured outside the range would show up as well. Two rows
  // by three columns give 6, and the alpha 64.9 is stored as 64.
  int coloured = 0;
  for (std::int64_t r = 0; r < 4; ++r)
    for (std::int64_t c = 0; c < 4; ++c) coloured += changed.at("a").cellAt(r, c).fillColor().a() == 64;
  EXPECT_EQ(coloured, 6) << "rows 1 and 2, columns 1 to 3";

  // changedTables accepts exactly one event, so the colour edit has to be cleared before the
  // height edit is read.
  host.events.clear();
  // The slider was looked up before the colour edit, so using it again relies on that edit leaving
  // the built rows in place.
  Q_EMIT rowHeight->changeEnded(5);
  changed = changedTables(host);
  const TableRenderer geometry(changed.at("a"));
  EXPECT_NEAR(geometry.cellRect(1, 0).height(), 5, 1e-9) << "a typed height is taken as typed";
  EXPECT_NEAR(geometry.cellRect(2, 0).height(), 5, 1e-9);
  EXPECT_NEAR(geometry.cellRect(0, 0).height(), 25, 1e-9);
}

TEST_F(SelectionPanelsTest, APartTheTableNoLongerHasIsHeldToIt) {
  struct Case {
    const char* what;
    TableHitTarget target;
    TableHitTarget fitted;
  };
  const std::vector<Case> cases = {
      {"cell", TableCellTarget{9, 9}, TableCellTarget{1, 1}},
      {"line", TableLineTarget{TableAxis::vertical, 9}, TableLineTarget{TableAxis::vertical, 2}},
      {"segment", TableBorderTarget{TableAxis::horizontal, 5, 5}, TableBorderTarget{TableAxis::horizontal, 2, 1}},
  };
  for (const Case& c : cases) {
    TableElementSelection panel(Selection::from(tableOf("a", 2, 2)).withTableTarget(TableSelectionTarget{c.target, {}}));
    // This has to be an ASSERT, since the next line dereferences the target.
    ASSERT_TRUE(panel.target()) << c.what;
    EXPECT_EQ(panel.target()->target, c.fitted) << c.what;
    EXPECT_FALSE(panel.buildProperties(context).empty()) << c.what;
  }
}

TEST_F(SelectionPanelsTest, TheToolPanelStepsEveryToolFromTheFirstsCount) {
  const Tool three = TableTool({.rows = 3}).withId(QStringLiteral("t3"));
  const Tool five = TableTool({.rows = 5}).withId(QStringLiteral("t5"));
  const auto panel = SelectionPanel::from(*Selection::fromList({three, five}));
  ASSERT_NE(dynamic_cast<TableToolSelection*>(panel.get()), nullptr);
  panel->buildProperties(context);
  countButton(parent, "tableToolRow0", "add")->click();
  const auto changed = host.eventsOf<ToolsChanged>();
  ASSERT_EQ(changed.size(), 1u);
  // The first tool's 3 steps to 4 and both tools get that count, so the one with 5 rows goes down
  // to 4 and not up to 6.
  for (const Tool& tool : changed[0].tools()) EXPECT_EQ(tool.as<TableTool>()->rows(), 4);

  // A second parent keeps the two panels apart: both build a tableToolRow0, and a search under the
  // shared parent could find the earlier tile.
  QWidget other;
  SelectionContext single{host, tools, &other};
  const auto one = SelectionPanel::from(Selection::from(Tool(TableTool({.rows = 1}))));
  one->buildProperties(single);
  auto* minus = other.findChild<QWidget*>(QStringLiteral("tableToolRow0"))->findChild<QToolButton*>("remove");
  ASSERT_NE(minus, nullptr);
  EXPECT_FALSE(minus->isEnabled()) << "one row is the least";
}

}  // namespace
}  // namespace quillet
