// The WebDAV store against real servers: rclone and Apache with mod_dav.

#include <tov_file_system/api/file_system_errors.h>
#include <tov_file_system/dav/dav_remote_directory_file_system.h>
#include <tov_file_system/dav/dav_transport.h>
#include <tov_file_system/models/password_storage.h>
#include <tov_file_system/remote/network_exception.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

#include "dav_fixture.h"
#include "dav_server.h"

namespace quillet {
namespace {

using test_support::await;
using test_support::DavServer;
using test_support::DavServerKind;
using test_support::readFile;
using test_support::writeFile;

// Each test runs once per server kind, with a server, a cache folder and a password storage of its
// own, so no state passes from one test to the next.
class DavRemoteTest : public ::testing::TestWithParam<DavServerKind> {
 protected:
  // The order counts: the record needs the URL of a running server, and the password must be
  // stored before initialize makes its first requests.
  void SetUp() override {
    test_support::ensureApplication();
    server_ = std::make_unique<DavServer>(GetParam());
    ASSERT_TRUE(server_->ok()) << server_->error().toStdString();
    passwords_ = std::make_shared<InMemoryPasswordStorage>();
    record_ = test_support::davRecord(server_->url());
    await(passwords_->write(*record_, "p"));
    fs_ = make(*record_);
    await(fs_->initialize());
  }

  void TearDown() override {
    // SetUp may have stopped before the store was made, and TearDown runs even then.
    if (fs_) await(fs_->close());
  }

  // Each call gives a new store over the same cache folder and passwords, which is how a test
  // plays a restart.
  std::unique_ptr<DavRemoteDirectoryFileSystem> make(const DavRemoteStorage& record) {
    return test_support::davStore(cache_.path() + "/Documents", record, passwords_);
  }

  // The file as it lies on the server's disk, so that results are checked without going through
  // the client under test. The path is empty or starts with a slash.
  QString served(const QString& path) const { return server_->root() + "/Documents" + path; }

  // Lets the queue run until it is empty and idle.
  void drain() {
    test_support::waitUntil([&] { return test_support::queueDrained(*fs_); });
    // The message is built only on failure, so front() is never called on an empty queue. A
    // failure returns from drain alone; the calling test runs on.
    ASSERT_TRUE(fs_->queuedOperations().empty())
        << fs_->queuedOperations().front().lastError().value_or("").toStdString();
  }

