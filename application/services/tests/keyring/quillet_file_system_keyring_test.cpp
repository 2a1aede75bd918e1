// The stores of an encrypted WebDAV connection (rclone on loopback, the
// password in the real Secret Service): new content is written with the
// connection's password, checked with 7z.

#include <application/models/document_defaults.h>
#include <application/api/credentials/connection_encryption.h>
#include <application/services/tests/storage_fixture.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>
#include <application/services/typed_file_systems.h>
#include <tov_file_system/tests/dav_server.h>

#include <QProcess>

namespace quillet {
namespace {

using test_support::await;

// Checks how a WebDAV connection marked as encrypted stores its content. The connection password
// sits in the fixture's in-memory storage, while the encryption password goes to a separate
// storage that outlives the test. SetUp leaves the second one unset, so the test first meets a
// refused write, then stores the password and writes again. Results are judged on the files in the
// local cache folder, by running 7z on them as an independent reader.
bool sevenZipAccepts(const QString& file, const QString& password) {
  QProcess tool;
  tool.start("7z", {"t", "-p" + password, file});
  tool.waitForFinished(30000);
  return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

class EncryptedConnectionStores : public test_support::StorageTest {
 protected:
  // Only the connection password "p" is written here; the test's first half needs the encryption
  // password to be absent.
  void SetUp() override {
    test_support::ensureApplication();
    server = std::make_unique<test_support::DavServer>(test_support::DavServerKind::rclone);
    ASSERT_TRUE(server->ok()) << server->error().toStdString();
    dav = DavRemoteStorage({.name = "Sealed",
                            .paths = Map<QString>({{"documents", "Documents"}, {"packs", "Packs"}}),
                            .extra = JsonObject{{kConnectionEncryptionEnabledKey, JsonValue(true)}},
                            .username = "u",
                            .url = server->url()});
    await(passwords->write(*dav, "p"));
    setConnections({*dav});
  }
  // The encryption password lies outside the temporary folder, so it has to be removed by hand or
  // it would stay behind after the run.
  void TearDown() override { await(connectionEncryptionPasswordStorage().remove(*dav)); }

  // The kind starts with a slash and may carry a file path, as in "/Documents/plan.qlet".
  QString cache(const QString& kind) const { return data + "/Remotes/" + ExternalStorage(*dav).directoryName() + kind; }

  std::unique_ptr<test_support::DavServer> server;
  std::optional<DavRemoteStorage> dav;
};

TEST_F(EncryptedConnectionStores, NewContentNeedsAndGetsTheConnectionPassword) {
  auto packs = fs->buildPackSystem(*dav);
  await(packs->initialize());
  try {
    await(packs->createFile("p.qlet", DocumentDefaults::createPack()));
    ADD_FAILURE() << "a pack stored without the connection's password";
  } catch (const ConnectionEncryptionError& error) {
    EXPECT_STREQ(error.what(), "Missing connection encryption password");
  }

  // The pack store built above is used again after this, so it must find a password that did not
  // exist when it was built.
  await(connectionEncryptionPasswordStorage().write(*dav, "sealed pw"));
  auto documents = fs->buildDocumentSystem(*dav);
  await(documents->initialize());
  const NoteFile plain(DocumentDefaults::createDocument("Plan").exportAsBytes());
  await(documents->createFile("/plan.qlet", plain));
  const QString stored = cache("/Documents/plan.qlet");
  EXPECT_TRUE(NoteFile(test_support::readBytes(stored)).isEncrypted());
  EXPECT_TRUE(sevenZipAccepts(stored, "sealed pw"));
  // 7z ignores the password of an unencrypted archive, so only this refusal shows that the
  // password matters.
  EXPECT_FALSE(sevenZipAccepts(stored, "other pw"));

  // A pack written now reads back through the store with the same password.
  const QString key = await(packs->createFile("p.qlet", DocumentDefaults::createPack()));
  EXPECT_TRUE(sevenZipAccepts(cache("/Packs") + key, "sealed pw"));
  auto read = await(packs->getFile(key));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->getMetadata()->type(), NoteFileType::pack);
}

}  // namespace
}  // namespace quillet
