// Tables: their JSON form, the size limits of the reader, and the cell,
// border, row and column operations.

#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/models/table/table_element.h>
#include <quillet_api/models/tool/tool.h>
#include <record_kit/core/errors.h>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace quillet {

// Checks tables from their JSON form to the operations that change their shape. A table holds row
// and column counts, two corners, and lists of weights, borders and cells that may be shorter than
// the counts ask for; lookups answer defaults for the gaps, and changing operations fill a list
// out when they need it. Both lists of borders are stored line by line, and operations return a
// new table. Weights share out the distance between the corners, so an operation that changes
// their sum usually moves the second corner too. Reader and writer hold tables to the same size
// limits.
void PrintTo(const TableElement& table, std::ostream* os) { *os << table.toString().toStdString(); }

namespace {

// The two borders differ from the default in one field each, so either can be told from the
// default and from the other.
const TableBorderProperty kThick({.width = 3});
const TableBorderProperty kRedBorder({.color = SRGBColor(0xFFFF0000)});
// Four distinct fills mark the cells, so a test can follow where each one ends up after rows or
// columns move.
const TableCellProperty kA(SRGBColor(1)), kB(SRGBColor(2)), kC(SRGBColor(3)), kD(SRGBColor(4)), kDefault;

// The first corner stays at (0, 0), so with the default second corner a table of 3 rows has 30
// units a row.
TableElement table(std::int64_t rows, std::int64_t columns, QPointF second = QPointF(100, 90)) {
  return TableElement({.id = QString("t"), .secondPosition = second, .rows = rows, .columns = columns});
}

std::vector<double> weights(const List<double>& list) { return list.toVector(); }

void expectWeights(const List<double>& actual, const std::vector<double>& expected, const char* what) {
  // A failed ASSERT leaves just this helper, not the calling test, but it keeps the loop from
  // reading past the end of a shorter list.
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-12) << what << " " << i;
}

// A border list whose entries tell their old positions apart.
List<TableBorderProperty> numbered(std::size_t count) {
  std::vector<TableBorderProperty> out;
  // Counting from 10 keeps old borders apart from newly inserted ones, which have the default
  // width of 1.
  for (std::size_t i = 0; i < count; ++i) out.push_back(TableBorderProperty({.width = double(10 + i)}));
  return List<TableBorderProperty>(std::move(out));
}

std::vector<double> widths(const List<TableBorderProperty>& list) {
  std::vector<double> out;
  for (const auto& b : list) out.push_back(b.width());
  return out;
}

