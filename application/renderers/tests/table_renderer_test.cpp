/*
 * Checks a table renderer from geometry through to output: where row and column lines fall, which
 * cell or line segment a point hits, how dotted borders are spaced, and what reaches the canvas
 * and the SVG. plainTable builds the bare element, and the tests layer fills, borders or a
 * rotation on it before handing it to a renderer. Pixel tests go through paintTable, which the SVG
 * test also uses to compare its export with the canvas.
 */
#include <application/renderers/elements/table_renderer.h>

#include <application/helpers/xml_helper.h>
#include <application/renderers/svg_writer.h>
#include <application/renderers/tests/render_test_support.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QPainter>
#include <QPicture>

#include <gtest/gtest.h>

#include <stdexcept>

#include <cstdlib>

namespace quillet {
namespace {

constexpr SRGBColor tableRed(0xFFFF0000);

// The rectangle's opposite corners become the element's two positions, so cell sizes follow by
// division: a 120 by 60 rectangle with the default 3 by 3 gives cells of 40 by 20.
TableElement plainTable(QRectF r, std::int64_t rows = 3, std::int64_t columns = 3) {
  return TableElement({.firstPosition = r.topLeft(), .secondPosition = r.bottomRight(), .rows = rows, .columns = columns});
}

TEST(TableRenderer, BoundariesFollowTheWeightsAndNonPositiveOnesCountAsOne) {
  struct Case {
    List<double> sizes;
    std::vector<double> expected;
  };
  // Three rows share a height of 100. Weights 1, 2, 1 sum to 4, so a unit is 25 and the lines fall
  // at 0, 25, 75 and 100. The list {0, 2} gives the same result because the zero and the missing
  // third weight both count as 1.
  for (const Case& c : {Case{{1, 2, 1}, {0, 25, 75, 100}}, Case{{0, 2}, {0, 25, 75, 100}},
                        Case{{-1, 2, 0}, {0, 25, 75, 100}}, Case{{}, {0, 100 / 3.0, 200 / 3.0, 100}}}) {
    const TableRenderer r(plainTable(QRectF(0, 0, 60, 100)).withRowSizes(c.sizes));
    // Three rows have four boundaries, both outer edges included. The size check must abort the
    // test, since the loop below indexes by the expected count.
    ASSERT_EQ(r.rowBoundaries().size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(r.rowBoundaries()[i], c.expected[i], 1e-9);
  }
  // Weights that overflow their sum still give a table of the right size.
  const TableRenderer huge(plainTable(QRectF(0, 0, 60, 100)).withRowSizes({1e308, 1e308, 1e308}));
  // Three times 1e308 exceeds the largest double, so a plain sum would be infinite and every share
  // would become 0. The last boundary is compared exactly, because the table must end on its own
  // edge.
  EXPECT_NEAR(huge.rowBoundaries()[1], 100 / 3.0, 1e-9);
  EXPECT_EQ(huge.rowBoundaries().back(), 100);
}

TEST(TableRenderer, HitTargets) {
  // Columns at 0, 40, 80, 120; rows at 0, 20, 40, 60.
  const TableRenderer r(plainTable(QRectF(0, 0, 120, 60)));
  struct Case {
    const char* what;
    QPointF point;
    std::optional<TableHitTarget> expected;
  };
  // The tolerance is 8. Point (41, 25) is 1 from the column line and 5 from the row line, so the
  // column wins; (43, 23) is 3 from both, and the tie goes to the row line. Past the corner, (125,
  // 65) is again a tie, and its segment is clamped to the last column, 2. A point exactly 8 beyond
  // the right edge already misses.
  const std::vector<Case> cases = {
      {"inside a cell", {50, 30}, TableCellTarget{1, 1}},
      {"on a row line, near a column line", {37, 20}, TableBorderTarget{TableAxis::horizontal, 1, 0}},
      {"nearer the column line", {41, 25}, TableBorderTarget{TableAxis::vertical, 1, 1}},
      {"equally near both", {43, 23}, TableBorderTarget{TableAxis::horizontal, 1, 1}},
      {"outside, within the tolerance", {-5, 30}, TableBorderTarget{TableAxis::vertical, 0, 1}},
      {"beyond the bottom right corner", {125, 65}, TableBorderTarget{TableAxis::horizontal, 3, 2}},
      {"outside the tolerance", {-9, 30}, std::nullopt},
      {"on the right edge of the band", {128, 30}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(r.hitTarget(c.point, 8), c.expected) << c.what;

  // The point lies on the collapsed table and well within the tolerance, yet a table without width
  // offers no target.
  EXPECT_EQ(TableRenderer(plainTable(QRectF(0, 0, 0, 60))).hitTarget({0, 30}, 8), std::nullopt) << "zero width";
  // Turned by 90 degrees about its centre (60, 30): the row line y = 20 runs
  // upright through x = 70 in the document.
  const TableRenderer turned(plainTable(QRectF(0, 0, 120, 60)).withRotation(90));
  EXPECT_EQ(turned.hitTarget({70, 45}, 2), (TableHitTarget{TableBorderTarget{TableAxis::horizontal, 1, 1}}));
  const TableRenderer sheared(plainTable(QRectF(0, 0, 120, 60)).withShear(1));
  // The table's own point (10, 50) is in row 2, column 0. Sending it through the renderer's
  // transform first makes this a round trip: the lookup has to undo exactly what transformPoint
  // applies.
  EXPECT_EQ(sheared.cellTargetAtPosition(sheared.transformPoint(QPointF(10, 50), *sheared.rect())),
            (TableCellTarget{2, 0}));
}

TEST(TableRenderer, CellUnderAPointAndCellRanges) {
  const TableRenderer r(plainTable(QRectF(0, 0, 120, 60)));
  // Unlike hitTarget, this lookup has no miss: coordinates outside are clamped, x = -50 to column
  // 0 and y = 500 to row 2. The right edge itself, x = 120, belongs to the last column and not to
  // a fourth one.
  EXPECT_EQ(r.cellTargetAtPosition({-50, 500}), (TableCellTarget{2, 0})) << "the nearest edge cell";
  EXPECT_EQ(r.cellTargetAtPosition({120, 0}), (TableCellTarget{0, 2}));
  // The two corners may come in either order. Rows 0 to 2 and columns 1 to 3 make nine cells,
  // listed row by row, so the second entry moves one column on. Without a second corner the range
  // is the one cell.
  const auto range = tableCellRange({2, 3}, TableCellTarget{0, 1});
  ASSERT_EQ(range.size(), 9u);
  EXPECT_EQ(range.front(), (TableCellTarget{0, 1}));
  EXPECT_EQ(range[1], (TableCellTarget{0, 2}));
  EXPECT_EQ(range.back(), (TableCellTarget{2, 3}));
  EXPECT_EQ(tableCellRange({1, 1}).size(), 1u);
  EXPECT_EQ(toString(TableHitTarget{TableBorderTarget{TableAxis::vertical, 2, 1}}),
            "TableHitTarget.border(axis: TableAxis.vertical, line: 2, segment: 1)");
}

TEST(TableRenderer, DashStepNeverFallsBelowItsMinimum) {
  auto dotted = [](double width, double dash, double gap) {
    return TableBorderProperty({.width = width, .strokeStyle = StrokeStyle::dotted, .dashMultiplier = dash,
                                .gapMultiplier = gap});
  };
  struct Case {
    TableBorderProperty border;
    double dash, gap;
  };
  // A plain dash is the width times its multiplier and a gap twice the width times its own, so
  // width 2 gives 2 and 4. Zero multipliers act like 0.1 here, giving 0.2 and 0.4. For a width of
  // 1e-9 the whole step is raised to 0.1 and still split one to two. Width 0 is exempt and yields
  // no pattern.
  for (const Case& c : {Case{dotted(2, 1, 1), 2, 4}, Case{dotted(2, 0, 0), 0.2, 0.4},
                        Case{dotted(1e-9, 1, 1), 0.1 / 3, 0.2 / 3}, Case{dotted(0, 1, 1), 0, 0}}) {
    const auto p = TableRenderer::dashPattern(c.border);
    EXPECT_NEAR(p.dash, c.dash, 1e-12) << c.border.width();
    EXPECT_NEAR(p.gap, c.gap, 1e-12) << c.border.width();
  }
}

// The image starts transparent and the default size leaves a margin round the tables used here, so
// a pixel value of 0 means nothing was painted there. Without antialiasing, pixels can be compared
// with exact colours.
QImage paintTable(const TableElement& element, QSize size = QSize(130, 70), bool antialiased = false) {
  test_support::ensureGuiApplication();
  TableRenderer renderer(element);
  QImage image = test_support::transparentImage(size.width(), size.height());
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, antialiased);
  renderer.build(painter, QSizeF(size), CameraTransform(), nullptr);
  return image;
}

TEST(TableRenderer, PaintsFillsCellsAndBorders) {
  const TableElement t = plainTable(QRectF(5, 5, 120, 60))
                             .withFillColor(SRGBColor(0xFFFFFFFF))
                             .setCell(1, 1, TableCellProperty({.fillColor = tableRed}))
                             .setBorder(TableAxis::horizontal, 3, 0,
                                        TableBorderProperty({.width = 2, .strokeStyle = StrokeStyle::dotted,
                                                             .dashMultiplier = 2, .gapMultiplier = 2}))
                             .setBorder(TableAxis::vertical, 3, 0, TableBorderProperty({.width = 0}));
  const QImage image = paintTable(t);
  EXPECT_EQ(image.pixel(65, 35), 0xFFFF0000u) << "the tableRed cell";
  EXPECT_EQ(image.pixel(20, 15), 0xFFFFFFFFu) << "the table's fill";
  EXPECT_EQ(image.pixel(45, 15), 0xFF000000u) << "a column line";
  EXPECT_EQ(image.pixel(20, 25), 0xFF000000u) << "a row line";
  // Dashes of 4, gaps of 8 from x = 5 along the bottom of the first column.
  EXPECT_EQ(image.pixel(7, 64), 0xFF000000u) << "a dash";
  // The first dash covers x from 5 to 9 and the gap runs on to 17, so x = 12 lies in the gap. The
  // border straddles y = 65: row 64 is still over the fill, while row 65 is already outside it.
  EXPECT_EQ(image.pixel(12, 64), 0xFFFFFFFFu) << "a gap shows the fill";
  EXPECT_EQ(image.pixel(12, 65), 0u) << "and nothing beyond the table";
  EXPECT_EQ(image.pixel(125, 15), 0u) << "a border of width 0";
}

TEST(TableRenderer, HostileTablesPaintInBoundedWork) {
  // Each would cut into billions of dashes or draw every one of its
  // hundreds of thousands of segments apart.
  TableBorderProperty thin({.width = 1e-9, .strokeStyle = StrokeStyle::dotted, .dashMultiplier = 0});
  TableElement many = plainTable(QRectF(0, 0, 1e6, 1e6), 1000, 100).withBorder(thin);
  std::vector<TableBorderProperty> alternating;
  // 1001 row lines of 100 segments need 100,100 borders. Neighbours differ in style and width, so
  // joining equal neighbours into one longer line cannot shrink the work.
  for (int i = 0; i < 1001 * 100; ++i)
    alternating.push_back(i % 2 ? thin : TableBorderProperty({.width = 1e-9 * (i + 1)}));
  many = many.withHorizontalBorders(List<TableBorderProperty>(alternating));
  for (double zoom : {1e-4, 1.0, 1e4}) {
    // A QPicture records the drawing commands, so its size in bytes stands in for the amount of
    // work; the bound is 64 MiB at each zoom. The painter has to end before the recording is
    // measured.
    QPicture picture;
    QPainter painter(&picture);
    painter.scale(zoom, zoom);
    TableRenderer renderer(many);
    renderer.build(painter, QSizeF(800, 600), CameraTransform(), nullptr);
    painter.end();
    EXPECT_LT(picture.size(), 64u << 20) << zoom;
  }
  EXPECT_LE(TableRenderer(many).rowCount(), kMaxTableRows);
  // Beyond the limits there is no renderer: the runtime shows a placeholder.
  const TableElement built = plainTable(QRectF(0, 0, 1e6, 1e6), 2'000'000'000, 2'000'000'000).withBorder(thin);
  // The element is built outside the macro, so the exception has to come from the renderer's
  // constructor, before any per-row work could start.
  EXPECT_THROW(TableRenderer{built}, std::range_error);
}

TEST(TableRenderer, TransformKeepsBorderWidths) {
  const TableElement t = plainTable(QRectF(10, 10, 100, 50)).withBorder(TableBorderProperty({.width = 3}));
  TableRenderer r(t);
  RendererBase::TransformOptions options;
  options.position = QPointF(0, 0);
  options.scaleX = 2;
  options.scaleY = 3;
  // The transform returns a renderer through its base type, and the cast confirms it is still a
  // table. The size scales per axis, 100 by 50 to 200 by 150, while the border stays 3 wide.
  const auto moved = std::dynamic_pointer_cast<TableRenderer>(r.transform(options));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->rect()->size(), QSizeF(200, 150));
  EXPECT_EQ(moved->element().border().width(), 3);
}

TEST(TableRenderer, SvgListsTheTableCellsAndSegments) {
  test_support::ensureGuiApplication();
  const TableElement t = plainTable(QRectF(10, 10, 80, 40), 2, 2)
                             .withFillColor(SRGBColor(0xFFFFFFFF))
                             .setCell(0, 1, TableCellProperty({.fillColor = SRGBColor(0x80FF0000)}))
                             .setBorder(TableAxis::horizontal, 1, 0,
                                        TableBorderProperty({.width = 2, .color = SRGBColor(0xFF0000FF),
                                                             .strokeStyle = StrokeStyle::dotted}));
  XmlDocument xml;
  XmlElement* svg = XmlHelper::createElement(
      xml, "svg", {{"xmlns", "http://www.w3.org/2000/svg"}, {"width", "100"}, {"height", "60"}});
  TableRenderer(t).buildSvg(xml, NoteData(), QRectF(0, 0, 100, 60));
  const auto rects = svg->childrenNamed("rect");
  const auto lines = svg->childrenNamed("line");
  // One rect is the table's fill and the other the single cell with its own colour; cells without
  // one add nothing. That cell is in column 1, hence x = 10 + 80 / 2 = 50.
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0]->attributes(), (XmlAttributes{{"x", "10.0"},
                                                   {"y", "10.0"},
                                                   {"width", "80.0"},
                                                   {"height", "40.0"},
                                                   {"fill", "#ffffff"},
                                                   {"fill-opacity", "1.0"},
                                                   {"stroke", "none"}}));
  EXPECT_EQ(rects[1]->attribute("x"), "50.0");
  EXPECT_EQ(rects[1]->attribute("fill-opacity"), svgOpacity(SRGBColor(0x80FF0000)));
  ASSERT_EQ(lines.size(), 12u) << "3 row lines and 3 column lines of 2 segments";
  EXPECT_EQ(lines[2]->attributes(), (XmlAttributes{{"x1", "10.0"},
                                                   {"y1", "30.0"},
                                                   {"x2", "50.0"},
                                                   {"y2", "30.0"},
                                                   {"stroke", "#0000ff"},
                                                   {"stroke-opacity", "1.0"},
                                                   {"stroke-width", "2.0"},
                                                   {"stroke-dasharray", "2.0,4.0"},
                                                   {"stroke-linecap", "round"}}));
  EXPECT_EQ(lines[0]->attribute("stroke-linecap"), "butt");
  XmlDocument outside;
  XmlHelper::createElement(outside, "svg");
  // The table ends at (90, 50), clear of this export area, so the svg element must stay empty.
  TableRenderer(t).buildSvg(outside, NoteData(), QRectF(200, 200, 10, 10));
  EXPECT_TRUE(outside.children().front()->children().empty());

  // rsvg-convert reads it and draws the cells and lines where the canvas does.
  if (!test_support::hasRsvgConvert()) GTEST_SKIP() << "rsvg-convert is not installed";
  const QImage theirs = test_support::renderWithRsvg(xml.toByteArray());
  ASSERT_FALSE(theirs.isNull());
  // Antialiasing is on here because rsvg smooths edges too.
  const QImage ours = paintTable(t, QSize(100, 60), true);
  ASSERT_EQ(theirs.size(), ours.size());
  // Cell fills, a dash and a gap of the dotted line, the space beside the table.
  for (QPoint p : {QPoint(30, 20), QPoint(70, 20), QPoint(30, 40), QPoint(11, 30), QPoint(14, 30), QPoint(95, 55)}) {
    const QRgb a = theirs.pixel(p), b = ours.pixel(p);
    // Compares blue, green, red and alpha in turn. The margin of 40 absorbs differences in edge
    // smoothing, yet still tells a blue dash at x = 11 from the white gap at x = 14.
    for (int shift : {0, 8, 16, 24})
      EXPECT_NEAR(int((a >> shift) & 0xFF), int((b >> shift) & 0xFF), 40) << p.x() << "," << p.y();
  }
}

}  // namespace
}  // namespace quillet
