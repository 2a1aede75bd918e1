// Connection document encryption against the real Secret Service (entries
// checked from outside with secret-tool) and real archives (checked with 7z).

#include <application/api/credentials/connection_encryption.h>

#include <quillet_api/helpers/note_transfer.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>
#include <tov_file_system/models/password_storage.h>
#include <tov_file_system/tests/keyring/secret_lookup.h>
#include <tov_file_system/tests/test_support.h>

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::await;
using test_support::lookUpSecret;

// Whether 7z accepts the archive with that password.
bool sevenZipAccepts(const QByteArray& archive, const QString& password) {
  QTemporaryDir dir;
  QFile file(dir.filePath("doc.qlet"));
  // A partly written archive counts as not accepted, so 7z is not run on it.
  if (!file.open(QIODevice::WriteOnly) || file.write(archive) != archive.size()) return false;
  // Closing flushes the buffered bytes; 7z opens the file by its path and would otherwise see an
  // incomplete archive.
  file.close();
  QProcess tool;
  // The command "t" tests the archive without extracting it. The password has to follow "-p" with
  // no space between.
  tool.start("7z", {"t", "-p" + password, file.fileName()});
  tool.waitForFinished(30000);
  // The exit code means something only after a normal exit, so a crash of the tool is ruled out
  // first.
  return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

JsonObject marked() { return JsonObject{{kConnectionEncryptionEnabledKey, JsonValue(true)}}; }

// The name decides the identifier in these tests. Two calls with the same name but a different
// `encrypted` give connections that share a key and differ only in the mark.
DavRemoteStorage dav(const char* name, bool encrypted = true) {
  return DavRemoteStorage(
      {.name = name, .extra = encrypted ? marked() : JsonObject(), .username = "me", .url = "https://dav.example/"});
}

// The metadata is what makes this a valid document; a bare NoteData() serves elsewhere as the
// invalid counterpart.
NoteData document(NoteFileType type = NoteFileType::document, const char* name = "Plan") {
  return NoteData().setMetadata(FileMetadata({.type = type, .name = name}));
}

// Catches only ConnectionEncryptionError, so an exception of another type still fails the test.
// "no error" makes a missing throw visible in the comparison.
std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ConnectionEncryptionError& e) {
    return e.what();
  }
  return "no error";
}

TEST(ConnectionEncryptionStore, KeepsOnePasswordPerIdentifierInMemoryAndKeyring) {
  test_support::ensureApplication();
  ConnectionEncryptionPasswordStorage store;
  const DavRemoteStorage work = dav("Work");
  // Same server and user, another name: another identifier and key.
  const DavRemoteStorage home = dav("Home");

  // Base64 turns "Wor" into "V29y" and the remaining "k" into "aw==". The key is spelled out
  // because entries already stored could not be found again if its form changed.
  EXPECT_EQ(ConnectionEncryptionPasswordStorage::keyOf(work), "connection-encryption V29yaw==");
  await(store.write(work, "work secret"));
  await(store.write(home, "home secret"));
  EXPECT_EQ(lookUpSecret("connection-encryption V29yaw=="), "work secret");
  EXPECT_EQ(lookUpSecret(ConnectionEncryptionPasswordStorage::keyOf(home)), "home secret");
  EXPECT_EQ(store.read(work), "work secret");
  EXPECT_EQ(store.read(home), "home secret");
  // The login password lives apart, under its own key.
  EXPECT_EQ(lookUpSecret(SecureStoragePasswordStorage::keyOf(work)), "");

  // An empty password deletes, from memory and keyring.
  await(store.write(home, ""));
  // The entry is gone from the hash, not kept as an empty string, so creating content would report
  // a missing password.
  EXPECT_EQ(store.read(home), std::nullopt);
  EXPECT_EQ(lookUpSecret(ConnectionEncryptionPasswordStorage::keyOf(home)), "");
  await(store.remove(work));
  EXPECT_EQ(store.read(work), std::nullopt);
  EXPECT_EQ(lookUpSecret("connection-encryption V29yaw=="), "");
  // Deleting what is not there is no error.
  await(store.remove(work));
}

TEST(ConnectionEncryptionStore, PreloadsOnlyMarkedWebDavConnections) {
  test_support::ensureApplication();
  const DavRemoteStorage markedDav = dav("Marked");
  const DavRemoteStorage unmarked = dav("Unmarked", false);
  const LocalStorage local({.name = "Local", .extra = marked()});
  // All three get an entry in the keyring, written past the store object. A password absent after
  // preload is then due to the filter and not to an empty keyring.
  for (const ExternalStorage& c : {ExternalStorage(markedDav), ExternalStorage(unmarked), ExternalStorage(local)})
    await(SecureCredentialStore::write(ConnectionEncryptionPasswordStorage::keyOf(c), "stored " + c.name()));
  // Marked, but without a keyring entry: preload must treat this as no password and not as a
  // failure.
  const DavRemoteStorage neverWritten = dav("Never");

  ConnectionEncryptionPasswordStorage store;
  const auto failures = await(store.preload(List<ExternalStorage>({markedDav, unmarked, local, neverWritten})));
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(store.read(markedDav), "stored Marked");
  EXPECT_EQ(store.read(unmarked), std::nullopt);
  EXPECT_EQ(store.read(neverWritten), std::nullopt);
}

