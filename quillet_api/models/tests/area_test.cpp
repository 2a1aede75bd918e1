// Areas and waypoints: their JSON form, the name-path properties of areas
// and the preset sizes and ratios.

#include <quillet_api/models/page/area.h>
#include <quillet_api/models/page/waypoint.h>
#include <record_kit/core/errors.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

// Only size and position are given in the first text; name, isInitial and color show their
// defaults. Whole numbers are read as sizes too and written back with a fraction, 100 as 100.0.
TEST(AreaTest, ReadsDefaultsAndWritesEveryKey) {
  const Area area = Area::fromJsonText(R"({"width":100,"height":50.5,"position":{"x":1.0,"y":2.0}})");
  EXPECT_EQ(area, Area({.width = 100, .height = 50.5, .position = QPointF(1, 2)}));
  EXPECT_EQ(area.toJsonText(),
            R"({"name":"","width":100.0,"height":50.5,"position":{"x":1.0,"y":2.0},"isInitial":false,"color":null})");
  // The negative width comes back unchanged, so reading does not restrict sizes. The colour is
  // larger than a signed 32-bit integer can hold and must survive as well.
  const std::string full =
      R"({"name":"A/B","width":-3.0,"height":4.0,"position":{"x":-1.5,"y":0.0},"isInitial":true,"color":4278190335})";
  EXPECT_EQ(Area::fromJsonText(full).toJsonText(), full);
  EXPECT_TRUE(Area::fromJsonText(full).toString().startsWith("Area(name: A/B, width: -3.0, height: 4.0, position: "));
}

// Each text has one fault: a required member that is missing or null, or a value of the wrong
// type. Nothing is converted: "1" is no number, 0 no boolean and 1.5 no colour.
TEST(AreaTest, BadAreasFail) {
  for (const char* text : {
           R"({"height":1,"position":{"x":0.0,"y":0.0}})",
           R"({"width":1,"height":null,"position":{"x":0.0,"y":0.0}})",
           R"({"width":1,"height":1})",
           R"({"width":1,"height":1,"position":[0,0]})",
           R"({"width":"1","height":1,"position":{"x":0.0,"y":0.0}})",
           R"({"width":1,"height":1,"position":{"x":0.0,"y":0.0},"color":1.5})",
           R"({"width":1,"height":1,"position":{"x":0.0,"y":0.0},"color":"red"})",
           R"({"width":1,"height":1,"position":{"x":0.0,"y":0.0},"name":5})",
           R"({"width":1,"height":1,"position":{"x":0.0,"y":0.0},"isInitial":0})",
       }) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Area::fromJsonText(text), JsonTypeError);
  }
}

// Setting a colour makes the areas differ, and setting it back to none makes them equal again, so
// no trace of the earlier colour may remain.
TEST(AreaTest, EqualityCoversTheColour) {
  const Area a({.width = 1, .height = 2, .position = QPointF(0, 0)});
  EXPECT_EQ(a, Area({.width = 1, .height = 2, .position = QPointF(0, 0)}));
  EXPECT_EQ(a.hash(), Area({.width = 1, .height = 2, .position = QPointF(0, 0)}).hash());
  EXPECT_NE(a, a.withColor(SRGBColor(0xFF000000)));
  EXPECT_EQ(a.withColor(SRGBColor(0xFF000000)).withColor(std::nullopt), a);
}

// One name with the values expected from it: groups are the parts before the last slash, group is
// the same joined by slashes, and shortName is what follows.
struct NameCase {
  const char* name;
  QStringList groups;
  const char* group;
  const char* shortName;
};

