// Pages and layers: their JSON form and the lookups and mappings on a page.

#include <quillet_api/models/page/document_page.h>
#include <quillet_api/models/tests/same_page.h>
#include <record_kit/core/errors.h>
#include <record_kit/core/unique_id.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// The size is fixed at 10 by 10 because the tests here tell images apart only by id and source.
PadElement image(const QString& source, const QString& id) {
  return ImageElement({.id = id, .source = source, .width = 10, .height = 10});
}

// Passing std::nullopt as the id makes a layer without one, which is not the same as a layer whose
// id is empty.
DocumentLayer layer(std::optional<QString> id, QString name, List<PadElement> content = {}) {
  return DocumentLayer({.id = std::move(id), .name = std::move(name), .content = std::move(content)});
}

TEST(PageTest, EmptyObjectsReadAsDefaultsAndWriteEveryKey) {
  const DocumentPage page = DocumentPage::fromJsonText("{}");
  EXPECT_EQ(page, DocumentPage());
  EXPECT_EQ(page.toJsonText(),
            R"({"animations":[],"layers":[],"backgrounds":[],"waypoints":[],"areas":[],"extra":{}})");

  // A null name reads as the empty string and is written back as "", while a missing id stays
  // absent and is written as null.
  const DocumentLayer plain = DocumentLayer::fromJsonText(R"({"name":null})");
  EXPECT_EQ(plain.id(), std::nullopt);
  EXPECT_EQ(plain.name(), "");
  EXPECT_EQ(plain.toJsonText(), R"({"id":null,"name":"","content":[]})");
  EXPECT_EQ(plain.toString(), "DocumentLayer(id: null, name: , content: [])");
}

TEST(PageTest, EveryMemberRoundTrips) {
  const std::string text =
      R"({"animations":[{"name":"A","keys":{"0":{"cameraPosition":null,"cameraZoom":1.0,"cameraRotation":null,)"
      R"("breakpoint":true,"viewWidth":null,"viewHeight":null}},"duration":250,"fps":24}],)"
      R"("layers":[{"id":"l1","name":"Ink","content":[{"rotation":0.0,"shear":0.0,"collection":"","id":"e1",)"
      R"("zoom":null,"combineId":null,"points":[],"property":{"strokeWidth":5.0,"thinning":0.4,)"
      R"("paint":{"color":4278190080,"blur":0.0,"type":"solid"},"fillPaint":{"color":0,"blur":0.0,"type":"solid"},)"
      R"("smoothing":0.5,"streamline":0.3,"type":"pen"},"extra":{},"type":"pen"}]}],)"
      R"("backgrounds":[{"source":"QLET/images/x.png","width":10.0,"height":20.0,"scaleX":1.0,"scaleY":1.0,)"
      R"("extra":{},"type":"image"}],)"
      R"("waypoints":[{"name":null,"position":{"x":5.0,"y":6.0},"scale":null}],)"
      R"("areas":[{"name":"A/B","width":1.0,"height":2.0,"position":{"x":0.0,"y":0.0},"isInitial":true,"color":null}],)"
      R"("extra":{"xopp:title":"t"}})";
  const DocumentPage page = DocumentPage::fromJsonText(text);
  EXPECT_EQ(page.toJsonText(), text);
  EXPECT_TRUE(test_support::samePage(DocumentPage::fromJsonText(page.toJsonText()), page));
  EXPECT_TRUE(page.toString().startsWith("DocumentPage(animations: [AnimationTrack(name: A"));
}

