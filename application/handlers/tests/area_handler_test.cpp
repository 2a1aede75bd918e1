/*
 * Checks how areas are drawn, named, selected, moved and offered in the context menu. The first
 * two tests call the corner and name rules directly. The others open a document in the fixture,
 * drive an AreaHandler or the menu builder through a test host, and then compare the page, the
 * undo count and what the host recorded. Answers to questions are set on the host before the
 * action that asks. The handler learns of document changes only when a test passes them on through
 * follow().
 */
#include <application/handlers/area_context_menu.h>
#include <application/handlers/area_handler.h>
#include <application/helpers/area_helper.h>
#include <application/handlers/tests/document_handler_host.h>
#include <application/renderers/foregrounds/area_foreground.h>

#include <gtest/gtest.h>

#include <map>

namespace quillet {
namespace {

using test_support::DocumentHandlerHost;

Area namedArea(QString name, double x, double y, double w, double h) {
  return Area({.name = std::move(name), .width = w, .height = h, .position = QPointF(x, y)});
}

// Each case drags from (100, 100) to `to` and gives the corner expected after the tool's limits.
TEST(AreaConstraints, TheToolsSizesAndRatioHoldTheDraggedCorner) {
  struct Case {
    // Printed when a case fails, since all cases share one expectation.
    const char* what;
    AreaTool tool;
    QPointF to;
    bool shift;
    QPointF expected;
  };
  const QPointF start(100, 100);
  // With ratio 2 the side that asks for the larger area wins. The wide drag spans 300 by 100, so
  // the height becomes 300 / 2 = 150; the tall one spans 100 by 300, so the width becomes 600.
  // Direction is kept: 300 to the left and 50 up ends at y = 100 - 150 = -50. A flat drag has no
  // vertical direction and grows downwards. A fixed height of 50 with ratio 3 gives a width of
  // 150, whatever the pointer's x distance.
  const std::vector<Case> cases = {
      {"ratio 2, wide drag", AreaTool({.constrainedAspectRatio = 2}), QPointF(400, 200), false, QPointF(400, 250)},
      {"ratio 2, tall drag", AreaTool({.constrainedAspectRatio = 2}), QPointF(200, 400), false, QPointF(700, 400)},
      {"ratio 2, up and left", AreaTool({.constrainedAspectRatio = 2}), QPointF(-200, 50), false, QPointF(-200, -50)},
      {"ratio 2 at a flat drag", AreaTool({.constrainedAspectRatio = 2}), QPointF(300, 100), false, QPointF(300, 200)},
      {"fixed width to the left", AreaTool({.constrainedWidth = 100}), QPointF(20, 180), false, QPointF(0, 180)},
      {"fixed height, ratio", AreaTool({.constrainedHeight = 50, .constrainedAspectRatio = 3}), QPointF(110, 400),
       false, QPointF(250, 150)},
      {"both fixed ignore the ratio", AreaTool({.constrainedWidth = 10, .constrainedHeight = 20,
                                                .constrainedAspectRatio = 5}),
       QPointF(300, 300), false, QPointF(110, 120)},
      {"shift squares a free area", AreaTool(), QPointF(250, 150), true, QPointF(250, 250)},
      {"shift frees a ratio", AreaTool({.constrainedAspectRatio = 2}), QPointF(250, 150), true, QPointF(250, 150)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(constrainAreaCorner(c.tool, start, c.to, c.shift), c.expected) << c.what;
}

// A result that tests true is a refusal, so EXPECT_FALSE means the name is accepted. Blanks alone
// count as empty.
TEST(AreaNames, ANewOrChangedNameIsNotEmptyAndNotTaken) {
  const DocumentPage page({.areas = {namedArea("Area 1", 0, 0, 1, 1), namedArea("Plan", 0, 0, 1, 1)}});
  EXPECT_FALSE(validateAreaName(page, "Area 2"));
  for (const QString& name : {QString(), QString("  "), QString("Plan")})
    EXPECT_TRUE(validateAreaName(page, name)) << name.toStdString();
  EXPECT_FALSE(validateAreaName(page, "Plan", QString("Plan")));  // a rename may keep its own name
  // The exception covers only the area's own name: "Area 1" belongs to another area and stays
  // refused.
  EXPECT_TRUE(validateAreaName(page, "Area 1", QString("Plan")));
}

class AreaHandlerTest : public test_support::BlocFixture {
 protected:
  // Opens a single page with one empty layer and the given areas.
  void openWith(std::vector<Area> areas) {
    open({{"Page", DocumentPage({.layers = {test_support::layerOf("l")}, .areas = List<Area>(std::move(areas))})}});
  }
  // Plays a whole gesture with a stop halfway. The end event carries no position, so the last
  // update decides where the drag ends. settle() comes last so that checks see the document after
  // the gesture's changes.
  void drag(AreaHandler& handler, QPointF from, QPointF to, bool alt = false) {
    handler.onScaleStart(ScaleStartDetails{.localFocalPoint = from}, host.context(false, alt));
    handler.onScaleUpdate(ScaleUpdateDetails{.localFocalPoint = (from + to) / 2}, host.context(false, alt));
    handler.onScaleUpdate(ScaleUpdateDetails{.localFocalPoint = to}, host.context(false, alt));
    handler.onScaleEnd(ScaleEndDetails{}, host.context(false, alt));
    settle();
  }
  // `before` must be taken with editing() ahead of the change; afterwards editing() already
  // returns the new state.
  void follow(AreaHandler& handler, DocumentLoadSuccessPtr before) { handler.onDocumentUpdated(editing(), before); }

  DocumentHandlerHost host{*this};
};

// The drag spans 300 by 150, which already fits ratio 2, so the stored size equals the dragged
// one. With two areas present the counting starts at 3, finds "Area 3" taken and settles on "Area
// 4", although "Area 2" is free. The updates along the way add no undo steps.
TEST_F(AreaHandlerTest, ADragDrawsANamedAreaHeldToTheRatio) {
  openWith({namedArea("Area 1", 0, 0, 10, 10), namedArea("Area 3", 20, 0, 10, 10)});
  AreaHandler handler(AreaTool({.color = SRGBColor(0xFF00FF00u), .constrainedAspectRatio = 2}));
  drag(handler, QPointF(100, 100), QPointF(400, 250));

  ASSERT_EQ(page().areas().size(), 3u);
  // Counting starts after the areas there are and skips only taken names.
  EXPECT_EQ(page().areas()[2], Area({.name = "Area 4", .width = 300, .height = 150, .position = QPointF(100, 100),
                                     .color = SRGBColor(0xFF00FF00u)}));
  EXPECT_FALSE(handler.currentRect());
  EXPECT_EQ(bloc->undoCount(), 1u);
}

TEST_F(AreaHandlerTest, AskedNamesAreCheckedAndACancelCreatesNothing) {
  openWith({namedArea("Plan", 0, 0, 10, 10)});
  AreaHandler handler(AreaTool({.askForName = true}));

  // An empty optional stands for a cancelled question.
  host.nameAnswers = {std::nullopt};
  drag(handler, QPointF(50, 50), QPointF(150, 100));
  EXPECT_EQ(page().areas().size(), 1u);
  ASSERT_EQ(host.asked.size(), 1u);
  // One area exists, so the suggestion starts at 2 even though "Area 1" is not in use.
  EXPECT_EQ(host.asked[0].initial, "Area 2");
  EXPECT_TRUE(host.asked[0].validate("Plan"));
  EXPECT_TRUE(host.asked[0].validate(""));
  // The cancelled rectangle stays on screen.
  EXPECT_EQ(handler.currentRect(), QRectF(50, 50, 100, 50));

  host.nameAnswers = {QString("Garden")};
  // The same drag again, now answered with a name, shows that the rectangle left by the cancel
  // does not block a new one.
  drag(handler, QPointF(50, 50), QPointF(150, 100));
  ASSERT_EQ(page().areas().size(), 2u);
  EXPECT_EQ(page().areas()[1].name(), "Garden");
}

TEST_F(AreaHandlerTest, MovingTheSelectedAreaChangesItOnlyWhenItMoved) {
  openWith({namedArea("Plan", 100, 100, 200, 100)});
  AreaHandler handler{AreaTool()};
  // The tap selects the area; without a selection the drags below would not act on its box.
  handler.onTapUp(TapUpDetails{.localPosition = QPointF(150, 150)}, host.context());
  ASSERT_TRUE(handler.currentArea());

  // A press on the box that comes back to where it started is no edit.
  drag(handler, QPointF(200, 150), QPointF(200, 150));
  EXPECT_TRUE(host.eventsOf<AreaChanged>().empty());
  EXPECT_EQ(bloc->undoCount(), 0u);

  DocumentLoadSuccessPtr before = editing();
  // The press at (200, 150) is inside the box, away from its corners, so this moves the area by
  // (60, 40), from (100, 100) to (160, 140).
  drag(handler, QPointF(200, 150), QPointF(260, 190));
  const auto changes = host.eventsOf<AreaChanged>();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(changes[0].moveContents());
  EXPECT_EQ(page().areas()[0], namedArea("Plan", 160, 140, 200, 100));
  EXPECT_EQ(bloc->undoCount(), 1u);
  // Hands the moved area to the handler, so the next drag starts from the box at its new place.
  follow(handler, before);
  EXPECT_EQ(handler.currentArea(), page().areas()[0]);

  // A handle drag resizes without moving the contents.
  drag(handler, QPointF(360, 240), QPointF(400, 260));
  ASSERT_EQ(host.eventsOf<AreaChanged>().size(), 2u);
  EXPECT_FALSE(host.eventsOf<AreaChanged>()[1].moveContents());
  EXPECT_EQ(AreaHelper::rect(page().areas()[0]), QRectF(160, 140, 240, 120));
}

// The changes are sent to the document directly, not through the handler. While the name stays the
// same the selection box takes the new rectangle; once "Plan" is renamed to "Field" no area has
// the remembered name and the selection is dropped.
TEST_F(AreaHandlerTest, TheSelectionFollowsTheDocumentByName) {
  openWith({namedArea("Plan", 0, 0, 100, 100), namedArea("Yard", 200, 0, 100, 100)});
  AreaHandler handler{AreaTool()};
  handler.onTapUp(TapUpDetails{.localPosition = QPointF(50, 50)}, host.context());
  ASSERT_EQ(handler.currentArea()->name(), "Plan");

  DocumentLoadSuccessPtr before = editing();
  add(AreaChanged({.name = "Plan", .area = namedArea("Plan", 10, 10, 50, 50)}));
  settle();
  follow(handler, before);
  EXPECT_EQ(handler.transformManager().selectionBox(), QRectF(10, 10, 50, 50));

  // Taken again, because the state from before the first change is no longer the previous one.
  before = editing();
  add(AreaChanged({.name = "Plan", .area = namedArea("Field", 10, 10, 50, 50)}));
  settle();
  follow(handler, before);
  EXPECT_FALSE(handler.currentArea());
  EXPECT_FALSE(handler.transformManager().isValid());
}

TEST_F(AreaHandlerTest, TheMenuRenamesToAFreeNameAndDeletes) {
  openWith({namedArea("Plan", 0, 0, 100, 100), namedArea("Yard", 200, 0, 100, 100)});
  AreaHandler handler{AreaTool()};
  handler.onSecondaryTapUp(TapUpDetails{.localPosition = QPointF(50, 50)}, host.context());
  ASSERT_EQ(host.menus.size(), 1u);
  const auto& items = host.menus[0].entries;
  ASSERT_EQ(items.size(), 9u);

  host.nameAnswers = {QString("Garden")};
  // Entry 0 is the rename and entry 3 the deletion; the order of the labels is checked in the test
  // of the menu's entries.
  std::get<ContextMenuItem>(items[0]).action();
  settle();
  EXPECT_TRUE(host.asked.back().validate("Yard"));
  // The area's own name is accepted here, as in a rename that changes nothing.
  EXPECT_FALSE(host.asked.back().validate("Plan"));
  EXPECT_EQ(page().areas()[0].name(), "Garden");

  // (250, 50) lies in "Yard", so the deletion must leave the renamed area alone.
  handler.onSecondaryTapUp(TapUpDetails{.localPosition = QPointF(250, 50)}, host.context());
  std::get<ContextMenuItem>(host.menus.back().entries[3]).action();
  settle();
  ASSERT_EQ(page().areas().size(), 1u);
  EXPECT_EQ(page().areas()[0].name(), "Garden");
}

// The two areas overlap from 50 to 100 on both axes: (20, 20) hits only "Plan", (75, 75) hits
// both. Until choiceAnswer is set the question counts as cancelled.
TEST_F(AreaHandlerTest, SeveralAreasUnderTheTapAskWhichOneTheMenuIsFor) {
  openWith({namedArea("Plan", 0, 0, 100, 100), namedArea("Yard", 50, 50, 100, 100)});
  AreaHandler handler{AreaTool()};
  handler.onSecondaryTapUp(TapUpDetails{.localPosition = QPointF(20, 20)}, host.context());
  settle();
  EXPECT_TRUE(host.offeredChoices.empty()) << "one area: no question";
  ASSERT_EQ(host.menus.size(), 1u);

  handler.onSecondaryTapUp(TapUpDetails{.localPosition = QPointF(75, 75)}, host.context());
  settle();
  ASSERT_EQ(host.offeredChoices.size(), 1u);
  EXPECT_EQ(host.offeredChoices[0].first, "Select an area");
  EXPECT_EQ(host.offeredChoices[0].second, (QStringList{"Plan", "Yard"}));
  EXPECT_EQ(host.menus.size(), 1u) << "cancelled: no menu";

  // The answer is an index into the offered names, so 1 is "Yard". The rename that follows proves
  // which area the menu was built for.
  host.choiceAnswer = 1;
  handler.onSecondaryTapUp(TapUpDetails{.localPosition = QPointF(75, 75)}, host.context());
  settle();
  ASSERT_EQ(host.menus.size(), 2u);
  host.nameAnswers = {QString("Garden")};
  std::get<ContextMenuItem>(host.menus.back().entries[0]).action();
  settle();
  EXPECT_EQ(page().areas()[1].name(), "Garden") << "the menu was the chosen area's";
  EXPECT_EQ(page().areas()[0].name(), "Plan");
}

TEST_F(AreaHandlerTest, TheMenuEntersLeavesDuplicatesAndRecollectsOnlyItsOwnElements) {
  // "in" lies within the 100 by 100 area and "out" beyond it. Page "Two" already has a "Plan" and
  // "Three" has no areas, which covers both outcomes of duplicating.
  const DocumentPage first({.layers = {test_support::layerOf("l", {test_support::stroke("in", 10),
                                                                    test_support::stroke("out", 500)})},
                            .areas = {namedArea("Plan", 0, 0, 100, 100)}});
  open({{"One", first}, {"Two", DocumentPage({.areas = {namedArea("Plan", 0, 0, 5, 5)}})}, {"Three", DocumentPage()}});
  const DocumentLoadSuccessPtr state = editing();
  const Area plan = page().areas()[0];
  // Groups get a trailing "…", so the comparison also tells a group from a plain item.
  auto labels = [](const ContextMenuEntries& entries) {
    QStringList out;
    for (const CanvasMenuEntry& entry : entries)
      out.push_back(std::holds_alternative<ContextMenuItem>(entry) ? std::get<ContextMenuItem>(entry).label
                                                                   : std::get<ContextMenuGroup>(entry).label + "…");
    return out;
  };
  // std::get throws when the entry is a group, so a shifted index fails the test instead of
  // passing unnoticed.
  auto run = [](const ContextMenuEntries& entries, std::size_t index) { std::get<ContextMenuItem>(entries[index]).action(); };
  ContextMenuEntries items = buildAreaContextMenu(host, *state, plan);
  EXPECT_EQ(labels(items), (QStringList{"Rename", "Enter the area", "Duplicate", "Delete", "Properties",
                                        "Change collection", "Move to layer", "Add to pack", "Export…"}));
  run(items, 1);
  settle();
  EXPECT_EQ(editing()->currentAreaName(), "Plan");
  // Built again from the current state, because entry 1 depends on whether the area is entered.
  // These entries serve the rest of the test.
  items = buildAreaContextMenu(host, *editing(), plan);
  EXPECT_EQ(std::get<ContextMenuItem>(items[1]).label, "Exit the area");
  run(items, 1);
  settle();
  EXPECT_EQ(editing()->currentAreaName(), "");

  // Onto the two other pages; the one that has a "Plan" gets a free name.
  const std::size_t before = host.events.size();
  host.pageAnswer = QStringList{};
  run(items, 2);
  settle();
  EXPECT_EQ(host.events.size(), before) << "nothing chosen, nothing sent";
  ASSERT_EQ(host.offeredPages.size(), 1u);
  ASSERT_EQ(host.offeredPages[0].size(), 2u) << "the current page is not offered";
  EXPECT_EQ(host.offeredPages[0][0].label, "Two");
  // Pages are chosen by key, not by label.
  host.pageAnswer = QStringList{host.offeredPages[0][0].key, host.offeredPages[0][1].key};
  run(items, 2);
  settle();
  const NoteData data = editing()->dataWithPage();
  // stems[1] is page "Two", which now holds its own area and the copy; stems[2] is "Three", where
  // the name was free and is kept.
  EXPECT_EQ(data.getPage(stems[1])->areas().size(), 2u);
  EXPECT_NE(data.getPage(stems[1])->areas()[1].name(), "Plan");
  EXPECT_EQ(data.getPage(stems[2])->areas()[0].name(), "Plan");

  // Only the element whose renderer lies in the area changes its collection.
  EXPECT_EQ(areaElementIds(host, plan), QStringList{"in"});
  host.nameAnswers = {QString("Sketches")};
  run(items, 5);
  settle();
  EXPECT_EQ(host.asked.back().initial, "");
  EXPECT_FALSE(host.asked.back().validate) << "any collection name is taken";
  // Keyed by id, so the comparison does not depend on the order of the page's content.
  std::map<QString, QString> collections;
  for (const PadElement& element : page().content()) collections[*element.id()] = element.collection();
  EXPECT_EQ(collections, (std::map<QString, QString>{{"in", "Sketches"}, {"out", ""}}));

  // Add to pack hands the area's elements and rectangle on.
  run(items, 7);
  ASSERT_EQ(host.addedToPack.size(), 1u);
  ASSERT_EQ(host.addedToPack[0].first.size(), 1u);
  EXPECT_EQ(host.addedToPack[0].first[0].id(), "in");
  EXPECT_EQ(host.addedToPack[0].second, QRectF(0, 0, 100, 100));
  // Properties, another layer and the exports act on the area and its own elements.
  run(items, 4);
  run(items, 6);
  for (const ContextMenuItem& format : std::get<ContextMenuGroup>(items[8]).items) format.action();
  ASSERT_EQ(host.areaProperties.size(), 1u);
  EXPECT_EQ(host.areaProperties[0], plan);
  EXPECT_EQ(host.movedToLayer, std::vector<QStringList>{QStringList{"in"}});
  ASSERT_EQ(host.areaExports.size(), 3u);
  EXPECT_EQ(host.areaExports[0].first, plan);
  EXPECT_EQ(host.areaExports[0].second, AreaExportFormat::svg);
  EXPECT_EQ(host.areaExports[1].second, AreaExportFormat::image);
  EXPECT_EQ(host.areaExports[2].second, AreaExportFormat::pdf);
  // Uses the state from before the area was entered. Without the canvas entries, "Duplicate" moves
  // up to first place.
  EXPECT_EQ(labels(buildAreaContextMenu(host, *state, plan, {.canvas = false})).first(), "Duplicate")
      << "a list of areas has no rename and no enter";
}

// The selected area comes after the others, although "Plan" is first in the document, and its
// selection box comes last. A cast to a reference throws on the wrong type, so the order of the
// types is checked too.
TEST_F(AreaHandlerTest, ForegroundsShowTheAreasTheDrawingAndTheBox) {
  openWith({namedArea("Plan", 0, 0, 100, 100), namedArea("Yard", 200, 0, 100, 100)});
  AreaHandler handler{AreaTool()};
  handler.onTapUp(TapUpDetails{.localPosition = QPointF(50, 50)}, host.context());
  const Renderers shown = handler.createForegrounds(host, page(), std::nullopt);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(dynamic_cast<AreaForegroundRenderer&>(*shown[0]).element().name(), "Yard");
  EXPECT_EQ(dynamic_cast<AreaForegroundRenderer&>(*shown[1]).element().name(), "Plan");
  EXPECT_TRUE(dynamic_cast<RectSelectionForegroundRenderer*>(shown[2].get()));
  // Inside an entered area only the areas overlapping it show.
  EXPECT_EQ(handler.createForegrounds(host, page(), namedArea("In", 0, 0, 100, 100)).size(), 2u);
}

}  // namespace
}  // namespace quillet
