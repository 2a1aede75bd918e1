/*
 * Sends area and waypoint events to the bloc and checks the pages, the open page's renderers and
 * what the fixture's runtime recorded. The tests start from the two pages of SetUp: the first one
 * is open and reached through page(), the second is stored under stems[1]. Areas and waypoints are
 * compared as ordered name lists. Where an event must be refused, the state is compared with the
 * one held before it.
 */
#include "layer_fixture.h"

namespace quillet {
namespace {

using test_support::idsOf;
using test_support::layerOf;
using test_support::stroke;
using Presets = List<AreaPreset>;

Area area(QString name, double x = 0, double y = 0, double size = 100, bool initial = false) {
  return Area(
      {.name = std::move(name), .width = size, .height = size, .position = QPointF(x, y), .isInitial = initial});
}

// Creation reads the area; removal goes by page and name and needs none. An empty page means the
// open one.
AreaPreset preset(QString page, std::optional<Area> a, QString name = QString()) {
  return AreaPreset({.page = std::move(page), .name = std::move(name), .area = std::move(a)});
}

// The initial area is marked with a star, so one comparison covers order, names and the flag.
QStringList namesOf(const DocumentPage& page) {
  QStringList names;
  for (const auto& a : page.areas()) names.push_back(a.name() + (a.isInitial() ? "*" : ""));
  return names;
}

// The waypoint without a name is the page's origin.
QStringList waypointNames(const DocumentPage& page) {
  QStringList names;
  for (const auto& w : page.waypoints()) names.push_back(w.name().value_or("<origin>"));
  return names;
}

Waypoint waypoint(std::optional<QString> name, double x = 0) {
  return Waypoint({.name = std::move(name), .position = QPointF(x, 0)});
}

class AreaEventsTest : public test_support::LayerFixture {
 protected:
  // "Plan (1)" is there from the start, so a further "Plan" has to go on to "Plan (2)". Of the
  // strokes, "in" is placed inside the first area, "far" and "edge" outside it.
  void SetUp() override {
    openPages(
        {{"Page", DocumentPage({.layers = {layerOf(
                                    "l", {stroke("in", 10, 10), stroke("far", 500, 500), stroke("edge", 300, 300)})},
                                .waypoints = {waypoint(std::nullopt), waypoint("A", 1)},
                                .areas = {area("Area", 0, 0, 100, true), area("Plan", 200), area("Plan (1)", 400)}})},
         {"Other",
          DocumentPage({.layers = {layerOf("x", {stroke("p", 10, 10)})}, .areas = {area("Start", 0, 0, 50, true)}})}});
  }
};

TEST_F(AreaEventsTest, CreatedAreasGetFreeNamesAndOneInitialPerPage) {
  const DocumentStatePtr before = bloc->state();
  add(AreasCreated({.areas = Presets{preset("", area("")), preset("", area("")), preset("", area("Plan")),
                                     preset(stems[1], area("Start", 0, 0, 10, true)), preset("", std::nullopt)}}));
  // The two unnamed areas fall back to "Area", which is taken, and become "Area (1)" and "Area
  // (2)". The preset without an area adds nothing.
  EXPECT_EQ(namesOf(page()), (QStringList{"Area*", "Plan", "Plan (1)", "Area (1)", "Area (2)", "Plan (2)"}));
  // The newcomer arrives as initial, so "Start" loses its flag.
  EXPECT_EQ(namesOf(storedPage(stems[1])), (QStringList{"Start", "Start (1)*"}));
  // One refresh for the whole batch, although two pages changed.
  EXPECT_EQ(runtime->toolRefreshes, 1);
  expectUndoRedo(before);

  // Nothing to create: nothing changes.
  const DocumentStatePtr now = bloc->state();
  add(AreasCreated({.areas = Presets{preset("9.Missing", area("x")), preset("", std::nullopt)}}));
  EXPECT_EQ(bloc->state(), now);
}

TEST_F(AreaEventsTest, DuplicatedAreaIsTheOnlyInitialOneOnEachPage) {
  // The open page is given by its plain name here, the other by its stem.
  add(AreasDuplicated({.area = area("Cover", 0, 0, 10, true), .pages = Names{"Page", stems[1]}}));
  EXPECT_EQ(namesOf(page()), (QStringList{"Area", "Plan", "Plan (1)", "Cover*"}));
  EXPECT_EQ(namesOf(storedPage(stems[1])), (QStringList{"Start", "Cover*"}));
  EXPECT_TRUE(runtime->changes.back().reset);

  add(AreasDuplicated({.area = area("Cover"), .pages = Names{stems[1]}}));
  EXPECT_EQ(namesOf(storedPage(stems[1])), (QStringList{"Start", "Cover*", "Cover (1)"}));
  // The first event gave the open page a new initial area; this one adds an ordinary area to a
  // stored page and needs no reset.
  EXPECT_FALSE(runtime->changes.back().reset);
}

TEST_F(AreaEventsTest, RemovingTheCurrentAreaClearsIt) {
  add(CurrentAreaChanged({.name = "Plan"}));
  add(AreasRemoved({.areas = Presets{preset("", std::nullopt, "Area"), preset(stems[1], std::nullopt, "Start")}}));
  EXPECT_EQ(namesOf(page()), (QStringList{"Plan", "Plan (1)"}));
  EXPECT_TRUE(storedPage(stems[1]).areas().empty());
  // Other areas went, so the current one stays.
  EXPECT_EQ(editing()->currentAreaName(), "Plan");

  // The open page's own stem works like the empty page name above.
  add(AreasRemoved({.areas = Presets{preset(stems[0], std::nullopt, "Plan")}}));
  EXPECT_EQ(namesOf(page()), QStringList{"Plan (1)"});
  EXPECT_EQ(editing()->currentAreaName(), "");
}

// A renderer without a rectangle counts as lying at (0, 0).
std::vector<QPointF> topLefts(const RendererList& renderers) {
  std::vector<QPointF> tops;
  for (const auto& renderer : renderers) tops.push_back(renderer->rect().value_or(QRectF()).topLeft());
  return tops;
}

TEST_F(AreaEventsTest, MovingAnAreaTakesAlongWhatOverlapsItsOldRectangle) {
  // A box whose right and bottom edges touch the "edge" stroke's bounds.
  const QRectF edge = *runtime->list[2]->expandedRect();
  // The box ends exactly at the stroke's top-left corner, so the two share a point but no surface.
  // That "edge" stays put below shows that touching is not overlapping.
  const Area box({.name = "Box", .width = edge.left(), .height = edge.top(), .position = QPointF(0, 0)});
  add(AreasCreated({.areas = Presets{preset("", box)}}));
  const auto start = topLefts(runtime->list);
  const DocumentStatePtr before = bloc->state();

  add(AreaChanged({.name = "Box", .area = box, .moveContents = true}));  // zero offset
  EXPECT_EQ(bloc->state(), before);

  // The offset is the new position less the old one, (1000, 0); the changed size plays no part in
  // it.
  add(AreaChanged({.name = "Box", .area = area("Moved", 1000, 0), .moveContents = true}));
  const auto moved = topLefts(runtime->list);
  ASSERT_EQ(moved.size(), 3u);
  EXPECT_EQ(moved[0], start[0] + QPointF(1000, 0));
  EXPECT_EQ(moved[1], start[1]);
  EXPECT_EQ(moved[2], start[2]);
  EXPECT_TRUE(runtime->changes.back().reset);
  EXPECT_EQ(namesOf(page()).back(), "Moved");
  expectUndoRedo(before);
}

TEST_F(AreaEventsTest, MovingAnAreaOfAnotherPageMovesItsElementsThere) {
  const auto renderers = runtime->list;
  // A stored page has no renderers in the runtime, so they are built from it before and after the
  // event to compare positions.
  const auto start = topLefts(createPageRenderers(storedPage(stems[1])));
  add(AreaChanged(
      {.name = "Start", .area = area("Start", 0, 100, 50, true), .moveContents = true, .pageName = stems[1]}));
  EXPECT_EQ(topLefts(createPageRenderers(storedPage(stems[1]))), (std::vector<QPointF>{start[0] + QPointF(0, 100)}));
  EXPECT_EQ(runtime->list, renderers);
}

TEST_F(AreaEventsTest, ChangedAreasKeepNamesAndInitialFlagsDistinct) {
  add(CurrentAreaChanged({.name = "Plan"}));
  add(AreaChanged({.name = "Plan", .area = area("Renamed", 200, 0, 100, true)}));
  EXPECT_EQ(namesOf(page()), (QStringList{"Area", "Renamed*", "Plan (1)"}));
  EXPECT_EQ(editing()->currentAreaName(), "Plan");  // until a new current area is named
  // The pairs hold the old and the new name: "Area" lost its initial flag but kept its name,
  // "Plan" was renamed.
  EXPECT_EQ(runtime->selectedAreas, (std::vector<std::pair<QString, QString>>{{"Area", "Area"}, {"Plan", "Renamed"}}));

  // A name another area bears would let one removal take both.
  add(AreaChanged({.name = "Renamed", .area = area("Area")}));
  add(AreaChanged({.name = "Plan (1)", .area = area("")}));
  // "Area" is taken, so the second area becomes "Area (1)"; the empty name falls back to "Area"
  // and goes on to "Area (2)". No star is left, since the initial area was replaced by one without
  // the flag.
  EXPECT_EQ(namesOf(page()), (QStringList{"Area", "Area (1)", "Area (2)"}));

  const DocumentStatePtr now = bloc->state();
  // An unknown name is ignored here, whereas WaypointChanged appends its waypoint.
  add(AreaChanged({.name = "nobody", .area = area("x")}));
  EXPECT_EQ(bloc->state(), now);
}

TEST_F(AreaEventsTest, ReorderingAreasAndWaypointsStaysInRange) {
  add(AreaReordered({.name = "Area", .newIndex = 2}));
  EXPECT_EQ(namesOf(page()), (QStringList{"Plan", "Plan (1)", "Area*"}));
  const DocumentStatePtr now = bloc->state();
  // Three areas allow the indices 0 to 2; an index past the end is refused, not clamped. The two
  // waypoints below likewise end at 1.
  add(AreaReordered({.name = "Area", .newIndex = 3}));
  add(AreaReordered({.name = "nobody", .newIndex = 0}));
  add(WaypointReordered({.name = "A", .newIndex = 2}));
  EXPECT_EQ(bloc->state(), now);
  // Without a name the event addresses the origin.
  add(WaypointReordered({.newIndex = 1}));
  EXPECT_EQ(waypointNames(page()), (QStringList{"A", "<origin>"}));
}

TEST_F(AreaEventsTest, WaypointsAreAddressedByDistinctNames) {
  const DocumentStatePtr before = bloc->state();
  add(WaypointCreated({.waypoint = waypoint("A", 5)}));
  add(WaypointCreated({.waypoint = waypoint(std::nullopt, 5)}));      // a second origin is refused
  add(WaypointChanged({.name = "B", .waypoint = waypoint("B", 7)}));  // unknown: appended
  add(WaypointChanged({.name = "A", .waypoint = waypoint("C", 9)}));
  // The second "A" became "A (1)" on creation, so the later change to "C" met just the first one
  // and replaced it in place.
  EXPECT_EQ(waypointNames(page()), (QStringList{"<origin>", "C", "A (1)", "B"}));
  EXPECT_EQ(page().waypoints()[1].position().x(), 9);
  add(WaypointRemoved({.name = "A (1)"}));
  add(WaypointRemoved(WaypointRemoved::Fields{}));
  EXPECT_EQ(waypointNames(page()), (QStringList{"C", "B"}));
  expectUndoRedo(before);
}

TEST_F(AreaEventsTest, TheCurrentAreaBelongsToTheOpenPage) {
  const int bakes = runtime->bakes;
  add(CurrentAreaChanged({.name = "Start", .pageName = stems[1]}));
  // The event named an area of a page that is not open, so the current area is unchanged.
  EXPECT_EQ(editing()->currentAreaName(), "Area");
  add(CurrentAreaChanged({.name = "Plan", .pageName = stems[0]}));
  EXPECT_EQ(editing()->currentAreaName(), "Plan");
  // One bake for two events: the refused one causes none. Choosing an area also does not mark the
  // document as unsaved.
  EXPECT_EQ(runtime->bakes, bakes + 1);
  EXPECT_FALSE(runtime->unsaved);
}

TEST_F(AreaEventsTest, AnEmbeddingThatMayNotEditMayStillCreateAreas) {
  // The five events that follow are refused without a new state; creating areas is the one that
  // passes.
  runtime->editable = false;
  const DocumentStatePtr before = bloc->state();
  add(AreasDuplicated({.area = area("Copy"), .pages = Names{"Page"}}));
  add(AreasRemoved({.areas = Presets{preset("", std::nullopt, "Area")}}));
  add(AreaChanged({.name = "Area", .area = area("x")}));
  add(CurrentAreaChanged({.name = "Plan"}));
  add(WaypointCreated({.waypoint = waypoint("W")}));
  EXPECT_EQ(bloc->state(), before);
  add(AreasCreated({.areas = Presets{preset("", area("New"))}}));
  EXPECT_EQ(namesOf(page()).back(), "New");
}

}  // namespace
}  // namespace quillet