TEST(TableJsonTest, MinimalTableAndNumbers) {
  const auto element = PadElement::fromJsonText(R"({"type":"table"})");
  const auto* t = element.as<TableElement>();
  // as gives a null pointer for another variant, so the test must stop here before t is used.
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->rows(), 3);
  EXPECT_EQ(t->columns(), 3);
  EXPECT_EQ(t->secondPosition(), QPointF(0, 0));
  EXPECT_EQ(t->border(), TableBorderProperty());
  EXPECT_TRUE(t->rowSizes().empty() && t->cells().empty() && t->verticalBorders().empty());
  EXPECT_EQ(t->fillColor(), SRGBColor(0));

  // Fractions are cut off, not rounded: 2.7 rows read as 2 and fill 1.9 as 1. Whole numbers are
  // accepted as weights, and an empty border object means the same as null.
  const auto read = TableElement::fromJsonText(R"({"rows":2.7,"rowSizes":[1,2],"border":{},"fillColor":1.9})");
  EXPECT_EQ(read.rows(), 2);
  EXPECT_EQ(weights(read.rowSizes()), (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(read.border(), TableBorderProperty());
  EXPECT_EQ(read.fillColor(), SRGBColor(1));
  EXPECT_EQ(TableElement::fromJsonText(R"({"border":null})").border(), TableBorderProperty());
}

TEST(TableJsonTest, ListsAreKeptAsReadAndWritten) {
  const auto t = TableElement::fromJsonText(R"({"id":"x","rows":2,"columns":2,"cells":[{"fillColor":5}]})");
  // The list keeps its one entry although a 2 by 2 table has four cells; cellAt fills the gap on
  // lookup, and writing does not pad the list.
  ASSERT_EQ(t.cells().size(), 1u);
  EXPECT_EQ(t.cellAt(0, 0), TableCellProperty(SRGBColor(5)));
  EXPECT_EQ(t.cellAt(1, 1), kDefault);
  EXPECT_NE(t.toJsonText().find(R"("cells":[{"fillColor":5}])"), std::string::npos);
  EXPECT_EQ(TableElement::fromJsonText(t.toJsonText()), t);

  const auto empty = table(3, 3);
  EXPECT_NE(empty.toJsonText().find(R"("rowSizes":[],"columnSizes":[],"horizontalBorders":[],)"
                                    R"("verticalBorders":[],"cells":[],"fillColor":0)"),
            std::string::npos);
  EXPECT_EQ(TableElement::fromJsonText(empty.toJsonText()), empty);
  EXPECT_EQ(kRedBorder.toString(),
            "TableBorderProperty(width: 1.0, color: 4294901760, strokeStyle: StrokeStyle.solid, dashMultiplier: 1.0, "
            "gapMultiplier: 1.0)");
  EXPECT_EQ(kA.toString(), "TableCellProperty(fillColor: 1)");
}

TEST(TableJsonTest, ValuesOfTheWrongKind) {
  for (const char* json :
       {R"({"border":{"strokeStyle":"dashed"}})", R"({"rowSizes":["1"]})", R"({"cells":[1]})",
        R"({"horizontalBorders":{}})", R"({"rows":"3"})", R"({"border":[]})", R"({"fillColor":"red"})"})
    EXPECT_THROW(TableElement::fromJsonText(json), JsonReadError) << json;
}

// A table outside the limits (negative, too many rows, columns or cells) is
// read and written back as stored: it makes no page unreadable, and only its
// renderer refuses it. The table tool's size is held to the limits both ways.
TEST(TableJsonTest, TablesOutsideTheLimitsAreKeptAsStoredAndToolsAreRefused) {
  for (const char* json : {R"({"rows":0})", R"({"columns":-3})", R"({"rows":1001})", R"({"rows":400,"columns":400})",
                           R"({"rows":9223372036854775807,"columns":9223372036854775807})"}) {
    const PadElement read = PadElement::fromJsonText(std::string(R"({"type":"table",)") + (json + 1));
    const TableElement& table = *read.as<TableElement>();
    EXPECT_FALSE(table.withinLimits()) << json;
    const PadElement again = PadElement::fromJsonText(read.toJsonText());
    EXPECT_EQ(again, read) << json;
  }
  EXPECT_TRUE(TableElement::fromJsonText(R"({"rows":100,"columns":1000})").withinLimits());
  EXPECT_TRUE(TableElement::fromJsonText(R"({"rows":1000,"columns":1})").withinLimits());

  const std::string message =
      "A table of 1000000000 rows and 1 columns is outside the supported size (1 to 1000 rows, 1 to 1000 columns, at "
      "most 100000 cells)";
  try {
    TableTool().withRows(1000000000).withColumns(1).toJsonText();
    ADD_FAILURE() << "written";
  } catch (const JsonWriteError& error) {
    EXPECT_EQ(error.what(), message);
  }
  for (const auto& [rows, columns] : {std::pair{0, 3}, {3, -5}, {1001, 1}, {400, 400}})
    EXPECT_THROW(TableTool().withRows(rows).withColumns(columns).toJsonText(), JsonWriteError)
        << rows << " x " << columns;
  const std::string tool = R"({"name":"","displayIcon":"","id":"t","type":"table",)";
  for (const char* json : {R"("rows":1000000000})", R"("columns":-5})", R"("rows":400,"columns":400})"})
    EXPECT_THROW(Tool::fromJsonText(tool + json), JsonRangeError) << json;
  const Tool read = Tool::fromJsonText(tool + R"("rows":1000,"columns":100})");
  EXPECT_EQ(read.as<TableTool>()->rows(), 1000);
  EXPECT_TRUE(Tool::fromJsonText(read.toJsonText()).sameFields(read));
}

TEST(TableJsonTest, EqualityAndSegmentIndexes) {
  // Both tables have the same shape and set the same segment, so just the border value can make
  // them and their hashes differ.
  const auto a = table(2, 3).setBorder(TableAxis::vertical, 0, 0, kThick);
  const auto b = table(2, 3).setBorder(TableAxis::vertical, 0, 0, kRedBorder);
  EXPECT_NE(a, b);
  EXPECT_NE(a.hash(), b.hash());
  // The bottom edge under column 1 of a 2 by 3 table is entry 2 * 3 + 1.
  EXPECT_EQ(table(2, 3).setBorder(TableAxis::horizontal, 2, 1, kRedBorder).horizontalBorders()[7], kRedBorder);
  // The right edge beside row 0 is entry 3 * 2 + 0.
  EXPECT_EQ(table(2, 3).setBorder(TableAxis::vertical, 3, 0, kRedBorder).verticalBorders()[6], kRedBorder);
}

TEST(TableCellTest, NormalizedWeightsAndCells) {
  // Weights not greater than 0 become 1 and entries beyond the row count are dropped, so {0, 3, 5}
  // gives {1, 3} for two rows. NaN counts as not greater than 0, and an empty list is filled with
  // ones.
  const auto t = table(2, 2).withRowSizes({0, 3, 5});
  expectWeights(t.normalizedRowSizes(), {1, 3}, "rows");
  expectWeights(table(2, 2).normalizedRowSizes(), {1, 1}, "empty");
  expectWeights(table(2, 2).withColumnSizes({std::numeric_limits<double>::quiet_NaN(), -2}).normalizedColumnSizes(),
                {1, 1}, "not greater than 0");
  EXPECT_EQ(table(2, 2).withCells({kA, kB}).normalizedCells().size(), 4u);
}

// cellAt answers the default cell outside the table, as borderAt answers the
// table's border.
TEST(TableCellTest, LookupsOutsideTheTableGiveDefaults) {
  const auto t = table(2, 2).withCells({kA, kB, kC, kD});
  EXPECT_EQ(t.cellAt(0, 1), kB);
  // Cell (1, 0) is entry 2, inside the table but past the two stored cells.
  EXPECT_EQ(table(2, 2).withCells({kA, kB}).cellAt(1, 0), kDefault);
  // Row and column must be checked separately, because a combined index can land on a real cell:
  // (0, 2) would be entry 2, which is kC, and (-1, 5) would be -2 + 5 = 3, which is kD.
  for (auto [row, column] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {-1, 5}})
    EXPECT_EQ(t.cellAt(row, column), kDefault);

  const auto bordered = table(3, 3).withBorder(kThick).setBorder(TableAxis::horizontal, 3, 0, kRedBorder);
  EXPECT_EQ(bordered.borderAt(TableAxis::horizontal, 3, 0), kRedBorder);
  EXPECT_EQ(bordered.borderAt(TableAxis::horizontal, 4, 0), kThick);
  EXPECT_EQ(bordered.borderAt(TableAxis::vertical, 0, 3), kThick);
  EXPECT_EQ(bordered.borderAt(TableAxis::vertical, -1, 0), kThick);
}

