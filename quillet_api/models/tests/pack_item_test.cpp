// Pack items: an item with its pack and location, compared by identity.

#include <quillet_api/models/pack/pack_item.h>
#include <quillet_api/models/pack/quillet_component_item.h>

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

}  // namespace
}  // namespace quillet
