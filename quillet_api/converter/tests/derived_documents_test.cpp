// New documents and templates made from a document: merged, decrypted and
// given new metadata.

#include <quillet_api/converter/derived_documents.h>
#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/archive/zip_detection.h>

#include <QDateTime>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// An encrypted document as loaded, with an unsaved change in its overlay.
NoteData encryptedSource() {
  // Everything set here ends up in the encrypted bytes, so after the load it is read from the
  // archive and not from the overlay.
  const QByteArray bytes = NoteData()
                               .setMetadata(FileMetadata({.type = NoteFileType::document,
                                                          .name = "Old",
                                                          .description = "About",
                                                          .author = "Ann",
                                                          .directory = "Notes",
                                                          .fileName = "f",
                                                          .version = "2"}))
                               .setAsset("QLET/pages/0.a.json", R"({"layers":[]})")
                               .setAsset("QLET/info.json", R"({"tools":[]})")
                               .setThumbnail("png")
                               .changePassword("pw")
                               .exportAsBytes();
  // Page 0.a now lies in the archive and page 1.b only in the overlay, next to the password and
  // the stamped metadata. A derived document that missed either place would lose one of the two
  // pages.
  return noteDataMigrator(bytes, QString("pw")).setAsset("QLET/pages/1.b.json", "{}");
}

TEST(DerivedDocumentsTest, ANewDocumentIsPlainWithNewMetadata) {
  const NoteData source = encryptedSource();
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC);
  const NoteData document = createDocument(source, "New", at);

  // The password lives in the overlay state, and a state that carries one encrypts the next
  // export, so both the state and the written bytes are checked.
  EXPECT_FALSE(document.state().password());
  EXPECT_FALSE(isZipEncrypted(document.exportAsBytes()));
  for (const QString path : {"QLET/pages/0.a.json", "QLET/pages/1.b.json", "QLET/info.json", "QLET/thumbnail.png"})
    EXPECT_EQ(document.getAsset(path), source.getAsset(path)) << path.toStdString();
  // The whole record is compared, so what is missing here must have been dropped: author "Ann",
  // file name "f" and version "2" do not pass to the new document, while description and directory
  // do.
  EXPECT_EQ(*document.getMetadata(), FileMetadata({.fileVersion = 13,
                                                   .type = NoteFileType::document,
                                                   .createdAt = at,
                                                   .updatedAt = at,
                                                   .name = "New",
                                                   .description = "About",
                                                   .directory = "Notes"}));
  // It opens without a password.
  EXPECT_EQ(NoteData::fromArchiveBytes(document.exportAsBytes()).getAsset("QLET/pages/0.a.json"),
            source.getAsset("QLET/pages/0.a.json"));

  // Without a time argument the current time is used. The bound lies one millisecond back, and the
  // source has no metadata at all, yet the result must have some.
  const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
  EXPECT_GE(*createDocument(NoteData()).getMetadata()->createdAt(), before);
}

TEST(DerivedDocumentsTest, ATemplateNamesWhereItsDocumentsGo) {
  const NoteData source = encryptedSource();
  // No description is given, so the source's "About" is expected below. The new picture replaces
  // the source's "png".
  const NoteData made = createTemplate(source, "Diary", "yyyy-MM-dd", "Daily", std::nullopt, QByteArray("new png"));
  EXPECT_TRUE(made.state().isEmpty());  // merged again: nothing left in the overlay
  const auto metadata = made.getMetadata();
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->type(), NoteFileType::template_);
  EXPECT_EQ(metadata->fileVersion(), 13);
  EXPECT_EQ(metadata->name(), "Daily");
  EXPECT_EQ(metadata->description(), "About");
  EXPECT_EQ(metadata->directory(), "Diary");
  // The date pattern is stored as it was given, not turned into a date.
  EXPECT_EQ(metadata->fileName(), "yyyy-MM-dd");
  EXPECT_EQ(metadata->author(), "");
  // No time was passed, so the exact value is unknown, but both fields must hold the same one.
  EXPECT_EQ(metadata->createdAt(), metadata->updatedAt());
  EXPECT_EQ(made.getThumbnail(), "new png");
  EXPECT_EQ(made.getAsset("QLET/pages/1.b.json"), "{}");
  // A given description is used as it is, here with a source that has none to offer.
  EXPECT_EQ(createTemplate(NoteData(), "", "", "T", QString("Own")).getMetadata()->description(), "Own");
}

}  // namespace
}  // namespace quillet