TEST(ConnectionEncryptionStore, MovesThePasswordOfARenamedConnection) {
  test_support::ensureApplication();
  ConnectionEncryptionPasswordStorage store;
  const DavRemoteStorage before = dav("Before");
  const DavRemoteStorage after = dav("After");
  await(store.write(before, "kept"));
  // Identifiers differ, so the move runs through all its steps: the checks below cover the new and
  // the old name, each in memory and in the keyring.
  await(store.move(before, after));
  EXPECT_EQ(store.read(after), "kept");
  EXPECT_EQ(store.read(before), std::nullopt);
  EXPECT_EQ(lookUpSecret(ConnectionEncryptionPasswordStorage::keyOf(after)), "kept");
  EXPECT_EQ(lookUpSecret(ConnectionEncryptionPasswordStorage::keyOf(before)), "");

  // A password only in the keyring (its preload failed) moves as well.
  await(SecureCredentialStore::write(ConnectionEncryptionPasswordStorage::keyOf(before), "only stored"));
  // A new store starts with an empty hash, which forces move to fetch the password from the
  // keyring.
  ConnectionEncryptionPasswordStorage fresh;
  await(fresh.move(before, dav("Elsewhere")));
  // The move also fills the memory, so the password is usable at once without another preload.
  EXPECT_EQ(fresh.read(dav("Elsewhere")), "only stored");
  EXPECT_EQ(lookUpSecret(ConnectionEncryptionPasswordStorage::keyOf(before)), "");
}

// The functions over the application's one store.
class ConnectionEncryptionFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::ensureApplication();
    // The functions under test take no store argument, so the password has to go into the shared
    // instance.
    await(connectionEncryptionPasswordStorage().write(encrypted, "connection pw"));
  }
  // The shared instance and the keyring both outlive a single test; without this the password
  // would leak into the next one.
  void TearDown() override { await(connectionEncryptionPasswordStorage().remove(encrypted)); }

  const DavRemoteStorage encrypted = dav("Encrypted");
  const NoteFile plain = toFile(document());
};

TEST_F(ConnectionEncryptionFunctions, NewDocumentsGetTheConnectionPassword) {
  const NoteFile stored = addConnectionPasswordToNoteFile(encrypted, plain);
  ASSERT_TRUE(stored.isEncrypted());
  EXPECT_TRUE(sevenZipAccepts(stored.data(), "connection pw"));
  // The rejection matters as much as the acceptance above: 7z would pass an unencrypted archive
  // whatever password it is given.
  EXPECT_FALSE(sevenZipAccepts(stored.data(), "another pw"));

  // No password is given, so this one comes from the shared store by way of the connection's
  // identifier.
  const auto loaded = loadConnectionNoteFile(encrypted, stored);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->name(), "Plan");
  const auto shown = displayConnectionNoteFile(encrypted, stored);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->name(), "Plan");
  // A given password wins; a wrong one reads nothing, and nothing is thrown.
  EXPECT_FALSE(loadConnectionNoteFile(encrypted, stored, QStringLiteral("wrong")));
  // Without the connection's password the file cannot be read.
  EXPECT_FALSE(loadConnectionNoteFile(dav("Encrypted", false), stored));
  EXPECT_FALSE(displayConnectionNoteFile(std::nullopt, stored));

  // A document that arrives in the text form is stored as an encrypted archive.
  const NoteFile fromText = addConnectionPasswordToNoteFile(encrypted, toFile(document(), true));
  // The text form carries no encryption itself, so the result must have changed its form as well
  // as gained a password.
  EXPECT_TRUE(fromText.isEncrypted());
  EXPECT_TRUE(sevenZipAccepts(fromText.data(), "connection pw"));
}

