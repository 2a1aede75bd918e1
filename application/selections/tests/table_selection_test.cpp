// The table panels over real widgets and a recording editor: whole tables
// edited together, a part of the first table edited alone, and the tool's
// panel; each edit is one event.

#include <application/cubits/editor_tool.h>
#include <application/handlers/tests/handler_test_host.h>
#include <application/renderers/elements/table_renderer.h>
#include <application/selections/elements/table_element_selection.h>
#include <application/selections/tools/table_tool_selection.h>
#include <application/widgets/tests/widget_test_support.h>
#include <material_vireo/widgets/exact_slider.h>

#include <gtest/gtest.h>

#include <map>

#include <QLabel>
#include <QString>
#include <QToolButton>
#include <QWidget>

namespace quillet {
namespace {

using test_support::HandlerTestHost;

// Columns at 0, 30, 60, 90, 120; rows at 0, 25, 50, 75, 100.
std::shared_ptr<RendererBase> tableOf(const QString& id, std::int64_t rows = 4, std::int64_t columns = 4) {
  // The box is 120 by 100 whatever the counts, so the positions above hold for the default four by
  // four: 120 / 4 = 30 and 100 / 4 = 25.
  return RendererBase::fromInstance(PadElement(
      TableElement({.id = id, .firstPosition = {0, 0}, .secondPosition = {120, 100}, .rows = rows, .columns = columns})));
}

// Qt needs its application object before the first widget. The bases are built before the members,
// so WidgetApp comes ahead of parent.
class TableSelectionTest : public ::testing::Test, public test_support::WidgetApp {
 protected:
  // A miss is reported with the name and null is returned, because an ASSERT cannot be used in a
  // function that returns a value. Callers that dereference the result check it first where a miss
  // should end the test cleanly.
  template <class T>
  T* find(const QString& name) {
    T* found = parent.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  }
  // The button is looked up below its row's tile and not below parent, since its name, such as
  // "add", does not say which row it belongs to.
  QToolButton* countButton(const QString& row, const char* which) {
    QWidget* tile = find<QWidget>(row);
    return tile ? tile->findChild<QToolButton*>(QString::fromLatin1(which)) : nullptr;
  }
  // The tables one ElementsChanged carries, by id.
  std::map<QString, TableElement> changedTables() {
    // Expects exactly one ElementsChanged among the recorded events, so a test that makes a second
    // edit must clear host.events in between. On any other number the map is empty and a later
    // at() throws. Only the first replacement of each id is read, and it must be a table.
    std::map<QString, TableElement> result;
    const auto changed = host.eventsOf<ElementsChanged>();
    EXPECT_EQ(changed.size(), 1u);
    if (changed.size() != 1) return result;
    for (const auto& [id, elements] : changed[0].elements()) result.emplace(id, *elements[0].as<TableElement>());
    return result;
  }

