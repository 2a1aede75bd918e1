// Adding, renaming and deleting connections against the real Secret Service,
// entries checked from outside with secret-tool.

#include <async_state/tests/event_wait.h>
#include <application/cubits/settings/tests/connection_records.h>
#include <application/cubits/settings/tests/settings_cubit_fixture.h>
#include <application/api/credentials/connection_encryption.h>
#include <tov_file_system/models/password_storage.h>
#include <tov_file_system/tests/keyring/secret_lookup.h>
#include <tov_file_system/tests/test_support.h>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace quillet {
namespace {

using test_support::await;
using test_support::dav;
using test_support::local;
using test_support::lookUpSecret;

// The keys come from the storages themselves, so the outside lookup asks for the very entries the
// cubit's calls write.
QString loginKey(const ExternalStorage& c) { return SecureStoragePasswordStorage::keyOf(c); }
QString encryptionKey(const ExternalStorage& c) { return ConnectionEncryptionPasswordStorage::keyOf(c); }

class SettingsConnectionsKeyringTest : public test_support::SettingsCubitTest {
 protected:
  // Runs the operation to its end through the event loop the keyring answers
  // on; its error as text, "" on success.
  std::string settle(QCoro::Task<> task) {
    test_support::TaskProbe<void> probe(std::move(task));
    QElapsedTimer clock;
    clock.start();
    // Due scheduler work and the event loop take turns, because a task may wait on either. After
    // 10000 ms the task is given up as "not done", so an unanswered request shows up as a failed
    // comparison.
    while (!probe.done() && clock.elapsed() < 10000) {
      scheduler.runDue();
      if (!probe.done()) test_support::turnEventLoop(20);
    }
    if (!probe.done()) return "not done";
    // A failure comes back as its message, which lets a test compare against "" for success or
    // against the exact refusal.
    return probe.failed() ? describeException(probe.error()).toStdString() : std::string();
  }
};

TEST_F(SettingsConnectionsKeyringTest, AddingStoresTheLoginPasswordBeforeTheConnection) {
  ASSERT_EQ(settle(cubit->addRemote(dav("Office"), QStringLiteral("login secret"))), "");
  EXPECT_EQ(lookUpSecret(loginKey(dav("Office"))), "login secret");
  EXPECT_EQ(reread().connections(), List<ExternalStorage>({dav("Office")}));

  // An empty password is stored as such; a local folder stores none.
  ASSERT_EQ(settle(cubit->addRemote(dav("", "empty"), QString())), "");
  // Read through the storage rather than looked up: the lookup gives "" for a missing entry too,
  // whereas here an absent password would be nullopt and differ from an empty one.
  EXPECT_EQ(await(passwordStorage()->read(dav("", "empty"))), QString());
  ASSERT_EQ(settle(cubit->addRemote(local("Folder"), QStringLiteral("ignored"))), "");
  // addRemote enters its password step for WebDAV records alone, so the text passed for the folder
  // goes nowhere.
  EXPECT_EQ(lookUpSecret(loginKey(local("Folder"))), "");

  // A taken identifier is refused before its password could be overwritten.
  EXPECT_EQ(settle(cubit->addRemote(dav("Office", "other"), QStringLiteral("intruder"))),
            "A connection with this name already exists. Choose another name");
  // The first hasRemote check throws ahead of the write; were it left to the second check,
  // "intruder" would already have replaced this entry.
  EXPECT_EQ(lookUpSecret(loginKey(dav("Office"))), "login secret");
  // Office, the one with the empty name, and Folder.
  EXPECT_EQ(cubit->state().connections().size(), 3u);
}

TEST_F(SettingsConnectionsKeyringTest, DeletingRemovesThePasswordsTheConnectionAndItsRoles) {
  const DavRemoteStorage work = dav("Gone");
  ASSERT_EQ(settle(cubit->addRemote(work, QStringLiteral("login secret"))), "");
  ASSERT_EQ(settle(cubit->addRemote(dav("Kept"), QStringLiteral("kept secret"))), "");
  // addRemote stores neither a document password nor an entry under the legacy key, so both are
  // put there by hand for the deletion to find.
  await(connectionEncryptionPasswordStorage().write(work, "document secret"));
  await(SecureCredentialStore::write("connections/Gone", "left over"));
  // Automatic backup and a last backup time are set beforehand, since their reset with the backup
  // role could not be seen from default values.
  given([](const QuilletSettings& s) {
    return s.withDefaultRemote("Gone").withBackupRemote("Gone").withAutomaticBackup(true).withLastBackup(
        QDateTime::currentDateTimeUtc());
  });

  // A change made while the keyring is waited for survives the deletion.
  auto deleting = cubit->deleteRemote(QStringLiteral("Gone"));
  ASSERT_EQ(settle(cubit->changeFenrow(QStringLiteral("wss://meanwhile"))), "");
  ASSERT_EQ(settle(std::move(deleting)), "");
  // deleteRemote builds its result from the state after its last wait. Built from the state at its
  // start, it would write the old fenrows back over this one.
  EXPECT_EQ(reread().fenrows(), List<QString>({"wss://meanwhile"}));
  EXPECT_EQ(lookUpSecret(loginKey(work)), "");
  EXPECT_EQ(lookUpSecret(encryptionKey(work)), "");
  // Asked of the storage as well as the keyring, so a password still remembered in the process
  // would be noticed.
  EXPECT_EQ(connectionEncryptionPasswordStorage().read(work), std::nullopt);
  EXPECT_EQ(lookUpSecret("connections/Gone"), "");
  const QuilletSettings stored = reread();
  EXPECT_EQ(stored.connections(), List<ExternalStorage>({dav("Kept")}));
  EXPECT_EQ(stored.defaultRemote(), "");
  EXPECT_EQ(stored.backupRemote(), "");
  EXPECT_FALSE(stored.automaticBackup());
  EXPECT_EQ(stored.lastBackup(), std::nullopt);
  // Removal goes by the connection's own key, so a neighbour's password must still be there.
  EXPECT_EQ(lookUpSecret(loginKey(dav("Kept"))), "kept secret");

  // An unknown identifier changes no field and still saves.
  given([](const QuilletSettings& s) { return s.withDefaultRemote("Kept").withBackupRemote("Kept"); });
  // With the key gone from the store, its return below can come only from a new save, although no
  // field changes.
  dropKey("connections");
  ASSERT_EQ(settle(cubit->deleteRemote(QStringLiteral("Unknown"))), "");
  EXPECT_TRUE(store->containsKey(QStringLiteral("connections")));
  EXPECT_EQ(reread().defaultRemote(), "Kept");
  EXPECT_EQ(reread().backupRemote(), "Kept");
}

TEST_F(SettingsConnectionsKeyringTest, RenamingMovesPasswordsRolesAndRecentFiles) {
  const DavRemoteStorage before = dav("Previous");
  // First and Taken stand on either side of the renamed connection, so the later comparison also
  // shows that it keeps its place in the list.
  ASSERT_EQ(settle(cubit->addRemote(local("First"), QString())), "");
  ASSERT_EQ(settle(cubit->addRemote(before, QStringLiteral("login secret"))), "");
  ASSERT_EQ(settle(cubit->addRemote(dav("Taken"), QStringLiteral("taken secret"))), "");
  await(connectionEncryptionPasswordStorage().write(before, "document secret"));
  const AssetLocation file({.remote = "Previous", .path = "/plan.qlet"});
  given([&](const QuilletSettings& s) {
    // Every place that refers to a connection by identifier gets one: both roles, the history and
    // a favorite. The favorite without a remote must come through unchanged.
    return s.withDefaultRemote("Previous")
        .withBackupRemote("Previous")
        .withHistory({file})
        .withFavoriteTemplates(
            {FavoriteLocation({.remote = "Previous", .path = "t.qlet"}), FavoriteLocation({.path = "Built-in"})});
  });

  // Onto a taken identifier: refused, nothing moved.
  EXPECT_EQ(settle(cubit->renameRemote(QStringLiteral("Previous"), QStringLiteral("Taken"))),
            "A connection with this name already exists. Choose another name");
  // The target name is checked before any password is read or written, so both connections still
  // have theirs.
  EXPECT_EQ(lookUpSecret(loginKey(dav("Taken"))), "taken secret");
  EXPECT_EQ(connectionEncryptionPasswordStorage().read(before), "document secret");

  ASSERT_EQ(settle(cubit->renameRemote(QStringLiteral("Previous"), QStringLiteral("Renamed"))), "");
  const DavRemoteStorage after = dav("Renamed");
  const QuilletSettings stored = reread();
  EXPECT_EQ(stored.connections(), List<ExternalStorage>({local("First"), after, dav("Taken")}));
  EXPECT_EQ(stored.defaultRemote(), "Renamed");
  EXPECT_EQ(stored.backupRemote(), "Renamed");
  EXPECT_EQ(stored.history(), List<AssetLocation>({file.withRemote("Renamed")}));
  EXPECT_EQ(stored.favoriteTemplates(),
            List<FavoriteLocation>(
                {FavoriteLocation({.remote = "Renamed", .path = "t.qlet"}), FavoriteLocation({.path = "Built-in"})}));
  EXPECT_EQ(lookUpSecret(loginKey(after)), "login secret");
  // renameRemote removes the old login entry last, after the new entry is written and the settings
  // are saved.
  EXPECT_EQ(lookUpSecret(loginKey(before)), "");
  // The document password travels by its own storage's move, separate from the login password's
  // write and remove.
  EXPECT_EQ(lookUpSecret(encryptionKey(after)), "document secret");
  EXPECT_EQ(lookUpSecret(encryptionKey(before)), "");
  EXPECT_EQ(connectionEncryptionPasswordStorage().read(after), "document secret");
  // Leaves no document password of this connection behind in the keyring for a later run to meet.
  await(connectionEncryptionPasswordStorage().remove(after));
}

// Run with no session bus: storing and moving a password say so and change
// nothing, and no password ever lands anywhere else; deleting a connection
// still works, or a desktop without a keyring could never be rid of one.
TEST_F(SettingsConnectionsKeyringTest, NoCredentialStore_PasswordOperationsFailAndChangeNothing) {
  // Put into the settings directly, as addRemote would need the keyring to store its password.
  given([](const QuilletSettings& s) { return s.withConnections({dav("Existing")}); });
  EXPECT_NE(settle(cubit->addRemote(dav("New"), QStringLiteral("secret"))), "");
  EXPECT_NE(settle(cubit->renameRemote(QStringLiteral("Existing"), QStringLiteral("Else"))), "");
  // Both operations deal with the password before emitChange, so a failure there leaves no changed
  // state to emit.
  EXPECT_TRUE(emitted.empty());
  EXPECT_EQ(reread().connections(), List<ExternalStorage>({dav("Existing")}));
  // The raw file is searched instead of the parsed settings, so the password would be found under
  // whatever key it had landed.
  QFile prefs(dir.filePath(QStringLiteral("prefs.json")));
  ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
  EXPECT_FALSE(prefs.readAll().contains("secret"));

  // A local folder needs no credential store, to be added or deleted.
  EXPECT_EQ(settle(cubit->addRemote(local("Folder"), QStringLiteral("secret"))), "");
  EXPECT_EQ(reread().connections().size(), 2u);
  // deleteRemote finds no WebDAV record of this identifier and skips the credential store
  // altogether.
  EXPECT_EQ(settle(cubit->deleteRemote(QStringLiteral("Folder"))), "");
  EXPECT_EQ(cubit->state().connections(), List<ExternalStorage>({dav("Existing")}));
  EXPECT_EQ(reread().connections(), List<ExternalStorage>({dav("Existing")}));
  // deleteRemote catches KeyringUnavailableError for the document password and the legacy entry.
  // The login password's removal stands outside that try, so it has to complete without a keyring
  // for this to give "".
  EXPECT_EQ(settle(cubit->deleteRemote(QStringLiteral("Existing"))), "");
  EXPECT_TRUE(reread().connections().empty());
}

}  // namespace
}  // namespace quillet