// Empty parts are kept. "A//C" has the groups "A" and "", which join to "A/", and "A/" has an
// empty short name. For "/C" the group text is empty although there is one group.
TEST(AreaTest, NamesSplitIntoGroupsAndAShortName) {
  const std::vector<NameCase> cases = {
      {"A/B/C", {"A", "B"}, "A/B", "C"},
      {"C", {}, "", "C"},
      {"", {}, "", ""},
      {"A/", {"A"}, "A", ""},
      {"/C", {""}, "", "C"},
      {"A//C", {"A", ""}, "A/", "C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Area area({.name = c.name, .width = 1, .height = 1, .position = QPointF()});
    // The short name is always a part of its own, so even an empty name has one part.
    EXPECT_EQ(area.parts().size(), c.groups.size() + 1);
    EXPECT_EQ(area.groups(), c.groups);
    EXPECT_EQ(area.group(), c.group);
    EXPECT_EQ(area.shortName(), c.shortName);
  }
}

// EXPECT_EQ compares doubles exactly, with no tolerance. The last digits, as in 816.0000000000001,
// depend on how the sizes are calculated, so reordering that arithmetic can fail this test.
TEST(AreaTest, PresetsGiveTheirExactSizesAndRatios) {
  EXPECT_EQ(width(AreaSizePreset::a4), 793.7007874015749);
  EXPECT_EQ(height(AreaSizePreset::a4), 1122.5196850393702);
  // The long side of A4 is the short side of A3, and both must come out as the very same double.
  EXPECT_EQ(height(AreaSizePreset::a4), width(AreaSizePreset::a3));
  EXPECT_EQ(height(AreaSizePreset::a3), 1587.4015748031497);
  EXPECT_EQ(width(AreaSizePreset::letter), 816.0000000000001);
  EXPECT_EQ(height(AreaSizePreset::legal), 1344.0000000000002);
  EXPECT_EQ(width(AreaSizePreset::ledger), 1632.0000000000002);
  EXPECT_EQ(width(AreaSizePreset::photo5x7), 480.00000000000006);
  EXPECT_EQ(height(AreaSizePreset::photo8x10), 960.0000000000001);
  EXPECT_EQ(width(AreaSizePreset::screen4k), 3840);
  EXPECT_EQ(height(AreaSizePreset::screenHd), 720);
  EXPECT_EQ(ratio(AspectRatioPreset::square), 1);
  EXPECT_EQ(ratio(AspectRatioPreset::portrait), 0.7071067811865475);
  EXPECT_EQ(ratio(AspectRatioPreset::landscape), 1.4142135623730951);
  // The text form includes the name of the enumeration, not just the value.
  EXPECT_EQ(toString(AreaSizePreset::a4), "AreaSizePreset.a4");
  EXPECT_EQ(toString(AspectRatioPreset::square), "AspectRatioPreset.square");
}

// Only the position is required. An absent name or scale reads as no value and is written as an
// explicit null, so the output has all three members either way.
TEST(WaypointTest, NameAndScaleMayBeAbsent) {
  const Waypoint origin = Waypoint::fromJsonText(R"({"position":{"x":5.0,"y":6.0}})");
  EXPECT_FALSE(origin.name());
  EXPECT_FALSE(origin.scale());
  EXPECT_EQ(origin.toJsonText(), R"({"name":null,"position":{"x":5.0,"y":6.0},"scale":null})");
  const std::string named = R"({"name":"Intro","position":{"x":-1.0,"y":2.5},"scale":2.0})";
  EXPECT_EQ(Waypoint::fromJsonText(named).toJsonText(), named);
  // A whole number is accepted as a scale and read as a double.
  EXPECT_EQ(Waypoint::fromJsonText(R"({"name":"a","position":{"x":0.0,"y":0.0},"scale":3})").scale(), 3.0);
  EXPECT_TRUE(Waypoint::fromJsonText(named).toString().startsWith("Waypoint(name: Intro, position: "));
  // A missing and a null position fail alike, while the optional members still have to be of the
  // right type when present.
  for (const char* text : {R"({})", R"({"position":null})", R"({"position":{"x":0.0,"y":0.0},"scale":"2"})",
                           R"({"position":{"x":0.0,"y":0.0},"name":1})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Waypoint::fromJsonText(text), JsonTypeError);
  }
}

}  // namespace
}  // namespace quillet
