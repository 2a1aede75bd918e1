// The container: the overlay over an unchanged archive, listing, merging,
// metadata, info and thumbnail, and what a change shares with its source.

#include <quillet_api/archive/archive_error.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/archive/zip_detection.h>
#include <record_kit/core/errors.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// A stored document: a folder entry, metadata, two pages and a thumbnail.
NoteData stored() {
  // The bytes are built once and shared by later calls. Exporting and reopening puts the entries
  // in the archive, so a test starts with an empty overlay and any change it makes is the
  // overlay's own.
  static const QByteArray bytes = [] {
    return NoteData()
        .setAsset("META-INF/quillet.json", R"({"type":"document","name":"Old","updatedAt":5})")
        .setAsset("QLET/pages/0.a.json", "{}")
        .setAsset("QLET/pages/1.b.json", "{}")
        .setAsset("QLET/thumbnail.png", "png")
        .exportAsBytes();
  }();
  return NoteData::fromArchiveBytes(bytes);
}

QStringList entryNames(const ZipArchive& archive) {
  QStringList names;
  // Keeps the archive's own entry order, which the export test relies on.
  for (const auto& entry : archive.entries()) names.push_back(entry.name);
  return names;
}

TEST(NoteDataTest, TheOverlayComesFirst) {
  const NoteData doc = stored();
  // Nothing has been changed yet, so this value comes from the archive.
  EXPECT_EQ(doc.getAsset("QLET/pages/0.a.json"), "{}");
  EXPECT_EQ(doc.getAsset("missing"), std::nullopt);

  const NoteData changed = doc.setAsset("QLET/pages/0.a.json", "new");
  EXPECT_EQ(changed.getAsset("QLET/pages/0.a.json"), "new");
  EXPECT_EQ(doc.getAsset("QLET/pages/0.a.json"), "{}");  // the older value is untouched
  EXPECT_EQ(changed.archive(), doc.archive());           // and the archive is shared

  // Removal has to hide the archive's entry as well as drop the overlay's value; otherwise the old
  // "{}" would show through again. A name that was never there is ignored.
  const NoteData removed = changed.removeAssets({"QLET/pages/0.a.json", "never/there"});
  EXPECT_EQ(removed.getAsset("QLET/pages/0.a.json"), std::nullopt);
  // Setting a removed name brings it back with the new bytes.
  EXPECT_EQ(removed.setAsset("QLET/pages/0.a.json", "back").getAsset("QLET/pages/0.a.json"), "back");
  // Names that climb out with ".." or start at the root are refused when set, before they can
  // reach an export.
  EXPECT_THROW(doc.setAsset("QLET/../evil", "x"), InvalidEntryNameError);
  EXPECT_THROW(doc.setAsset("/abs", "x"), InvalidEntryNameError);
}

TEST(NoteDataTest, ListingCutsThePrefix) {
  const NoteData doc = NoteData::fromArchiveBytes(
      NoteData().setAsset("QLET/pages/0.a.json", "{}").setAsset("QLET/pagesX/y.json", "{}").exportAsBytes());
  // Archive entries first, then the overlay's.
  const NoteData doc2 = NoteData(doc.archive()).setAsset("QLET/pages/2.c.json", "{}");
  // Passing true cuts the extension as well: "0.a.json" becomes "0.a", losing only the last part.
  EXPECT_EQ(doc2.getAssets("QLET/pages/", true), (QStringList{"0.a", "2.c"}));
  EXPECT_EQ(doc2.getAssets("QLET/pages/"), (QStringList{"0.a.json", "2.c.json"}));
  // Without the slash the separator is cut as well, and the sibling folder matches.
  EXPECT_EQ(doc2.getAssets("QLET/pages"), (QStringList{"0.a.json", "X/y.json", "2.c.json"}));
  // A name in both the archive and the overlay is listed once, in the archive's place.
  EXPECT_EQ(doc2.setAsset("QLET/pages/0.a.json", "x").getAssets("QLET/pages/"), (QStringList{"0.a.json", "2.c.json"}));
  // A removed archive entry leaves the listing too.
  EXPECT_EQ(doc2.removeAsset("QLET/pages/0.a.json").getAssets("QLET/pages/"), QStringList{"2.c.json"});
  // A name without an extension stays whole.
  EXPECT_EQ(NoteData().setAsset("f/noext", "").getAssets("f/", true), QStringList{"noext"});
}

