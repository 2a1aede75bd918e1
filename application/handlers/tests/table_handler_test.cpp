/*
 * Drives a TableHandler with pointer, tap, scale and menu calls and checks both its selection and
 * the stored table. The fixture's press(), tap() and drag() send events in the order a real
 * gesture has, pointer down first, and settle so that the page shows the result; choose() runs an
 * entry of the last context menu the host recorded. Most tests use the table from tableGrid(),
 * whose boundaries at multiples of 40 and 20 make each coordinate easy to place. The plain tests
 * at the end call the selection and panel functions directly, without a page or a handler.
 */
#include <application/handlers/table_handler.h>

#include <application/handlers/table_panels.h>
#include <application/handlers/tests/document_handler_host.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/foregrounds/table_target_indicator.h>
#include <application/renderers/tests/render_test_support.h>

#include <gtest/gtest.h>

#include <cmath>

namespace quillet {
namespace {

using test_support::DocumentHandlerHost;

// Columns at 0, 40, 80, 120; rows at 0, 20, 40, 60, 80 (a 4 by 3 table).
TableElement tableGrid(QString id = "t") {
  // 120 wide over 3 columns gives columns of 40, and 80 high over 4 rows gives rows of 20. A
  // point's cell is therefore y / 20 and x / 40 rounded down: (100, 70) lies in row 3, column 2.
  return TableElement({.id = id, .firstPosition = {0, 0}, .secondPosition = {120, 80}, .rows = 4, .columns = 3});
}

class TableHandlerTest : public test_support::BlocFixture {
 protected:
  void SetUp() override { test_support::ensureGuiApplication(); }
  void openWith(List<PadElement> content) {
    open({{"Page", DocumentPage({.layers = {test_support::layerOf("l", std::move(content))}})}});
  }
  // Holds a reference into the current page, so it should be read again after an edit rather than
  // kept. The element must be a table.
  const TableElement& stored(std::size_t i = 0) const { return *page().layers()[0].content()[i].as<TableElement>(); }
  std::size_t count() const { return page().layers()[0].content().size(); }