  // Members are destroyed in reverse order: the store goes before the server it talks to, and the
  // cache folder goes last.
  QTemporaryDir cache_;
  std::unique_ptr<DavServer> server_;
  std::shared_ptr<InMemoryPasswordStorage> passwords_;
  std::optional<DavRemoteStorage> record_;
  std::unique_ptr<DavRemoteDirectoryFileSystem> fs_;
};

TEST_P(DavRemoteTest, ListReadWriteMoveDelete) {
  ASSERT_TRUE(QFileInfo(served("")).isDir()) << "initialize creates the kind folder";
  // Names that servers escape in different ways.
  await(fs_->updateFile("/Notes/Plan (1).qlet", "one", {.forceSync = true}));
  await(fs_->updateFile("/Notes/ä b+c.qlet", "two"));
  // Streamed writes land in the cache and travel from there.
  const auto pieces = [](QIODevice& out) {
    for (const char* piece : {"st", "re", "amed"}) out.write(piece);
  };
  // With forceSync the bytes are on the server once the call returns, so the next line can check
  // without draining. The later write goes through the queue and needs drain first.
  await(fs_->updateFileStreamed("/Streamed/now.qlet", pieces, {.forceSync = true}));
  EXPECT_EQ(readFile(served("/Streamed/now.qlet")), "streamed");
  await(fs_->updateFileStreamed("/Streamed/later.qlet", pieces));
  drain();
  EXPECT_EQ(readFile(served("/Notes/Plan (1).qlet")), "one");
  EXPECT_EQ(readFile(served("/Notes/ä b+c.qlet")), "two");
  EXPECT_EQ(readFile(served("/Streamed/later.qlet")), "streamed");
  // A writer that fails changes neither the cache nor the queue.
  EXPECT_THROW(await(fs_->updateFileStreamed("/Streamed/later.qlet",
                                             [](QIODevice& out) {
                                               // Some output is written before the failure, so a
                                               // writer working directly on the cached file would
                                               // leave "half" there.
                                               out.write("half");
                                               throw std::runtime_error("gave up");
                                             })),
               std::runtime_error);
  EXPECT_EQ(readFile(cache_.path() + "/Documents/Streamed/later.qlet"), "streamed");
  // The queue was drained before the failed write, so any entry now could only come from it.
  EXPECT_TRUE(fs_->queuedOperations().empty());

  // A second device sees both through the server alone.
  QTemporaryDir otherCache;
  // The second store shares the passwords but starts with an empty cache, so whatever it finds
  // must come from the server.
  FileSystemConfig config = test_support::configIn(otherCache.path());
  config.passwordStorage = passwords_;
  DavRemoteDirectoryFileSystem other(config, *record_);
  const auto listing = await(other.getAsset("/Notes"));
  ASSERT_TRUE(listing && listing->asDirectory());
  QStringList names;
  for (const auto& child : listing->asDirectory()->assets()) names.append(child.location().path());
  // The order of a listing is up to the server, so the names are sorted before they are compared.
  names.sort();
  EXPECT_EQ(names, QStringList({"/Notes/Plan (1).qlet", "/Notes/ä b+c.qlet"}));
  const auto file = await(other.readAsset("/Notes/Plan (1).qlet"));
  ASSERT_TRUE(file && file->asFile());
  EXPECT_EQ(file->asFile()->data(), QByteArray("one"));
  EXPECT_TRUE(await(other.hasAsset("/Notes/Plan (1).qlet")));
  EXPECT_FALSE(await(other.hasAsset("/Notes/none.qlet")));

  // The target folder does not exist yet and has to be created for the move. The queue must also
  // keep the order of these two moves: once /Notes is renamed, the first source path is gone.
  await(fs_->moveAsset("/Notes/Plan (1).qlet", "/Archive/Plan.qlet"));
  await(fs_->moveAsset("/Notes", "/Old Notes"));
  drain();
  EXPECT_EQ(readFile(served("/Archive/Plan.qlet")), "one");
  EXPECT_EQ(readFile(served("/Old Notes/ä b+c.qlet")), "two");
  EXPECT_FALSE(QFileInfo::exists(served("/Notes")));

  await(fs_->deleteAsset("/Old Notes"));
  drain();
  EXPECT_FALSE(QFileInfo::exists(served("/Old Notes")));
  EXPECT_FALSE(QFileInfo::exists(cache_.path() + "/Documents/Old Notes")) << "the cache subtree goes too";
  await(other.close());
}

TEST_P(DavRemoteTest, OfflineSaveThenRenameLandsAfterReconnecting) {
  // The rename concerns a file the server has never seen, so the queue must end with the content
  // under the new name and nothing under the old one.
  fs_->setOnlineStatus(false);
  await(fs_->updateFile("/draft.qlet", "offline edit"));
  await(fs_->moveAsset("/draft.qlet", "/Final.qlet"));
  EXPECT_FALSE(QFileInfo::exists(served("/draft.qlet")));
  // A restart keeps the queue: a new store over the same cache resumes it.
  await(fs_->close());
  // The old store is closed first, since both work on the same cache folder and saved queue.
  fs_ = make(*record_);
  // Constructing a store does not load the saved operations; they come back only with resumeQueue.
  ASSERT_EQ(fs_->queuedOperations().size(), 0u);
  await(fs_->resumeQueue());
  drain();
  EXPECT_EQ(readFile(served("/Final.qlet")), "offline edit");
  EXPECT_FALSE(QFileInfo::exists(served("/draft.qlet")));
}

TEST_P(DavRemoteTest, ChangesBehindOurBackAndConflicts) {
  // Both files are synced first, so that the later changes are measured against a known common
  // version.
  await(fs_->updateFile("/a.qlet", "v1", {.forceSync = true}));
  await(fs_->updateFile("/b.qlet", "v1", {.forceSync = true}));
  // Another device changes a.qlet and adds new/c.qlet; b.qlet changes on both sides.
  const QDateTime later = QDateTime::currentDateTime().addSecs(120);
  // Written straight into the served folder to play the other device. The times lie well ahead, so
  // they cannot pass for the version just synced.
  writeFile(served("/a.qlet"), "remote v2", later);
  writeFile(served("/b.qlet"), "remote v2", later);
  writeFile(served("/new/c.qlet"), "new remote", later);
  // Apache runs as a user of its own and could not replace files that the test's user has just
  // created.
  server_->allowServer();
  // Changes the cached file without the store, so no upload is queued and only the full sync can
  // notice the edit.
  writeFile(cache_.path() + "/Documents/b.qlet", "local v2", QDateTime::currentDateTime().addSecs(60));

  std::vector<SyncConflict> seen;
  // The list is declared before the subscription and therefore outlives the callback that writes
  // to it.
  const Subscription listening = fs_->conflictStream().listen([&](const SyncConflict& c) { seen.push_back(c); });
  await(fs_->fullSync());
  EXPECT_EQ(readFile(cache_.path() + "/Documents/a.qlet"), "remote v2");
  EXPECT_EQ(readFile(cache_.path() + "/Documents/new/c.qlet"), "new remote");
  // Nothing overwrote either version of b.qlet.
  EXPECT_EQ(readFile(cache_.path() + "/Documents/b.qlet"), "local v2");
  EXPECT_EQ(readFile(served("/b.qlet")), "remote v2");
  // Only b.qlet changed on both sides; a.qlet and the new file come down without a conflict.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path(), "/b.qlet");

  // A save through the queue is refused by the same check.
  await(fs_->updateFile("/b.qlet", "local v3"));
  // A refused upload leaves the queue too, for drain insists that the queue ends up empty.
  drain();
  EXPECT_EQ(readFile(served("/b.qlet")), "remote v2");

  // With keepBoth the server's version takes over the path, and the local one moves to a conflict
  // copy, which reaches the server through the queue.
  const SyncResult resolved = await(fs_->resolveConflict("/b.qlet", ConflictResolution::keepBoth));
  EXPECT_EQ(resolved.action(), SyncAction::merged);
  drain();
  EXPECT_EQ(readFile(cache_.path() + "/Documents/b.qlet"), "remote v2");
  const QStringList copies = QDir(served("")).entryList({"b (conflict *).qlet"}, QDir::Files);
  ASSERT_EQ(copies.size(), 1) << "the local version is kept as a conflict copy on the server";
  EXPECT_EQ(readFile(served("/" + copies[0])), "local v3");
  // The conflict is settled by now; resolving it again reports failure in the result and does not
  // throw.
  EXPECT_FALSE(await(fs_->resolveConflict("/b.qlet", ConflictResolution::keepBoth)).success());
}

TEST_P(DavRemoteTest, WrongPasswordIsAnAuthenticationError) {
  // Replaces the password after initialize has already succeeded, so the store must use what the
  // storage holds now and not what it was first given.
  await(passwords_->write(*record_, "wrong"));
  try {
    await(fs_->updateFile("/x.qlet", "x", {.forceSync = true}));
    // Without this the test would pass if nothing were thrown.
    ADD_FAILURE() << "the upload succeeded";
  } catch (const NetworkException& e) {
    EXPECT_EQ(e.type(), NetworkErrorType::authentication) << e.what();
  }
  // The connectivity check answers false where the upload threw. Its success with the restored
  // password shows that the server itself was reachable all along.
  EXPECT_FALSE(await(DavRemoteDirectoryFileSystem::checkConnectivity(passwords_, *record_)));
  await(passwords_->write(*record_, "p"));
  EXPECT_TRUE(await(DavRemoteDirectoryFileSystem::checkConnectivity(passwords_, *record_)));
}

TEST_P(DavRemoteTest, OfflineReadsComeFromTheCache) {
  await(fs_->updateFile("/kept.qlet", "kept", {.forceSync = true}));
  server_->stop();
  const auto cached = await(fs_->readAsset("/kept.qlet"));
  ASSERT_TRUE(cached && cached->asFile());
  EXPECT_EQ(cached->asFile()->data(), QByteArray("kept"));
  // A file that is not cached cannot be called missing while the server is out of reach, so the
  // read throws instead of returning an empty result.
  EXPECT_THROW(await(fs_->readAsset("/missing.qlet")), NetworkException);
  // Nobody called setOnlineStatus here; the store went offline because its own requests failed.
  EXPECT_FALSE(fs_->isOnline());
  // Writes while offline wait in the queue; nothing is lost.
  await(fs_->updateFile("/later.qlet", "later"));
  EXPECT_EQ(fs_->queuedOperations().size(), 1u);
  EXPECT_EQ(readFile(cache_.path() + "/Documents/later.qlet"), "later");
}

// The last argument names each run after its server, so a failure shows which one it concerns.
INSTANTIATE_TEST_SUITE_P(Servers, DavRemoteTest, ::testing::Values(DavServerKind::rclone, DavServerKind::apache, DavServerKind::nginx),
                         [](const auto& info) { return std::string(test_support::nameOf(info.param)); });

TEST(DavTls, SelfSignedCertificateOnlyWithTheRightPin) {
  test_support::ensureApplication();
  DavServer server(DavServerKind::rclone, true);
  ASSERT_TRUE(server.ok()) << server.error().toStdString();
  auto passwords = std::make_shared<InMemoryPasswordStorage>();
  const DavRemoteStorage record({.username = "u", .url = server.url()});
  await(passwords->write(record, "p"));
  const auto certificates = QSslCertificate::fromPath(server.certificateFile());
  ASSERT_EQ(certificates.size(), 1);
  // The pin is taken from the certificate file the server was started with, not from a connection,
  // so it is independent of the code under test.
  const QString pin = DavTransport::pinOf(certificates[0].digest(QCryptographicHash::Sha1));
  EXPECT_FALSE(await(DavRemoteDirectoryFileSystem::checkConnectivity(passwords, record)));
  // Twenty characters, as many as a SHA-1 digest has bytes, but not the digest of this
  // certificate: having some pin is not enough.
  EXPECT_FALSE(await(DavRemoteDirectoryFileSystem::checkConnectivity(passwords, record, QString(20, QChar(7)))));
  EXPECT_TRUE(await(DavRemoteDirectoryFileSystem::checkConnectivity(passwords, record, pin)));

  QTemporaryDir cache;
  FileSystemConfig config = test_support::configIn(cache.path());
  config.passwordStorage = passwords;
  DavRemoteDirectoryFileSystem unpinned(config, record);
  try {
    // The connectivity check only says false; a request through the store shows that the reason is
    // the certificate.
    await(unpinned.getRemoteMetadata("/"));
    ADD_FAILURE();
  } catch (const NetworkException& e) {
    EXPECT_EQ(e.type(), NetworkErrorType::ssl) << e.what();
  }
  // The record is const, so the pin goes into a new record and the unpinned store keeps its own.
  DavRemoteDirectoryFileSystem pinned(config, record.withCertificateSha1(pin));
  EXPECT_TRUE(await(pinned.getRemoteMetadata("/")).has_value());
  await(unpinned.close());
  await(pinned.close());
}

TEST(DavTransportSafety, NoPasswordOverPlainHttpToOtherHosts) {
  test_support::ensureApplication();
  auto passwords = std::make_shared<InMemoryPasswordStorage>();
  // The address is from a range reserved for documentation, so no real host is contacted. It must
  // not be a loopback address, because the other tests do send a password over plain http to their
  // local server.
  const DavRemoteStorage record({.username = "u", .url = "http://192.0.2.1:9/"});
  await(passwords->write(record, "secret"));
  DavTransport transport(record, passwords, std::nullopt);
  try {
    await(transport.sendForStatus(QUrl("http://192.0.2.1:9/"), "PROPFIND"));
    ADD_FAILURE();
  } catch (const NetworkException& e) {
    // The client type tells this refusal apart from the authentication and ssl errors expected
    // above. The message may end up in logs, so it must not contain the password.
    EXPECT_EQ(e.type(), NetworkErrorType::client);
    EXPECT_FALSE(QString::fromUtf8(e.what()).contains("secret"));
  }
}

}  // namespace
}  // namespace quillet