TEST(NoteDataTest, ExportWritesEachEntryOnce) {
  // The three changes cover replacing an archive entry, adding a new one and removing one.
  const NoteData doc = stored()
                           .setAsset("QLET/pages/0.a.json", "changed")
                           .setAsset("QLET/info.json", "{}")
                           .removeAsset("QLET/thumbnail.png");
  const auto merged = doc.exportArchive();
  // The overlay's entries in its order (a replaced one among them), then the kept ones in theirs.
  EXPECT_EQ(entryNames(*merged).join(", ").toStdString(),
            "QLET/pages/0.a.json, QLET/info.json, META-INF/quillet.json, QLET/pages/1.b.json");
  // Opening the merged archive shows that the changes now live in it: the removed thumbnail was
  // not written, and the overlay is empty.
  const NoteData reread(merged);
  EXPECT_EQ(reread.getAsset("QLET/pages/0.a.json"), "changed");
  EXPECT_EQ(reread.getAsset("QLET/thumbnail.png"), std::nullopt);
  EXPECT_TRUE(reread.state().isEmpty());
}

TEST(NoteDataTest, MetadataAndThumbnailAreReadOncePerValue) {
  const NoteData doc = stored();
  ASSERT_TRUE(doc.isValid());
  EXPECT_EQ(doc.name(), "Old");
  EXPECT_EQ(doc.getThumbnail(), "png");

  // setName touches nothing but the name.
  const NoteData renamed = doc.setName(QStringLiteral("New"));
  EXPECT_EQ(renamed.name(), "New");
  EXPECT_EQ(renamed.getMetadata()->updatedAt(), doc.getMetadata()->updatedAt());
  // A null name changes nothing, so the overlay stays equal.
  EXPECT_EQ(doc.setName(std::nullopt).state(), doc.state());

  const NoteData bare;
  EXPECT_FALSE(bare.isValid());
  // Without metadata there is no record to rename, and setName does not create one.
  EXPECT_EQ(bare.setName(QStringLiteral("x")).state(), bare.state());

  // Empty, not UTF-8, not an object, cut short, and of an unknown type: each leaves the document
  // invalid and without a name, but does not throw.
  for (const QByteArray& bad :
       {QByteArray(""), QByteArray("\xff\xfe"), QByteArray("[1]"), QByteArray("{"), QByteArray(R"({"type":"book"})")}) {
    const NoteData broken = doc.setAsset("META-INF/quillet.json", bad);
    EXPECT_FALSE(broken.isValid()) << bad.toStdString();
    EXPECT_EQ(broken.name(), std::nullopt);
  }
}

TEST(NoteDataTest, InfoReadsAsNoneWhenUnreadableButBadUtf8Raises) {
  const NoteData doc = stored();
  // A missing entry reads as none, the same result as an unreadable one below.
  EXPECT_EQ(doc.getInfo(), std::nullopt);
  const DocumentInfo info({.extra = {{"k", JsonValue(1)}}});
  const NoteData withInfo = doc.setInfo(info);
  EXPECT_EQ(withInfo.getInfo(), info);
  EXPECT_EQ(*withInfo.getAsset("QLET/info.json"), R"({"tools":[],"exportPresets":[],"extra":{"k":1}})");
  // One tool that cannot be read makes the whole info none; the others are not salvaged.
  EXPECT_EQ(doc.setAsset("QLET/info.json", R"({"tools":[{"type":"waypoint"}]})").getInfo(), std::nullopt);
  EXPECT_EQ(doc.setAsset("QLET/info.json", "not json").getInfo(), std::nullopt);
  // The byte c3 opens a two-byte UTF-8 sequence, but 28 is no continuation byte, so decoding fails
  // before any JSON is parsed.
  EXPECT_THROW(doc.setAsset("QLET/info.json", "\xc3\x28").getInfo(), JsonFormatError);
}

TEST(NoteDataTest, PasswordTravelsWithEveryChange) {
  const NoteData locked = stored().changePassword(QStringLiteral("pw"));
  // The name is set after the password, so the export is encrypted only if the change carried the
  // password along.
  const QByteArray bytes = locked.setName(QStringLiteral("x")).exportAsBytes();
  EXPECT_TRUE(isZipEncrypted(bytes));
  const NoteData reopened = NoteData::fromArchiveBytes(bytes, QStringLiteral("pw"));
  // The password given on opening is kept for later exports, without setting it again.
  EXPECT_TRUE(isZipEncrypted(reopened.setThumbnail("t").exportAsBytes()));
  // A null password turns encryption off.
  EXPECT_FALSE(isZipEncrypted(reopened.changePassword(std::nullopt).exportAsBytes()));
}

TEST(NoteDataTest, AParentIsCarriedByEveryChange) {
  const auto parent = std::make_shared<const NoteData>(stored());
  const NoteData child = NoteData(nullptr, {}, parent).setAsset("a", "b").removeAsset("a");
  // Comparing addresses shows that the child holds the very same parent, not a copy.
  EXPECT_EQ(child.parentDocument(), parent.get());
}

}  // namespace
}  // namespace quillet