  void press(TableHandler& h, DocumentHandlerHost& host, QPointF at, int buttons = 1) {
    h.onPointerDown(PointerEvent{.localPosition = at, .buttons = buttons}, host.context());
  }
  void tap(TableHandler& h, DocumentHandlerHost& host, QPointF at) {
    press(h, host, at);
    h.onTapUp(TapUpDetails{.localPosition = at}, host.context());
    settle();
  }
  // With end set to false the gesture stays open and nothing is settled, so a test can look at the
  // preview and then send onScaleEnd() itself.
  void drag(TableHandler& h, DocumentHandlerHost& host, std::vector<QPointF> path, bool end = true) {
    press(h, host, path.front());
    h.onScaleStart(ScaleStartDetails{.localFocalPoint = path.front()}, host.context());
    for (std::size_t i = 1; i < path.size(); ++i)
      h.onScaleUpdate(ScaleUpdateDetails{.localFocalPoint = path[i]}, host.context());
    if (!end) return;
    h.onScaleEnd(ScaleEndDetails{}, host.context());
    settle();
  }
  // Chooses the menu entry of that label from the last menu shown.
  void choose(DocumentHandlerHost& host, const QString& label) {
    // A failing ASSERT leaves this helper only, not the calling test, whose later expectations
    // still run.
    ASSERT_FALSE(host.menus.empty());
    for (auto& entry : host.menus.back().entries)
      if (auto* item = std::get_if<ContextMenuItem>(&entry); item && item->label == label) {
        // A disabled entry has an empty action, and calling an empty std::function would throw, so
        // it is checked first.
        ASSERT_TRUE(item->action) << label.toStdString() << " is disabled";
        item->action();
        settle();
        return;
      }
    FAIL() << "no entry " << label.toStdString();
  }
  const AppLocalizations& texts() const { return AppLocalizations::english(); }
};

TEST_F(TableHandlerTest, ATapPlacesATableOfTheToolsSizeAndADragOneOfTheDraggedRectangle) {
  struct Case {
    const char* what;
    TableTool tool;
    std::vector<QPointF> drag;
    QRectF expected;
  };
  // An empty drag list means a tap at (200, 300), which becomes the table's top left corner. The
  // last case is dragged from its bottom right corner, so the positions have to be put in order:
  // (500, 400) to (300, 350) is stored as a rectangle at (300, 350) of 200 by 50.
  const std::vector<Case> cases = {
      {"tap, default tool", TableTool(), {}, QRectF(200, 300, 360, 180)},
      {"tap, constrained width", TableTool({.constrainedWidth = 500}), {}, QRectF(200, 300, 500, 180)},
      {"drag up and left", TableTool(), {{500, 400}, {450, 380}, {300, 350}}, QRectF(300, 350, 200, 50)},
  };
  for (const Case& c : cases) {
    openWith({});
    DocumentHandlerHost host(*this);
    TableHandler handler(c.tool);
    if (c.drag.empty())
      tap(handler, host, {200, 300});
    else
      drag(handler, host, c.drag);
    ASSERT_EQ(count(), 1u) << c.what;
    const TableElement& t = stored();
    EXPECT_EQ(QRectF(t.firstPosition(), t.secondPosition()), c.expected) << c.what;
    // Three rows and three columns come from the tool in each case, whatever the rectangle's size,
    // which makes 9 cells.
    EXPECT_EQ(t.rows(), 3) << c.what;
    EXPECT_EQ(t.cells().size(), 9u) << c.what;
    EXPECT_EQ(bloc->undoCount(), 1u) << c.what;
  }
  openWith({});
  DocumentHandlerHost host(*this);
  TableHandler handler{TableTool()};
  drag(handler, host, {{100, 100}, {100, 200}});
  EXPECT_EQ(count(), 0u) << "a drag of no width creates nothing";
}

TEST_F(TableHandlerTest, TapsSelectLinesThenSegmentsAndAPressBesideOnlyDeselects) {
  openWith({tableGrid()});
  DocumentHandlerHost host(*this);
  TableHandler handler{TableTool()};
  // One unit below the boundary at 40 is still close enough to hit it. Boundaries count from the
  // table's edge at 0, so 40 is number 2.
  tap(handler, host, {60, 41});
  EXPECT_EQ(handler.activeTarget(), (TableHitTarget{TableLineTarget{TableAxis::horizontal, 2}}));
  // The same boundary again, this time from above, so the choice narrows from the whole line to
  // the piece under the pointer: x = 100 lies in column 2.
  tap(handler, host, {100, 39});
  EXPECT_EQ(handler.activeTarget(), (TableHitTarget{TableBorderTarget{TableAxis::horizontal, 2, 2}}));
  // A different line starts over with the whole line; 81 is next to the column boundary at 80.
  tap(handler, host, {81, 70});
  EXPECT_EQ(handler.activeTarget(), (TableHitTarget{TableLineTarget{TableAxis::vertical, 2}}));
  tap(handler, host, {10, 10});
  EXPECT_EQ(handler.activeTarget(), (TableHitTarget{TableCellTarget{0, 0}}));

  tap(handler, host, {400, 400});
  EXPECT_FALSE(handler.activeTarget());
  EXPECT_EQ(count(), 1u) << "the tap that deselects creates nothing";
  tap(handler, host, {400, 400});
  EXPECT_EQ(count(), 2u) << "the next one does";
}

TEST_F(TableHandlerTest, CursorFollowsTheHoveredPart) {
  openWith({tableGrid()});
  DocumentHandlerHost host(*this);
  TableHandler handler{TableTool()};
  struct Case {
    QPointF at;
    std::optional<Qt::CursorShape> expected;
  };
  // The top and left edges give no cursor because they cannot be dragged, while the bottom edge
  // resizes like an inner boundary. Well inside a cell the cross shows, and outside the table the
  // handler leaves the cursor unset.
  for (const Case& c : {Case{{60, 1}, std::nullopt}, Case{{60, 79}, Qt::SizeVerCursor}, Case{{41, 30}, Qt::SizeHorCursor},
                        Case{{1, 30}, std::nullopt}, Case{{60, 30}, Qt::CrossCursor}, Case{{300, 30}, std::nullopt}}) {
    handler.onPointerHover(PointerEvent{.localPosition = c.at}, host.context());
    EXPECT_EQ(handler.cursor(), c.expected) << c.at.x() << "," << c.at.y();
  }
}

TEST_F(TableHandlerTest, ADragFromACellSelectsTheRangeClampedToTheTable) {
  openWith({tableGrid()});
  DocumentHandlerHost host(*this);
  TableHandler handler{TableTool()};
  drag(handler, host, {{100, 70}, {60, 50}, {-300, -300}});
  // The active target stays at the cell where the drag began, row 3 and column 2, and
  // selectionEnd() holds the moving corner. The range may thus run backwards, and code using it
  // must not assume that the end is the larger one.
  EXPECT_EQ(handler.activeTarget(), (TableHitTarget{TableCellTarget{3, 2}}));
  EXPECT_EQ(handler.selectionEnd(), (TableCellTarget{0, 0}));
  EXPECT_EQ(count(), 1u);
  // Selecting is the handler's own state and is not an edit, so there is nothing to undo.
  EXPECT_EQ(bloc->undoCount(), 0u);
  const Renderers shown = handler.createForegrounds(host, page(), std::nullopt);
  ASSERT_EQ(shown.size(), 1u);
  const auto* indicator = dynamic_cast<const TableTargetIndicatorRenderer*>(shown[0].get());
  ASSERT_TRUE(indicator);
  EXPECT_TRUE(indicator->selected());
  EXPECT_EQ(indicator->rangeEnd(), (TableCellTarget{0, 0}));
}

TEST_F(TableHandlerTest, ALineDragIsPreviewedAndStoredOnceAtItsEnd) {
  openWith({tableGrid()});
  DocumentHandlerHost host(*this);
  TableHandler handler{TableTool()};
  drag(handler, host, {{40, 30}, {45, 30}, {50, 30}, {60, 30}}, false);
  EXPECT_TRUE(host.events.empty()) << "nothing is stored while the drag lasts";
  // The stored table is listed here while its moved copy is drawn as a foreground; otherwise both
  // would be seen at once. The list has to be empty again after the end.
  EXPECT_EQ(handler.rendererStates().keys(), QStringList{"t"});
  ASSERT_TRUE(handler.dragPreview());
  const Renderers shown = handler.createForegrounds(host, page(), std::nullopt);
  ASSERT_FALSE(shown.empty());
  const auto* preview = dynamic_cast<const TableRenderer*>(shown[0].get());
  ASSERT_TRUE(preview);
  EXPECT_NEAR(preview->columnBoundaries()[1], 60, 1e-9);

  handler.onScaleEnd(ScaleEndDetails{}, host.context());
  settle();
  EXPECT_EQ(host.eventsOf<ElementsChanged>().size(), 1u);
  EXPECT_EQ(bloc->undoCount(), 1u);
  EXPECT_NEAR(TableRenderer(stored()).columnBoundaries()[1], 60, 1e-9);
  EXPECT_TRUE(handler.rendererStates().isEmpty());
  // By now the boundary lies at 60, right under this point. Taken as a fresh tap it would narrow
  // the selected line to one of its segments, so the whole line still being the target shows that
  // the tap was swallowed.
  handler.onTapUp(TapUpDetails{.localPosition = {60, 30}}, host.context());
  EXPECT_EQ(handler.activeTarget(), (TableHitTarget{TableLineTarget{TableAxis::vertical, 1}}))
      << "the tap ending the drag selects nothing new";
}

TEST_F(TableHandlerTest, EdgesAndDragsThatChangeNothingSendNothing) {
  struct Case {
    const char* what;
    TableElement table;
    std::vector<QPointF> path;
  };
  // Both corners have y = 0, so the rows have no height to share out. Dragging such a table must
  // leave it exactly as it was.
  const TableElement flat({.id = "t", .firstPosition = {0, 0}, .secondPosition = {120, 0}, .rows = 2, .columns = 3});
  for (const Case& c : {Case{"the top edge", tableGrid(), {{60, 0}, {60, 30}}},
                        Case{"the left edge", tableGrid(), {{0, 30}, {50, 30}}},
                        Case{"back to the start", tableGrid(), {{40, 30}, {70, 30}, {40, 30}}},
                        Case{"a table of no height", flat, {{60, 0}, {60, 30}}}}) {
    openWith({c.table});
    DocumentHandlerHost host(*this);
    TableHandler handler{TableTool()};
    drag(handler, host, c.path);
    EXPECT_TRUE(host.events.empty()) << c.what;
    // Compares the whole element, so a table rewritten with slightly different sizes would also
    // fail here.
    EXPECT_EQ(stored(), c.table) << c.what;
  }
  openWith({tableGrid()});
  DocumentHandlerHost host(*this);
  TableHandler handler{TableTool()};
  // The point lies inside a cell, where a drag with the primary button would select a range. Only
  // the button makes the handler turn the gesture down.
  host.input.buttons = 2;
  EXPECT_FALSE(handler.onScaleStart(ScaleStartDetails{.localFocalPoint = {60, 30}}, host.context()))
      << "a drag with the secondary button alone is the camera's";
}

TEST_F(TableHandlerTest, MenuEditsAreOneUndoStepEachAndKeepTheSelectionValid) {
  TableElement one({.id = "t", .firstPosition = {0, 0}, .secondPosition = {120, 20}, .rows = 1, .columns = 3});
  openWith({one});
  DocumentHandlerHost host(*this);
  TableHandler handler{TableTool()};
  // The click falls into row 0, column 2, which becomes the selected cell. It is the last column
  // on purpose, for the deletion further down.
  handler.onSecondaryTapUp(TapUpDetails{.localPosition = {100, 10}}, host.context());
  ASSERT_EQ(host.menus.size(), 1u);
  const auto& entries = host.menus[0].entries;
  ASSERT_EQ(entries.size(), 8u);
  const auto& deleteRow = std::get<ContextMenuItem>(entries[2]);
  EXPECT_EQ(deleteRow.label, texts().deleteRow());
  EXPECT_FALSE(deleteRow.action) << "the last row cannot go";

  choose(host, texts().insertRowAfter());
  EXPECT_EQ(stored().rows(), 2);
  EXPECT_EQ(bloc->undoCount(), 1u);
  // An undo reloads the page; the selection follows the table back.
  bloc->sendUndo();
  scheduler.advance(std::chrono::milliseconds(100));
  // The test passes the reloaded renderers on by hand. Until then the handler would still hold the
  // table from before the undo.
  handler.onRenderersReloaded(runtime->list);
  ASSERT_TRUE(handler.activeTable());
  EXPECT_EQ(handler.activeTable()->rowCount(), 1);
  bloc->sendRedo();
  scheduler.advance(std::chrono::milliseconds(100));
  handler.onRenderersReloaded(runtime->list);
  EXPECT_EQ(handler.activeTable()->rowCount(), 2);
  handler.onSecondaryTapUp(TapUpDetails{.localPosition = {100, 10}}, host.context());
  choose(host, texts().deleteColumn());
  EXPECT_EQ(stored().columns(), 2);
  EXPECT_EQ(bloc->undoCount(), 2u);
  // The target was column 2, but with two columns left the highest index is 1, so it is held to
  // cell (0, 1).
  EXPECT_EQ(handler.activeTarget(), (TableHitTarget{TableCellTarget{0, 1}})) << "moved into the last column";
  handler.onSecondaryTapUp(TapUpDetails{.localPosition = {10, 10}}, host.context());
  choose(host, texts().delete_());
  EXPECT_EQ(count(), 0u);
  EXPECT_FALSE(handler.activeTarget());
}

TEST_F(TableHandlerTest, ARightClickInsideTheRangeKeepsItForThePanel) {
  openWith({tableGrid()});
  DocumentHandlerHost host(*this);
  TableHandler handler{TableTool()};
  // From row 1, column 1 to row 3, column 2. The first click below, at row 2, column 2, is inside
  // that range, and the second, at row 0, column 0, is outside.
  drag(handler, host, {{60, 30}, {100, 70}});
  handler.onSecondaryTapUp(TapUpDetails{.localPosition = {100, 50}}, host.context());
  EXPECT_EQ(handler.selectionEnd(), (TableCellTarget{3, 2})) << "inside: the range stays";
  handler.onSecondaryTapUp(TapUpDetails{.localPosition = {10, 10}}, host.context());
  EXPECT_EQ(handler.activeTarget(), (TableHitTarget{TableCellTarget{0, 0}}));
  EXPECT_FALSE(handler.selectionEnd()) << "outside: the clicked cell alone";
}

TEST_F(TableHandlerTest, HiddenLayersAndLockedCollectionsAreNotHit) {
  // The table belongs to a collection other than the current one, so once collections are locked
  // the tap goes through it as if the spot were empty.
  TableElement other = tableGrid().withCollection("other");
  openWith({other});
  DocumentHandlerHost host(*this);
  host.locks = host.locks.withLockCollection(true);
  TableHandler handler{TableTool()};
  tap(handler, host, {60, 30});
  EXPECT_FALSE(handler.activeTarget());
  EXPECT_EQ(count(), 2u) << "the tap placed a table instead";
}

TEST_F(TableHandlerTest, PropertiesOpenThePanelOfTheCellRangeAndAnotherRangeOrTheToolsEndCloseIt) {
  openWith({tableGrid()});
  // Stands in for the window that shows the panel: it records what it was asked to show, and
  // whether `shown` has a value is the answer to whether the panel is open. Closing clears only
  // `shown` and keeps the table.
  struct PanelHost : DocumentHandlerHost {
    using DocumentHandlerHost::DocumentHandlerHost;
    void showTableProperties(std::shared_ptr<RendererBase> table, TableSelectionTarget target) override {
      shownTable = std::move(table);
      shown = target;
    }
    bool showsTableProperties() const override { return shown.has_value(); }
    void closeTableProperties() override { shown.reset(); }
    std::shared_ptr<RendererBase> shownTable;
    std::optional<TableSelectionTarget> shown;
  } panelHost(*this);
  TableHandler handler{TableTool()};
  drag(handler, panelHost, {{50, 30}, {100, 50}});
  // The click is inside the dragged range, rows 1 to 2 and columns 1 to 2, so the panel gets the
  // whole range and not just the clicked cell.
  handler.onSecondaryTapUp(TapUpDetails{.localPosition = {60, 30}}, panelHost.context());
  choose(panelHost, texts().properties());
  ASSERT_TRUE(panelHost.shown);
  EXPECT_EQ(panelHost.shown->target, (TableHitTarget{TableCellTarget{1, 1}})) << "the range's first corner";
  EXPECT_EQ(panelHost.shown->rangeEnd, (TableCellTarget{2, 2}));
  ASSERT_TRUE(panelHost.shownTable);
  EXPECT_EQ(panelHost.shownTable->id(), QStringLiteral("t")) << "the page's own renderer of the table";

  tap(handler, panelHost, {10, 10});
  EXPECT_FALSE(panelHost.shown) << "another part chosen";
  handler.onSecondaryTapUp(TapUpDetails{.localPosition = {10, 10}}, panelHost.context());
  choose(panelHost, texts().properties());
  ASSERT_TRUE(panelHost.shown);
  // The panel was opened again just before, so this checks that dispose() closes it without any
  // change of selection.
  handler.dispose(panelHost);
  EXPECT_FALSE(panelHost.shown) << "the panel goes with the tool";
}

TEST(TableSelection, TargetsResolveAndClamp) {
  const TableHitTarget border = TableBorderTarget{TableAxis::vertical, 2, 1};
  const TableHitTarget line = TableLineTarget{TableAxis::vertical, 2};
  // A hit on a border gives the whole line first. It gives the segment only when that same line,
  // or another segment of it, is already selected; the line at index 2 of the other axis does not
  // count as the same.
  EXPECT_EQ(resolveTableSelectionTarget(std::nullopt, border), line);
  EXPECT_EQ(resolveTableSelectionTarget(line, border), border);
  EXPECT_EQ(resolveTableSelectionTarget(TableHitTarget{TableBorderTarget{TableAxis::vertical, 2, 0}}, border), border);
  EXPECT_EQ(resolveTableSelectionTarget(TableHitTarget{TableLineTarget{TableAxis::horizontal, 2}}, border), line);
  EXPECT_EQ(clampTableTarget(TableCellTarget{5, 5}, 2, 3), (TableHitTarget{TableCellTarget{1, 2}}));
  EXPECT_EQ(clampTableTarget(TableBorderTarget{TableAxis::horizontal, 9, 9}, 2, 3),
            (TableHitTarget{TableBorderTarget{TableAxis::horizontal, 2, 2}}));
  EXPECT_EQ(clampTableTarget(TableLineTarget{TableAxis::vertical, 9}, 2, 3),
            (TableHitTarget{TableLineTarget{TableAxis::vertical, 3}}));
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

TEST(TablePanels, TypedAlphaStaysWithinOneByteAndPickedColoursKeepIt) {
  const SRGBColor fill(0x80336699);
  struct Case {
    double typed;
    SRGBColor expected;
  };
  // The fraction is dropped, so 64.7 becomes 64, or 0x40. The huge value has to be limited while
  // it is still a double, as converting it to an integer first is undefined in C++. Not a number
  // leaves the colour unchanged.
  for (const Case& c : {Case{64.7, SRGBColor(0x40336699)}, Case{300, SRGBColor(0xFF336699)},
                        Case{-5, SRGBColor(0x00336699)}, Case{1e30, SRGBColor(0xFF336699)},
                        Case{std::nan(""), fill}})
    EXPECT_EQ(tableColorWithAlpha(fill, c.typed), c.expected) << c.typed;
  EXPECT_EQ(tableColorWithRgb(fill, SRGBColor(0xFFFF0000)), SRGBColor(0x80FF0000));
  // A fully transparent colour does not keep its alpha, because the picked colour would then stay
  // invisible; it comes out opaque instead.
  EXPECT_EQ(tableColorWithRgb(SRGBColor(0), SRGBColor(0xFFFF0000)), SRGBColor(0xFFFF0000));
}

TEST(TablePanels, ResizingAddsAndRemovesAtTheEnd) {
  const TableElement t({.firstPosition = {0, 0}, .secondPosition = {90, 80}, .rows = 4, .columns = 3});
  // The coloured cell is in row 3, which is cut off. Its entry must go too, leaving 2 times 3 = 6
  // cells.
  const TableElement fewer = resizeTable(t.setCell(3, 0, TableCellProperty({.fillColor = SRGBColor(0xFF00FF00)})), 2);
  EXPECT_EQ(fewer.rows(), 2);
  EXPECT_EQ(fewer.cells().size(), 6u);
  EXPECT_EQ(resizeTable(t, 6).rows(), 6);
  EXPECT_EQ(resizeTable(t, std::nullopt, 1).columns(), 1);
  // Without the limit a mistyped count would ask for a billion rows of cells.
  EXPECT_EQ(resizeTable(t, 1'000'000'000).rows(), kMaxTableRows) << "held to the limits";
}

}  // namespace
}  // namespace quillet
