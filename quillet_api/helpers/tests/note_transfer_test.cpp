// Stored files and their caches, the base64 transfer form, stored packs and
// packs arriving in events, all through the loader.

#include <quillet_api/converter/tests/fixture_documents.h>
#include <quillet_api/helpers/note_transfer.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>
#include <quillet_api/protocol/document_event.h>

#include <record_kit/core/errors.h>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::fixtureBytes;

QByteArray encrypted() { return test_support::fixtureData("v10").changePassword("pw").exportAsBytes(); }

TEST(NoteFileTest, LoadsAreCachedPerPassword) {
  const NoteFile file(fixtureBytes("v10"));
  EXPECT_FALSE(file.isEncrypted());
  const auto first = file.load();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->getMetadata()->fileVersion(), 13);
  // The same password (none) is answered from the cache: the same document, not a new migration.
  EXPECT_EQ(file.load()->getAsset("QLET/pages/0.main.json"), first->getAsset("QLET/pages/0.main.json"));
  EXPECT_EQ(NoteFile(file).load()->state(), first->state());  // copies share the cache

  // A display after the load is the loaded document, stamp included.
  const auto display = file.display();
  ASSERT_TRUE(display);
  EXPECT_EQ(display->archive(), first->archive());
  EXPECT_EQ(display->state(), first->state());
  EXPECT_EQ(display->getMetadata()->fileVersion(), 13);
}

TEST(NoteFileTest, AWrongPasswordIsItsOwnFailureAndIsNotCached) {
  const NoteFile file(encrypted());
  EXPECT_TRUE(file.isEncrypted());
  for (const std::optional<QString>& password : {std::optional<QString>(), std::optional<QString>("wrong")}) {
    const NoteLoadResult result = file.loadResult(password);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.failure, NoteLoadResult::Failure::wrongPassword);
    EXPECT_EQ(file.load(password), std::nullopt);
    EXPECT_EQ(file.display(password), nullptr);
  }
  EXPECT_EQ(file.display(QString("pw"))->name(), "Ten");
  const auto right = file.loadResult(QString("pw"));
  ASSERT_TRUE(right);
  EXPECT_EQ(right.failure, NoteLoadResult::Failure::none);
  // The right password is cached; a wrong one still fails afterwards.
  EXPECT_EQ(file.loadResult(QString("wrong")).failure, NoteLoadResult::Failure::wrongPassword);
  EXPECT_TRUE(file.load(QString("pw")));

  const NoteLoadResult broken = NoteFile("no document").loadResult();
  EXPECT_EQ(broken.failure, NoteLoadResult::Failure::unreadable);
  EXPECT_FALSE(broken.message.isEmpty());
}

TEST(NoteFileTest, ADisplayShowsTheStoredMetadataUnmigrated) {
  const NoteFile file(fixtureBytes("v8"));
  const auto display = file.display();
  ASSERT_TRUE(display);
  EXPECT_TRUE(display->state().isEmpty());
  EXPECT_EQ(display->getMetadata()->fileVersion(), 8);
  EXPECT_EQ(file.display(), display);  // cached
  // The display cache answers before the load cache.
  ASSERT_TRUE(file.load());
  EXPECT_EQ(file.display(), display);
  EXPECT_EQ(NoteFile(QByteArray("\x01")).display(), nullptr);
}

TEST(NoteFileTest, ConcurrentLoadsOfOneFileAgree) {
  // Version 10 gets new layer ids on every migration: all callers see the same ones.
  const NoteFile file(fixtureBytes("v10"));
  std::vector<std::optional<NoteData>> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) threads.emplace_back([&file, &result] { result = file.load(); });
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) {
    ASSERT_TRUE(result);
    EXPECT_EQ(result->getAsset("QLET/pages/0.main.json"), results[0]->getAsset("QLET/pages/0.main.json"));
  }
}

TEST(NoteTransferTest, TheBase64FormRoundTrips) {
  // A stored document without changes, whose bytes do not depend on the
  // time they are written at.
  const NoteData document = NoteData::fromArchiveBytes(test_support::fixtureData("v12").exportAsBytes());
  const QString text = toJson(document);
  EXPECT_EQ(QByteArray::fromBase64(text.toLatin1()), document.exportAsBytes());
  const NoteData back = noteDataFromJson(text);
  EXPECT_EQ(back.getAssets(""), document.getAssets(""));
  EXPECT_EQ(back.getMetadata()->fileVersion(), 13);  // migrated on the way in
  EXPECT_THROW(noteDataFromJson("not base64!"), JsonFormatError);
  EXPECT_THROW(noteDataFromJson(QStringLiteral("\u00e9\u00e9\u00e9\u00e9")), JsonFormatError);
}

TEST(NoteTransferTest, StoredPacksOpenMigrated) {
  const NoteData document = NoteData()
                                .setAsset("QLET/packs/basic.qlet", fixtureBytes("packs/basic"))
                                .setAsset("QLET/packs/broken.qlet", "Pno zip");
  const auto pack = getBundledPack(document, "basic");
  ASSERT_TRUE(pack);
  EXPECT_EQ(pack->getMetadata()->fileVersion(), 13);
  EXPECT_EQ(test_support::at(test_support::entryObject(*pack, "QLET/components/Star.json"),
                             {"elements", 0, "property", "paint"}),
            test_support::solid(0xFFF44336));
  EXPECT_EQ(getBundledPack(document, "broken"), std::nullopt);
  EXPECT_EQ(getBundledPack(document, "absent"), std::nullopt);
}

TEST(NoteTransferTest, APackInAnEventArrivesMigrated) {
  const std::string text =
      R"({"type":"packAdded","pack":")" + fixtureBytes("packs/basic").toBase64().toStdString() + R"("})";
  const DocumentEvent event = DocumentEvent::fromJsonText(text);
  const NoteData& pack = event.as<PackAdded>()->pack().document();
  EXPECT_EQ(pack.getMetadata()->fileVersion(), 13);
  EXPECT_EQ(test_support::at(test_support::entryObject(pack, "QLET/components/Star.json"),
                             {"elements", 0, "property", "paint"}),
            test_support::solid(0xFFF44336));
}

}  // namespace
}  // namespace quillet
