// Pack components and their named form, as the stamp tool holds them.

#include <quillet_api/models/pack/quillet_component_item.h>
#include <record_kit/core/errors.h>
#include <record_kit/json/json_in.h>

#include <gtest/gtest.h>

#include <string>

namespace quillet {
namespace {

// Checks that a pack component and its named form survive the trip from JSON text to model and
// back, and that malformed input fails with an error class that tells the cause. The named form
// nests the component under "item", so its round trip covers the component's elements as well.
// readItem parses a document and hands its root to fromJson, while the component itself is read
// straight from text.
QuilletComponentItem readItem(const std::string& text) {
  return QuilletComponentItem::fromJson(json::Document::parse(text).root());
}

TEST(QuilletComponentTest, EmptyObjectReadsAsAnEmptyComponent) {
  const QuilletComponent component = QuilletComponent::fromJsonText("{}");
  EXPECT_FALSE(component.thumbnail());
  EXPECT_TRUE(component.elements().empty());
  EXPECT_EQ(component.toJsonText(), R"({"thumbnail":null,"elements":[]})");
  EXPECT_EQ(component, QuilletComponent());
}

TEST(QuilletComponentTest, NamedComponentRoundTrips) {
  const std::string text =
      R"({"name":"Arrow","item":{"thumbnail":"AAEC","elements":[{"rotation":0.0,"shear":0.0,"collection":"",)"
      R"("id":"e","zoom":null,"combineId":null,"points":[],"property":{"strokeWidth":5.0,"thinning":0.4,)"
      R"("paint":{"color":4278190080,"blur":0.0,"type":"solid"},"fillPaint":{"color":0,"blur":0.0,"type":"solid"},)"
      R"("smoothing":0.5,"streamline":0.3,"type":"pen"},"extra":{},"type":"pen"}]}})";
  const QuilletComponentItem item = readItem(text);
  EXPECT_EQ(item.name(), "Arrow");
  // The byte count is given because the data starts with a zero byte, at which a plain C string
  // would end.
  EXPECT_EQ(item.item().thumbnail(), QByteArray("\x00\x01\x02", 3));
  EXPECT_EQ(item.toJsonText(), text);
  EXPECT_EQ(readItem(item.toJsonText()), item);
}

TEST(QuilletComponentTest, BadComponentsFail) {
  // A value of the wrong JSON kind, an undecodable string and an unknown element type fail with
  // three different classes.
  EXPECT_THROW(QuilletComponent::fromJsonText(R"({"thumbnail":5})"), JsonTypeError);
  EXPECT_THROW(QuilletComponent::fromJsonText(R"({"thumbnail":"no base64!"})"), JsonFormatError);
  EXPECT_THROW(QuilletComponent::fromJsonText(R"({"elements":{}})"), JsonTypeError);
  EXPECT_THROW(QuilletComponent::fromJsonText(R"({"elements":[1]})"), JsonTypeError);
  EXPECT_THROW(QuilletComponent::fromJsonText(R"({"elements":[{"type":"x"}]})"), JsonUnionError);
}

}  // namespace
}  // namespace quillet
