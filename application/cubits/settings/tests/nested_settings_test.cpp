/*
 * Checks the JSON text form of three small records: collaboration settings, document state
 * persistence settings and favourite locations. The tests read and write text directly, with no
 * cubit or store involved. Optional members that are missing or null fall back to their defaults,
 * while a wrong type or a missing path throws JsonReadError. The writers put out default values
 * too, so written text reads back as an equal record.
 */
#include <application/cubits/settings/collaboration_settings.h>
#include <application/cubits/settings/document_state_persistence_settings.h>
#include <application/cubits/settings/favorite_location.h>

#include <record_kit/core/errors.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(NestedSettingsTest, EmptyAndNullMembersGiveTheDefaults) {
  EXPECT_EQ(CollaborationSettings::fromJsonText("{}"), CollaborationSettings());
  // The two members have opposite defaults, false and true, so null is seen to mean the default
  // and not simply false.
  EXPECT_FALSE(CollaborationSettings::fromJsonText(R"({"syncToolbar": null})").syncToolbar());
  EXPECT_TRUE(CollaborationSettings::fromJsonText(R"({"showCursor": null})").showCursor());
  const auto persistence = DocumentStatePersistenceSettings::fromJsonText("{}");
  EXPECT_EQ(persistence, DocumentStatePersistenceSettings());
  EXPECT_EQ(persistence.maxEntries(), 400);
  EXPECT_EQ(persistence.maxAgeDays(), 180);
  EXPECT_EQ(DocumentStatePersistenceSettings::fromJsonText(R"({"thumbnailFraming": null})").thumbnailFraming(),
            ThumbnailFraming::wholePage);
}

TEST(NestedSettingsTest, PersistenceReaderTruncatesAndReadsNames) {
  // The fraction is cut off, not rounded: 12.7 gives 12. The reader sets no lower limit either, so
  // -5 comes through unchanged.
  EXPECT_EQ(DocumentStatePersistenceSettings::fromJsonText(R"({"maxEntries": 12.7})").maxEntries(), 12);
  EXPECT_EQ(DocumentStatePersistenceSettings::fromJsonText(R"({"maxEntries": -5})").maxEntries(), -5);
  EXPECT_EQ(DocumentStatePersistenceSettings::fromJsonText(R"({"thumbnailFraming": "viewport"})").thumbnailFraming(),
            ThumbnailFraming::viewport);
  // Unlike null, an unknown name does not fall back to a default. The same goes for the number 1
  // given for a bool and for a bool given where an object belongs.
  EXPECT_THROW(DocumentStatePersistenceSettings::fromJsonText(R"({"thumbnailFraming": "fit"})"), JsonReadError);
  EXPECT_THROW(DocumentStatePersistenceSettings::fromJsonText(R"({"enabled": 1})"), JsonReadError);
  EXPECT_THROW(DocumentStatePersistenceSettings::fromJsonText(R"({"defaultLocks": true})"), JsonReadError);
  const auto locks = DocumentStatePersistenceSettings::fromJsonText(R"({"defaultLocks": {"lockZoom": true}})");
  EXPECT_EQ(locks.defaultLocks(), PersistentLockState({.lockZoom = true}));
}

TEST(NestedSettingsTest, WritersWriteEveryMemberInOrder) {
  // The whole text is compared, so reordering members or adding a space fails here, as does a new
  // member or a changed default.
  EXPECT_EQ(
      CollaborationSettings().toJsonText(),
      R"({"syncToolbar":false,"syncCurrentPage":false,"syncCurrentArea":false,"showCursor":true,"showTemporary":true})");
  EXPECT_EQ(
      DocumentStatePersistenceSettings().toJsonText(),
      R"({"enabled":true,"page":true,"camera":true,"locks":true,"tool":true,"navigator":true,"layers":true,)"
      R"("areas":true,"autoThumbnail":true,"thumbnailFraming":"wholePage","defaultLocks":{"lockCollection":false,)"
      R"("lockLayer":false,"lockZoom":false,"lockHorizontal":false,"lockVertical":false,"lockRotation":false},)"
      R"("maxEntries":400,"maxAgeDays":180})");
  const DocumentStatePersistenceSettings changed(
      {.camera = false, .thumbnailFraming = ThumbnailFraming::viewport, .maxEntries = 20});
  EXPECT_EQ(DocumentStatePersistenceSettings::fromJsonText(changed.toJsonText()), changed);
}

TEST(NestedSettingsTest, FavouritesNeedAPathAndTellNoRemoteFromTheLocalOne) {
  const auto builtIn = FavoriteLocation::fromJsonText(R"({"path": "Plain"})");
  EXPECT_EQ(builtIn.remote(), std::nullopt);
  EXPECT_THROW(FavoriteLocation::fromJsonText(R"({"remote": ""})"), JsonReadError);
  // A missing remote and an empty one are different values. The writer therefore keeps the empty
  // one in the text; if it were dropped, it would read back as std::nullopt.
  EXPECT_NE(builtIn, FavoriteLocation({.remote = QString(), .path = QStringLiteral("Plain")}));
  EXPECT_EQ(FavoriteLocation({.remote = QString(), .path = QStringLiteral("a")}).toJsonText(),
            R"({"remote":"","path":"a"})");
}

}  // namespace
}  // namespace quillet