TEST(TableCellTest, SettingCellsAndBorders) {
  // Setting a cell brings the list to its full length first: 2 * 2 = 4 entries, with cell (1, 0)
  // at 1 * 2 + 0 = 2.
  const auto set = table(2, 2).setCell(1, 0, kC);
  EXPECT_EQ(set.cells().size(), 4u);
  EXPECT_EQ(set.cells()[2], kC);
  EXPECT_EQ(set.cells()[0], kDefault);
  // A list that is too long is cut at the same time, here from 4 entries to the 2 that a 1 by 2
  // table has.
  EXPECT_EQ(table(1, 2).withCells({kA, kB, kC, kD}).setCell(0, 0, kD).cells().size(), 2u);

  const auto vertical = table(3, 3).withBorder(kThick).setBorder(TableAxis::vertical, 3, 0, kRedBorder);
  ASSERT_EQ(vertical.verticalBorders().size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(vertical.verticalBorders()[i], i == 9 ? kRedBorder : kThick) << i;
  EXPECT_TRUE(vertical.horizontalBorders().empty());

  const auto base = table(3, 3);
  // A position outside the table leaves it equal to the original, so the lists must not be filled
  // out on the way either.
  for (const auto& unchanged :
       {base.setBorder(TableAxis::vertical, 4, 0, kRedBorder), base.setBorder(TableAxis::vertical, 0, 3, kRedBorder),
        base.setCell(3, 0, kA), base.setCell(0, -1, kA), base.setBorderLine(TableAxis::horizontal, 4, kRedBorder),
        base.setCellBorders(0, 3, kRedBorder)})
    EXPECT_EQ(unchanged, base);

  const auto cell = base.setCellBorders(0, 0, kRedBorder);
  ASSERT_EQ(cell.horizontalBorders().size(), 12u);
  ASSERT_EQ(cell.verticalBorders().size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(cell.horizontalBorders()[i] == kRedBorder, i == 0 || i == 3) << i;
    EXPECT_EQ(cell.verticalBorders()[i] == kRedBorder, i == 0 || i == 3) << i;
  }
  const auto line = base.setBorderLine(TableAxis::horizontal, 0, kRedBorder);
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(line.horizontalBorders()[i] == kRedBorder, i < 3) << i;
}

TEST(TableCellTest, RowAndColumnExtents) {
  const auto t = table(3, 3);  // corners (0, 0) and (100, 90): 30 units a row
  // Row 0 goes from 30 to 40 units, so its weight becomes 40 / 30 and the second corner moves down
  // by 10. The other rows keep their height.
  const auto taller = t.setRowExtent(0, 40);
  expectWeights(taller.rowSizes(), {4.0 / 3, 1, 1}, "rows");
  EXPECT_EQ(taller.secondPosition(), QPointF(100, 100));
  EXPECT_EQ(taller.firstPosition(), QPointF(0, 0));

  // With the corners swapped the table runs upwards, so growing by 10 moves the second corner from
  // 0 to -10: the shift follows the direction from first to second corner.
  const auto swapped = t.withFirstPosition(QPointF(100, 90)).withSecondPosition(QPointF(0, 0)).setRowExtent(0, 40);
  EXPECT_EQ(swapped.secondPosition(), QPointF(0, -10));

  // One unit would be a weight of 1 / 30, which is raised to the floor of 0.1.
  expectWeights(t.setRowExtent(1, 1).rowSizes(), {1, 0.1, 1}, "floor");
  const auto wider = t.setColumnExtent(2, 50);
  expectWeights(wider.columnSizes(), {1, 1, 1.5}, "columns");
  EXPECT_NEAR(wider.secondPosition().x(), 116.666666666667, 1e-9);

  // A table without height gives no units per weight, so an extent cannot be turned into a weight
  // and the table stays as it is.
  const TableElement flat = t.withSecondPosition(QPointF(100, 0));
  for (const auto& unchanged :
       {t.setRowExtent(0, 0), t.setRowExtent(0, -5), t.setRowExtent(-1, 10), t.setRowExtent(3, 10),
        t.setColumnExtent(3, 10), t.setRowExtent(0, std::numeric_limits<double>::quiet_NaN())})
    EXPECT_EQ(unchanged, t);
  EXPECT_EQ(flat.setRowExtent(0, 10), flat);
}

TEST(TableRowTest, InsertingColumns) {
  const auto t = table(2, 2, QPointF(100, 50)).withCells({kA, kB, kC, kD});
  // Two equal columns share 100 units, so a third of the same weight widens the table to 150. The
  // weight list stays empty because equal weights need no entries.
  const auto inserted = t.insertColumn(1);
  EXPECT_EQ(inserted.columns(), 3);
  EXPECT_TRUE(inserted.columnSizes().empty());
  EXPECT_EQ(inserted.cells().toVector(), (std::vector<TableCellProperty>{kA, kDefault, kB, kC, kDefault, kD}));
  EXPECT_TRUE(inserted.horizontalBorders().empty() && inserted.verticalBorders().empty());
  EXPECT_EQ(inserted.secondPosition(), QPointF(150, 50));

  // The new column has weight 1, so the sum goes from 3 to 4 and the width from 100 to 100 * 4 /
  // 3.
  const auto weighted = t.withColumnSizes({2, 1}).insertColumn(1);
  expectWeights(weighted.columnSizes(), {2, 1, 1}, "weights");
  EXPECT_NEAR(weighted.secondPosition().x(), 133.333333333333, 1e-9);

  // Insertion clamps its index into the table: -5 becomes 0 and 10 becomes 2, after the last
  // column.
  EXPECT_EQ(t.insertColumn(-5).cells()[0], kDefault);
  EXPECT_EQ(t.insertColumn(10).cells()[2], kDefault);

  // The single stored border is filled out to three lines of two segments, then a line is added,
  // which makes 8 entries. The outer left line keeps its place, and the new line follows it.
  const auto first = t.withVerticalBorders({kRedBorder}).insertColumn(0);
  ASSERT_EQ(first.verticalBorders().size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(first.verticalBorders()[i], i == 0 ? kRedBorder : TableBorderProperty()) << i;
}

TEST(TableRowTest, BorderLinesMoveWithTheirRowsAndColumns) {
  // Filled-out lists: entry i of the list has width 10 + i.
  const auto cols = table(1, 3).withVerticalBorders(numbered(4));  // lines 0..3, one segment each
  // With one row, entry and line are the same number. Removing column c drops line c + 1, here
  // width 11, and inserting at c adds a line at c + 1, so the left edge, width 10, survives in
  // each case.
  EXPECT_EQ(widths(cols.removeColumn(0).verticalBorders()), (std::vector<double>{10, 12, 13}));
  EXPECT_EQ(widths(cols.insertColumn(0).verticalBorders()), (std::vector<double>{10, 1, 11, 12, 13}));
  EXPECT_EQ(widths(cols.insertColumn(3).verticalBorders()), (std::vector<double>{10, 11, 12, 13, 1}));

  const auto rows = table(3, 1).withHorizontalBorders(numbered(4));
  EXPECT_EQ(widths(rows.removeRow(1).horizontalBorders()), (std::vector<double>{10, 11, 13}));
  EXPECT_EQ(widths(rows.insertRow(3).horizontalBorders()), (std::vector<double>{10, 11, 12, 13, 1}));

  // Segments along a new column: every horizontal line gets one.
  const auto segments = table(1, 2).withHorizontalBorders(numbered(4)).insertColumn(1);
  // The two lines hold {10, 11} and {12, 13}; each gets a default segment in the middle, at the
  // place of the new column.
  EXPECT_EQ(widths(segments.horizontalBorders()), (std::vector<double>{10, 1, 11, 12, 1, 13}));
  EXPECT_EQ(widths(table(1, 2).withHorizontalBorders(numbered(4)).removeColumn(0).horizontalBorders()),
            (std::vector<double>{11, 13}));
}

TEST(TableRowTest, RemovingRowsAndColumns) {
  const auto t = table(2, 2, QPointF(100, 50)).withColumnSizes({1, 3}).withCells({kA, kB, kC, kD});
  // Column 0 has weight 1 of 4, a quarter of the width, so 75 of the 100 units remain.
  const auto removed = t.removeColumn(0);
  EXPECT_EQ(removed.columns(), 1);
  expectWeights(removed.columnSizes(), {3}, "weights");
  EXPECT_EQ(removed.secondPosition(), QPointF(75, 50));
  EXPECT_EQ(removed.cells().toVector(), (std::vector<TableCellProperty>{kB, kD}));

  const auto row = t.removeRow(0);
  EXPECT_EQ(row.rows(), 1);
  EXPECT_EQ(row.cells().toVector(), (std::vector<TableCellProperty>{kC, kD}));
  EXPECT_EQ(row.secondPosition(), QPointF(100, 25));

  // The last remaining row or column cannot be removed. An index outside the table is ignored
  // here, where insertion would clamp it.
  EXPECT_EQ(table(3, 1).removeColumn(0), table(3, 1));
  EXPECT_EQ(t.removeColumn(2), t);
  EXPECT_EQ(t.removeColumn(-1), t);
  EXPECT_EQ(table(1, 3).removeRow(0), table(1, 3));
}

// Growing a table beyond what the reader accepts would make the saved page
// unreadable, so insertion stops at the limits.
TEST(TableRowTest, InsertionStopsAtTheLimits) {
  const auto wide = table(1, kMaxTableColumns);
  // The column limit alone stops this one; a second row is still possible, as it brings the table
  // to just 2000 cells.
  EXPECT_EQ(wide.insertColumn(0), wide);
  EXPECT_EQ(wide.insertRow(0).rows(), 2);
  // 101 rows would be within the row limit, but the table already has 100,000 cells.
  const auto full = table(100, 1000);
  EXPECT_EQ(full.insertRow(0), full);
  // A table without rows (only code can build one) has no weight to scale
  // its corner by: it gains its row and keeps its corner.
  const auto grown = table(0, 3).insertRow(0);
  EXPECT_EQ(grown.rows(), 1);
  EXPECT_EQ(grown.cells().size(), 3u);
  EXPECT_EQ(grown.secondPosition(), QPointF(100, 90));
  // Negative counts build no lists, and operations leave such a table alone.
  EXPECT_TRUE(table(-2, 3).normalizedCells().empty());
  EXPECT_EQ(table(-2, 3).setCell(0, 0, kA), table(-2, 3));
  EXPECT_EQ(table(-2, 3).moveBorder(TableAxis::vertical, 1, 0.1), table(-2, 3));
}

TEST(TableRowTest, MovingBorders) {
  const auto t = table(3, 3);  // corners (0, 0) and (100, 90)
  // The distance is a fraction of the whole extent: 0.1 of the weight sum 3 moves 0.3 from row 1
  // to row 0. The sum is unchanged, so the corner stays.
  const auto inner = t.moveBorder(TableAxis::horizontal, 1, 0.1);
  expectWeights(inner.rowSizes(), {1.3, 0.7, 1}, "inner");
  EXPECT_EQ(inner.secondPosition(), t.secondPosition());
  // A move of 1.5 would leave row 1 below 0, so it stops at 0.9, where row 1 keeps the floor
  // weight of 0.1.
  expectWeights(t.moveBorder(TableAxis::horizontal, 1, 0.5).rowSizes(), {1.9, 0.1, 1}, "limited");

  // The last line has no row behind it, so row 2 alone grows and the sum rises from 3 to 3.3,
  // which takes the height from 90 to 99.
  const auto outer = t.moveBorder(TableAxis::horizontal, 3, 0.1);
  expectWeights(outer.rowSizes(), {1, 1, 1.3}, "outer");
  EXPECT_NEAR(outer.secondPosition().y(), 99, 1e-9);
  EXPECT_EQ(outer.secondPosition().x(), 100);
  // Row 2 would fall to -0.5 and is held at 0.1; the sum of 2.1 then gives a height of 90 * 2.1 /
  // 3 = 63.
  const auto shrunk = t.moveBorder(TableAxis::horizontal, 3, -0.5);
  expectWeights(shrunk.rowSizes(), {1, 1, 0.1}, "floor");
  EXPECT_NEAR(shrunk.secondPosition().y(), 63, 1e-9);
  const auto column = t.moveBorder(TableAxis::vertical, 3, 0.1);
  EXPECT_NEAR(column.secondPosition().x(), 110, 1e-9);

  for (const auto& unchanged :
       {t.moveBorder(TableAxis::horizontal, 0, 0.1), t.moveBorder(TableAxis::horizontal, 4, 0.1),
        t.moveBorder(TableAxis::horizontal, 1, std::numeric_limits<double>::infinity())})
    EXPECT_EQ(unchanged, t);
  // Moving by 0 still writes the weights out as {1, 1, 1}, so the result differs from the table
  // with an empty list although both look alike.
  const auto stored = t.moveBorder(TableAxis::horizontal, 1, 0);
  expectWeights(stored.rowSizes(), {1, 1, 1}, "stored");
  EXPECT_NE(stored, t);
}

// Two neighbours read from a document with weights below the floor leave
// the limits of the move crossed (0.1 - before above after - 0.1), which
// std::clamp does not allow; the table is returned unchanged.
TEST(TableRowTest, MovingBetweenNeighboursBelowTheFloor) {
  // With both neighbours at 0.05 the lower limit is 0.1 - 0.05 = 0.05 and the upper one 0.05 - 0.1
  // = -0.05, so no distance satisfies both, in either direction.
  const auto t = table(3, 1).withRowSizes({0.05, 0.05, 1});
  EXPECT_EQ(t.moveBorder(TableAxis::horizontal, 1, 0.2), t);
  EXPECT_EQ(t.moveBorder(TableAxis::horizontal, 1, -0.2), t);
  // The other lines still move.
  EXPECT_NE(t.moveBorder(TableAxis::horizontal, 3, 0.2), t);
}

TEST(TableRowTest, OperationsCarryTheOtherFieldsOver) {
  // The fields checked below are set to values other than the usual ones, so an operation that
  // rebuilt the table without copying one of them would be noticed. The second corner is left out
  // of the checks because several of these operations move it.
  const auto t = TableElement({.rotation = 10,
                               .shear = 0.5,
                               .collection = "c",
                               .id = QString("t"),
                               .firstPosition = QPointF(5, 5),
                               .secondPosition = QPointF(105, 95),
                               .border = kThick,
                               .fillColor = SRGBColor(7),
                               .extra = JsonObject()});
  for (const auto& changed : {t.insertRow(1), t.removeColumn(1), t.moveBorder(TableAxis::vertical, 1, 0.1),
                              t.setCell(0, 0, kA), t.setRowExtent(0, 10)}) {
    EXPECT_EQ(changed.rotation(), 10);
    EXPECT_EQ(changed.shear(), 0.5);
    EXPECT_EQ(changed.collection(), "c");
    EXPECT_EQ(changed.id(), QString("t"));
    EXPECT_EQ(changed.firstPosition(), QPointF(5, 5));
    EXPECT_EQ(changed.border(), kThick);
    EXPECT_EQ(changed.fillColor(), SRGBColor(7));
  }
}

}  // namespace
}  // namespace quillet