// Each text has one value of the wrong shape, and that fails the whole page instead of dropping
// the item. The empty waypoint fails although the round trip above accepts a null name and a null
// scale.
TEST(PageTest, BadPagesFailWhole) {
  for (const char* text : {R"({"layers":{}})", R"({"layers":[1]})", R"({"extra":[]})", R"({"areas":"x"})",
                           R"({"layers":[{"id":5}]})", R"({"layers":[{"name":[]}]})", R"({"waypoints":[{}]})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(DocumentPage::fromJsonText(text), JsonTypeError);
  }
  // An unknown type tag raises the union error instead of the type error. Tags are case-sensitive:
  // "Image" is refused where "image" reads.
  EXPECT_THROW(DocumentPage::fromJsonText(R"({"layers":[{"content":[{"type":"nope"}]}]})"), JsonUnionError);
  EXPECT_THROW(DocumentPage::fromJsonText(R"({"backgrounds":[{"type":"Image"}]})"), JsonUnionError);
}

TEST(PageTest, ContentFollowsTheLayers) {
  // The content is the layers' lists joined in layer order, so e1 and e2 from the first layer come
  // before e3 from the second.
  const DocumentPage page(
      {.layers = {layer("a", "A", {image("1", "e1"), image("2", "e2")}), layer("b", "B", {image("3", "e3")})}});
  QStringList ids;
  for (const auto& element : page.content()) ids.push_back(*element.id());
  EXPECT_EQ(ids, (QStringList{"e1", "e2", "e3"}));
}

TEST(PageTest, LayerLookupsAndMappings) {
  const DocumentPage none;
  // Looking up a missing layer returns a fresh one with the requested id and an empty name. The
  // page itself is unchanged, as its layer list is still empty.
  EXPECT_EQ(none.getLayer("x"), layer("x", ""));
  EXPECT_TRUE(none.layers().empty());

  // Two layers share the id "a" and two have none, so the checks can tell a first match from a
  // match on all.
  const DocumentPage page({.layers = {layer("a", "first"), layer(std::nullopt, "unnamed"), layer("a", "second"),
                                      layer(std::nullopt, "other")}});
  // An absent id is matched like any other value: the result is the first layer without an id,
  // "unnamed", not "other".
  EXPECT_EQ(page.getLayer(std::nullopt).name(), "unnamed");
  EXPECT_EQ(page.getLayer("a").name(), "first");

  const auto rename = [](const DocumentLayer& l) { return l.withName(l.name() + "!"); };
  // Unlike the lookup, the mapping changes every layer with the id, so both "first" and "second"
  // gain the mark.
  const DocumentPage both = page.mapLayer("a", rename);
  EXPECT_EQ(both.layers()[0].name(), "first!");
  EXPECT_EQ(both.layers()[1].name(), "unnamed");
  EXPECT_EQ(both.layers()[2].name(), "second!");

  // With no match, the mapping runs on a new layer with that id and an empty name, and the result
  // is appended: "" becomes "!" in a fifth layer.
  const DocumentPage appended = page.mapLayer("new", rename);
  ASSERT_EQ(appended.layers().size(), 5u);
  EXPECT_EQ(appended.layers().back(), layer("new", "!"));

  // Mapping all layers reaches those without an id too. The areas are untouched, so the new page
  // shares their list with the old one.
  const DocumentPage all = page.mapLayers(rename);
  EXPECT_EQ(all.layers()[3].name(), "other!");
  EXPECT_TRUE(all.areas().sharesWith(page.areas()));
}

TEST(PageTest, NamedLookups) {
  // Both areas are named "A" but differ in size, so comparing whole values shows which of them a
  // lookup returned.
  const Area a1({.name = "A", .width = 1, .height = 1, .position = QPointF(0, 0)});
  const Area a2({.name = "A", .width = 2, .height = 2, .position = QPointF(0, 0)});
  const Area b({.name = "B", .width = 3, .height = 3, .position = QPointF(0, 0)});
  const DocumentPage page({
      .animations = {AnimationTrack({.name = "t", .fps = 1}), AnimationTrack({.name = "t", .fps = 2})},
      .waypoints = {Waypoint({.name = "w", .position = QPointF(1, 1)})},
      .areas = {a1, b, a2},
  });
  EXPECT_EQ(page.getAreaByName("A"), a1);
  EXPECT_EQ(page.getAreaByName("C"), std::nullopt);
  // The second "A" comes after "B" and is not listed again.
  EXPECT_EQ(page.getAreaNames(), (QStringList{"A", "B"}));
  EXPECT_EQ(page.getAnimation("t")->fps(), 1);
  EXPECT_EQ(page.getWaypointByName("w")->position(), QPointF(1, 1));
  // No name is not a wildcard: the only waypoint here is named "w", so nothing matches.
  EXPECT_EQ(page.getWaypointByName(std::nullopt), std::nullopt);
  // Every waypoint has a name: the default origin.
  EXPECT_EQ(page.getOriginWaypoint(), Waypoint({.position = QPointF(0, 0), .scale = 1.0}));
  // A waypoint without a name is the origin, so once this one is appended it replaces the default
  // at (0, 0).
  const Waypoint origin({.position = QPointF(7, 8)});
  EXPECT_EQ(page.withWaypoints(page.waypoints().appended(origin)).getOriginWaypoint(), origin);
}

TEST(PageTest, SourcesAreListedOnceAtTheirFirstPlace) {
  // "pic" is used by two elements and a background but is listed once, ahead of "other". The
  // texture background adds no source.
  const DocumentPage page({
      .layers = {layer("a", "", {image("pic", "e1"), image("other", "e2"), image("pic", "e3")})},
      .backgrounds = {ImageBackground({.source = "pic", .width = 1, .height = 1}),
                      TextureBackground({.texture = PatternTexture()})},
  });
  EXPECT_EQ(page.sources(), (List<QString>{"pic", "other"}));
}

}  // namespace
}  // namespace quillet