TEST_F(ConnectionEncryptionFunctions, LeavesContentAloneWhereNoEncryptionApplies) {
  // Encrypted with a password that the connection does not know. It must come back as it is, since
  // it could not be loaded to be encrypted again.
  const NoteFile other = toFile(document().changePassword(QStringLiteral("own pw")));
  const LocalStorage markedLocal({.name = "Local", .extra = marked()});
  struct Case {
    const char* what;
    std::optional<ExternalStorage> connection;
    NoteFile file;
  };
  for (const Case& c : std::vector<Case>{{"no connection", std::nullopt, plain},
                                         {"unmarked WebDAV", dav("Encrypted", false), plain},
                                         {"marked local folder", markedLocal, plain},
                                         {"already encrypted", encrypted, other}}) {
    // Compares the raw bytes, so even a harmless repacking of the content would fail.
    EXPECT_EQ(addConnectionPasswordToNoteFile(c.connection, c.file).data(), c.file.data()) << c.what;
    // Templates and packs of the same connection stay open too.
    if (c.connection != std::optional<ExternalStorage>(encrypted)) {
      EXPECT_FALSE(toFile(addConnectionPasswordToNoteData(c.connection, document())).isEncrypted()) << c.what;
    }
  }
  EXPECT_FALSE(readConnectionEncryptionPassword(markedLocal));
  EXPECT_EQ(readConnectionEncryptionPassword(encrypted), "connection pw");
}

TEST_F(ConnectionEncryptionFunctions, RefusesWhatCannotBeEncryptedOrRead) {
  // Marked as encrypted, but its name was never written to the shared store, so the lookup finds
  // nothing.
  const DavRemoteStorage withoutPassword = dav("No password yet");
  // Reading its unencrypted documents works; creating content does not.
  EXPECT_TRUE(loadConnectionNoteFile(withoutPassword, plain));
  // The password is asked for before the file is loaded, so this error comes first even though the
  // document itself is fine.
  EXPECT_EQ(errorOf([&] { addConnectionPasswordToNoteFile(withoutPassword, plain); }),
            "Missing connection encryption password");
  EXPECT_EQ(errorOf([&] { addConnectionPasswordToNoteData(withoutPassword, document()); }),
            "Missing connection encryption password");
  // Here the password is present, so the error can only come from loading the bytes.
  EXPECT_EQ(errorOf([&] { addConnectionPasswordToNoteFile(encrypted, NoteFile("not a document")); }),
            "Invalid document encryption password");
  // An archive without metadata is no document either.
  EXPECT_EQ(errorOf([&] { addConnectionPasswordToNoteFile(encrypted, toFile(NoteData())); }),
            "Invalid document encryption password");
}

TEST_F(ConnectionEncryptionFunctions, TemplatesAndPacksTakeTheConnectionPassword) {
  // An encrypted pack gets the connection's password in place of its own.
  const NoteData ownPassword = document(NoteFileType::pack, "Core").changePassword(QStringLiteral("own pw"));
  const QByteArray stored = addConnectionPasswordToNoteData(encrypted, ownPassword).exportAsBytes();
  // Acceptance of the connection's password shows that "own pw" was replaced and not kept beside
  // it.
  EXPECT_TRUE(sevenZipAccepts(stored, "connection pw"));
  EXPECT_EQ(decodeConnectionNoteData(encrypted, stored).name(), "Core");

  // An unencrypted pack still reads in an encrypted connection.
  EXPECT_EQ(decodeConnectionNoteData(encrypted, document(NoteFileType::pack, "Open").exportAsBytes()).name(), "Open");
  struct Case {
    const char* what;
    std::optional<ExternalStorage> connection;
    QByteArray bytes;
  };
  // Each row reaches the same error by another way: wrong password, none in memory, half of the
  // bytes, and a readable archive that is not valid. The second row shows that decoding does not
  // report the missing password by itself.
  for (const Case& c : std::vector<Case>{
           {"another password", encrypted, ownPassword.exportAsBytes()},
           {"connection without its password", dav("No password yet"), stored},
           {"damaged bytes", encrypted, stored.left(stored.size() / 2)},
           {"no metadata", encrypted, NoteData().exportAsBytes()},
       }) {
    EXPECT_EQ(errorOf([&] { decodeConnectionNoteData(c.connection, c.bytes); }), "Invalid document encryption password")
        << c.what;
  }
}

// Run with no session bus: every operation reports the missing store.
TEST(NoCredentialStoreConnectionEncryption, ReportsFailuresAndKeepsNoUnstoredPassword) {
  test_support::ensureApplication();
  ConnectionEncryptionPasswordStorage store;
  const DavRemoteStorage work = dav("Work");
  // Start-up goes on: the connection is listed as failed and has no password.
  const auto failures = await(store.preload(List<ExternalStorage>({work, dav("Plain", false)})));
  // Exactly one failure: the unmarked "Plain" is skipped before any read, so the unreachable store
  // does not matter to it.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].identifier, "Work");
  EXPECT_FALSE(failures[0].message.isEmpty());
  EXPECT_EQ(store.read(work), std::nullopt);

  // The store throws before the hash is touched, which the next check relies on.
  EXPECT_THROW(await(store.write(work, "secret")), PasswordStorageError);
  EXPECT_EQ(store.read(work), std::nullopt) << "a password the store refused is never used";
  // A missing entry is no error when removing, but a store that cannot be reached is.
  EXPECT_THROW(await(store.remove(work)), PasswordStorageError);
}

}  // namespace
}  // namespace quillet