  // The order matters: tools takes the host's clock, and context takes host, tools and parent, so
  // each is declared after what it uses.
  HandlerTestHost host;
  ToolCubit tools{host.clock};
  QWidget parent;
  SelectionContext context{host, tools, &parent};
};

TEST_F(TableSelectionTest, WholeTablesShowTheGenericRowsAndChangeTogether) {
  const auto panel = SelectionPanel::from(*Selection::fromList({tableOf("a", 3), tableOf("b", 7)}));
  auto* tables = dynamic_cast<TableElementSelection*>(panel.get());
  ASSERT_NE(tables, nullptr);
  EXPECT_EQ(tables->getLocalizedName(context), QStringLiteral("Table"));
  tables->buildProperties(context);
  EXPECT_NE(parent.findChild<ExactSlider*>(QStringLiteral("elementRotation")), nullptr);
  EXPECT_EQ(find<QWidget>("tableRow0")->findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("3"));
  // The first table steps from 3 to 4 and the second goes from 7 to 4, not to 8: the new count is
  // shared, not the step.
  countButton("tableRow0", "add")->click();
  const auto changed = changedTables();
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed.at("a").rows(), 4);
  EXPECT_EQ(changed.at("b").rows(), 4) << "every table gets the count the first one steps to";
}

TEST_F(TableSelectionTest, ACellRangeIsEditedOnTheFirstTableOnly) {
  // Both tables are selected, but the target names cells of one grid: from cell 1, 1 to cell 2, 3.
  const Selection selection = Selection::fromList({tableOf("a"), tableOf("b")})
                                  ->withTableTarget(TableSelectionTarget{TableCellTarget{1, 1}, TableCellTarget{2, 3}});
  const auto panel = SelectionPanel::from(selection);
  panel->buildProperties(context);
  EXPECT_EQ(parent.findChild<ExactSlider*>(QStringLiteral("elementRotation")), nullptr) << "no generic rows";
  auto* rowHeight = find<ExactSlider>("tableRow0");
  ASSERT_NE(rowHeight, nullptr);
  EXPECT_DOUBLE_EQ(rowHeight->value(), 25);

  // The fraction is dropped, not rounded: 64.9 must arrive as an alpha of 64.
  Q_EMIT find<ExactSlider>("tableRow3")->changeEnded(64.9);  // the cell colour's alpha
  std::map<QString, TableElement> changed = changedTables();
  ASSERT_EQ(changed.count("a"), 1u);
  EXPECT_EQ(changed.count("b"), 0u) << "the other table stays";
  int coloured = 0;
  // Each comparison adds 0 or 1. Two rows of three cells give 6, so a fill that misses a cell or
  // spills out of the range changes the sum.
  for (std::int64_t r = 0; r < 4; ++r)
    for (std::int64_t c = 0; c < 4; ++c) coloured += changed.at("a").cellAt(r, c).fillColor().a() == 64;
  EXPECT_EQ(coloured, 6) << "rows 1 and 2, columns 1 to 3";

  // Without this the colour edit would still be recorded and changedTables would see two events.
  host.events.clear();
  Q_EMIT rowHeight->changeEnded(5);
  changed = changedTables();
  // The heights are measured on the laid-out table: both rows of the range take the 5, while row 0
  // lies outside it and keeps 100 / 4 = 25.
  const TableRenderer geometry(changed.at("a"));
  EXPECT_NEAR(geometry.cellRect(1, 0).height(), 5, 1e-9) << "a typed height is taken as typed";
  EXPECT_NEAR(geometry.cellRect(2, 0).height(), 5, 1e-9);
  EXPECT_NEAR(geometry.cellRect(0, 0).height(), 25, 1e-9);
}

TEST_F(TableSelectionTest, APartTheTableNoLongerHasIsHeldToIt) {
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
    ASSERT_TRUE(panel.target()) << c.what;
    EXPECT_EQ(panel.target()->target, c.fitted) << c.what;
    EXPECT_FALSE(panel.buildProperties(context).empty()) << c.what;
  }
}

TEST_F(TableSelectionTest, TheToolPanelStepsEveryToolFromTheFirstsCount) {
  const Tool three = TableTool({.rows = 3}).withId(QStringLiteral("t3"));
  const Tool five = TableTool({.rows = 5}).withId(QStringLiteral("t5"));
  const auto panel = SelectionPanel::from(*Selection::fromList({three, five}));
  ASSERT_NE(dynamic_cast<TableToolSelection*>(panel.get()), nullptr);
  panel->buildProperties(context);
  countButton("tableToolRow0", "add")->click();
  const auto changed = host.eventsOf<ToolsChanged>();
  ASSERT_EQ(changed.size(), 1u);
  // Both tools get 3 + 1 = 4, so the one that had five rows goes down.
  for (const Tool& tool : changed[0].tools()) EXPECT_EQ(tool.as<TableTool>()->rows(), 4);

  // The first panel's rows still hang below parent under the same names, so the second panel gets
  // a parent of its own for findChild to search.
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
