// Pack items: an item with its pack and location, compared by identity.

#include <quillet_api/models/pack/pack_item.h>
#include <quillet_api/models/pack/quillet_component_item.h>
#include <quillet_api/models/tool/tool.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(PackRecordsTest, PackItemsAreTheirLocationWithIdentity) {
  const QuilletComponentItem named("Stamp", QuilletComponent());
  const NoteData pack;
  const PackItem<QuilletComponent> item = toPack(named, pack, "Mine.qlet");
  EXPECT_EQ(item.namespace_(), "Mine.qlet");
  EXPECT_EQ(item.key(), "Stamp");
  EXPECT_EQ(item.pack().archive(), pack.archive());
  EXPECT_EQ(item.toJsonText(), R"({"namespace":"Mine.qlet","key":"Stamp"})");
  EXPECT_EQ(item.toNamed(), named);

  const PackItem<QuilletComponent> again = toPack(named, pack, "Mine.qlet");
  const PackItem<QuilletComponent> copy = item;
  EXPECT_NE(again, item);
  EXPECT_EQ(copy, item);
  EXPECT_EQ(again.location(), item.location());
}

// The string form names the item type, also for a union such as a tool.
TEST(PackRecordsTest, NamedItemsNameTheirItemType) {
  EXPECT_EQ(QuilletComponentItem("Stamp", QuilletComponent()).toString().toStdString(),
            "NamedItem<QuilletComponent>(name: Stamp, item: QuilletComponent(thumbnail: null, elements: []))");
  const Tool undo = Tool::fromJsonText(R"({"name":"","displayIcon":"","id":"t4","type":"undo"})");
  EXPECT_TRUE(NamedItem<Tool>("Back", undo).toString().startsWith("NamedItem<Tool>(name: Back, item: Tool.undo("));
}

}  // namespace
}  // namespace quillet
