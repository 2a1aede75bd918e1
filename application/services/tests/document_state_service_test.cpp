// View states in the real view-state store of the default local storage.

#include <application/services/document_state_service.h>
#include <application/services/tests/storage_fixture.h>
#include <async_state/async/async_mutex.h>
#include <async_state/tests/task_probe.h>
#include <quillet_api/models/state/document_state_keys.h>
#include <application/services/typed_file_systems.h>

#include <QDirIterator>

#include <gtest/gtest.h>

namespace quillet::test_support {
namespace {

// A fixed starting time, so ages and the hourly limit can be tested to the second.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-06-01T12:00:00Z"), Qt::ISODate);

// The service receives its settings and its clock as functions that read this fixture, so a
// changed persistence or now takes effect without building a new service. The tests share its
// store and can prepare or inspect entries behind its back.
class DocumentStateServiceTest : public StorageTest {
 protected:
  DocumentStateServiceTest() {
    store = fs->buildDocumentStateSystem(std::nullopt);
    service = std::make_unique<DocumentStateService>(
        store, [this] { return persistence; }, DocumentStateService::Options{.now = [this] { return now; }});
  }

  // The camera position x serves as a mark that tells which state was stored, and updated sets the
  // age that cleanup goes by.
  static PersistedDocumentState stateAt(double x, QDateTime updated = kNow) {
    return PersistedDocumentState(
        {.pageName = QStringLiteral("1.A"), .camera = PersistedCameraState({.positionX = x}), .updatedAt = updated});
  }
  std::optional<PersistedDocumentState> stored(const QString& key) { return run(store->getFile(key)); }
  void put(const QString& key, const PersistedDocumentState& state) {
    // Initialized here because a test may fill the store before the service has touched it.
    run(store->initialize());
    run(store->updateFile(key, state));
  }

  DocumentStatePersistenceSettings persistence;
  QDateTime now = kNow;
  std::shared_ptr<QuilletFileSystem::DocumentStateSystem> store;
  std::unique_ptr<DocumentStateService> service;
};

TEST_F(DocumentStateServiceTest, MovedDocumentTakesItsStateAlong) {
  persistence = persistence.withCamera(false);
  put(QStringLiteral("path/old"), stateAt(7));
  // The path differs from the previous one, so the state is written without force. The camera is
  // switched off, so the stored 7 moves along and the 99 from the editor is dropped.
  run(service->save(stateAt(99), QStringLiteral("path/new"), false, {.previousPathKey = QStringLiteral("path/old")}));
  EXPECT_FALSE(stored(QStringLiteral("path/old")));
  ASSERT_TRUE(stored(QStringLiteral("path/new")));
  EXPECT_EQ(stored(QStringLiteral("path/new"))->camera().positionX(), 7)
      << "a switched-off camera keeps its stored value";

  const auto loaded = run(service->load(false, std::nullopt, QStringLiteral("path/new")));
  ASSERT_TRUE(loaded);
  // The 7 is still in the store, but load hands out a default camera while the setting is off.
  EXPECT_EQ(loaded->camera(), PersistedCameraState());
  EXPECT_TRUE(loaded->pageCameras().entries().empty());
}

TEST_F(DocumentStateServiceTest, SameKeysWriteOnlyWhenForced) {
  put(QStringLiteral("path/a"), stateAt(1));
  // An unchanged key without force leaves the entry alone, so 1 remains; the forced save below
  // replaces it with 2.
  run(service->save(stateAt(2), QStringLiteral("path/a"), false, {.previousPathKey = QStringLiteral("path/a")}));
  EXPECT_EQ(stored(QStringLiteral("path/a"))->camera().positionX(), 1);
  run(service->save(stateAt(2), QStringLiteral("path/a"), true, {.previousPathKey = QStringLiteral("path/a")}));
  EXPECT_EQ(stored(QStringLiteral("path/a"))->camera().positionX(), 2);
}

TEST_F(DocumentStateServiceTest, LoadPrefersThePathKeyThenTheContentAndMapsPageCameras) {
  PersistedDocumentState withPages = stateAt(1).withPageCameras(
      Map<PersistedCameraState>({{QStringLiteral("1.A"), PersistedCameraState({.positionX = 5})}}));
  put(documentStateContentKey(QStringLiteral("abc")), withPages);
  // Nothing is stored under path/none, so the lookup falls back to the content key.
  const auto byContent = run(service->load(true, QStringLiteral("abc"), QStringLiteral("path/none")));
  ASSERT_TRUE(byContent);
  EXPECT_EQ(byContent->pageCameras().find(QStringLiteral("1.A"))->positionX(), 5);
  // The first argument decides whether the content key may be used. With false, the entry is not
  // found although its key is given.
  EXPECT_FALSE(run(service->load(false, QStringLiteral("abc"), std::nullopt)));

  // Switching persistence off hides the entry from load without deleting it.
  persistence = persistence.withEnabled(false);
  EXPECT_FALSE(run(service->load(true, QStringLiteral("abc"), std::nullopt)));
}

TEST_F(DocumentStateServiceTest, UnreadableEntryReadsAsNothingAndSurvivesCleanup) {
  put(QStringLiteral("path/broken"), stateAt(1, kNow.addDays(-3000)));
  // The file is looked up by name and overwritten on disk, past the store, which would only write
  // readable states.
  QDirIterator files(data, QDir::Files, QDirIterator::Subdirectories);
  int damaged = 0;
  while (files.hasNext()) {
    const QString file = files.next();
    if (file.contains(QStringLiteral("broken"))) {
      writeBytes(file, "{not json");
      ++damaged;
    }
  }
  // Guards the test itself: without a damaged file the checks below would say nothing about
  // unreadable entries.
  ASSERT_EQ(damaged, 1);
  const QStringList keys = run(store->getKeys());
  for (const QString& key : keys) EXPECT_FALSE(run(service->load(false, std::nullopt, key)));
  // The entry's date is lost with its content, so cleanup cannot tell its age and leaves it in
  // place.
  EXPECT_EQ(run(service->cleanup()), 0);
  EXPECT_EQ(run(store->getKeys()), keys);
}

TEST_F(DocumentStateServiceTest, AStateThatCannotBeReadIsKeptAsideBeforeItIsReplaced) {
  put(QStringLiteral("path/a"), stateAt(1));
  writeBytes(data + QStringLiteral("/DocumentStates/path/a"), "{not json");
  QStringList told;
  // Replaces the fixture's service with one that collects its messages to the user.
  service = std::make_unique<DocumentStateService>(
      store, [this] { return persistence; },
      DocumentStateService::Options{.now = [this] { return now; }, .tell = [&](const QString& m) { told << m; }});

  EXPECT_FALSE(run(service->load(false, std::nullopt, QStringLiteral("path/a"))));
  EXPECT_EQ(told.size(), 1) << "the user hears the view was not restored";
  // Forced, because the key is unchanged. The unreadable bytes move to path/a.damaged before the
  // new state takes their place.
  run(service->save(stateAt(2), QStringLiteral("path/a"), true, {.previousPathKey = QStringLiteral("path/a")}));
  EXPECT_EQ(stored(QStringLiteral("path/a"))->camera().positionX(), 2);
  EXPECT_EQ(run(store->fileSystem()->getFile(QStringLiteral("path/a.damaged"))), QByteArray("{not json"));
  // Set aside once: a later save leaves the copy alone.
  run(service->save(stateAt(3), QStringLiteral("path/a"), true, {.previousPathKey = QStringLiteral("path/a")}));
  EXPECT_EQ(run(store->fileSystem()->getFile(QStringLiteral("path/a.damaged"))), QByteArray("{not json"));
}

TEST_F(DocumentStateServiceTest, AStoreThatCannotBeWrittenKeepsNoStateAndSaysSoOnce) {
  // Where the folder of the view states belongs, a file: it can never be made.
  writeBytes(data + QStringLiteral("/DocumentStates"), "not a folder");
  QStringList told;
  service = std::make_unique<DocumentStateService>(
      store, [this] { return persistence; },
      DocumentStateService::Options{.now = [this] { return now; }, .tell = [&](const QString& m) { told << m; }});

  // The failure shows as an empty result and not as an exception, and it marks the service as
  // unavailable.
  EXPECT_FALSE(run(service->load(true, QStringLiteral("abc"), QStringLiteral("path/a"))));
  EXPECT_TRUE(service->isUnavailable());
  // Both saves have to return quietly. One message covers the load and the two saves, so the user
  // is not told again at every save.
  run(service->save(stateAt(1), QStringLiteral("path/a"), true, {.contentKey = QStringLiteral("content/abc")}));
  run(service->save(stateAt(2), QStringLiteral("path/a"), true));
  ASSERT_EQ(told.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
  EXPECT_TRUE(told.front().contains(QStringLiteral("will not be kept"))) << told.front().toStdString();
  // The file in the way belongs to someone else as far as the service knows, so it must stay
  // untouched.
  EXPECT_EQ(readBytes(data + QStringLiteral("/DocumentStates")), QByteArray("not a folder"));
}

TEST_F(DocumentStateServiceTest, CleanupDropsOldAndExcessEntriesButNeverTheCurrentDocument) {
  persistence = persistence.withMaxEntries(3).withMaxAgeDays(10);
  put(QStringLiteral("path/ancient"), stateAt(0, kNow.addDays(-30)));
  put(QStringLiteral("path/current"), stateAt(0, kNow.addDays(-30)));
  // e0 is the newest and each further entry is one second older, which makes e3 the first to go.
  for (int i = 0; i < 4; ++i) put(QStringLiteral("path/e%1").arg(i), stateAt(i, kNow.addSecs(-i)));
  // e3 is the oldest of the four recent entries; the protected one counts for nothing.
  EXPECT_EQ(run(service->cleanup(std::nullopt, QStringLiteral("path/current"))), 2);
  EXPECT_FALSE(stored(QStringLiteral("path/ancient")));
  EXPECT_FALSE(stored(QStringLiteral("path/e3")));
  EXPECT_TRUE(stored(QStringLiteral("path/current")));
  EXPECT_TRUE(stored(QStringLiteral("path/e0")));
}

// A limit of 0 or less, from a settings file or a typed value, would delete
// every stored state: each limit counts as at least 1.
TEST_F(DocumentStateServiceTest, CleanupLimitsBelowOneKeepTheNewestDay) {
  // Limits of 0 or less act as 1. {0, 180} keeps one entry, the newest; {400, 0} keeps everything
  // up to a day old, so the entries of a minute and an hour ago stay and the week-old one goes.
  for (const auto& [entries, days] : {std::pair{0, 180}, std::pair{-3, 180}, std::pair{400, 0}, std::pair{0, -1}}) {
    // Empties the store, so that entries left by the previous pair do not count towards this
    // pair's limits.
    for (const QString& key : run(store->getKeys())) run(store->deleteFile(key));
    persistence = persistence.withMaxEntries(entries).withMaxAgeDays(days);
    put(QStringLiteral("path/new"), stateAt(0, kNow.addSecs(-60)));
    put(QStringLiteral("path/older"), stateAt(0, kNow.addSecs(-3600)));
    put(QStringLiteral("path/week"), stateAt(0, kNow.addDays(-7)));
    run(service->cleanup());
    EXPECT_TRUE(stored(QStringLiteral("path/new"))) << entries << " " << days;
    // An hour is within even the shortest age limit of one day, so this entry depends on the
    // number of entries alone.
    EXPECT_EQ(bool(stored(QStringLiteral("path/older"))), entries > 0) << entries << " " << days;
    // Needs both limits: room for three entries and an age limit of more than 7 days.
    EXPECT_EQ(bool(stored(QStringLiteral("path/week"))), entries > 0 && days > 0) << entries << " " << days;
  }
}

// The manual clean-up runs through a service of its own over the same store:
// with the shared lock it waits until the editor's service lets go.
TEST_F(DocumentStateServiceTest, ServicesSharingALockCleanUpOnlyBetweenEachOthersWork) {
  auto lock = std::make_shared<AsyncMutex>();
  service = std::make_unique<DocumentStateService>(
      store, [this] { return persistence; }, DocumentStateService::Options{.now = [this] { return now; }, .lock = lock});
  DocumentStateService manual(store, [this] { return persistence; }, {.now = [this] { return now; }, .lock = lock});
  persistence = persistence.withMaxAgeDays(10);
  put(QStringLiteral("path/old"), stateAt(0, kNow.addDays(-30)));
  // Holding the lock here plays the part of a service in the middle of its work.
  std::optional<AsyncMutexLock> held = lock->tryLock();
  ASSERT_TRUE(held);
  TaskProbe<int> cleaning(manual.cleanup());
  // Gives the clean-up ample opportunity to run, so that its waiting is due to the lock and not to
  // an idle event loop.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(cleaning.done());
  EXPECT_TRUE(stored(QStringLiteral("path/old")));
  held->unlock();
  // The lock is handed on in order: the editor's own clean-up runs after it.
  EXPECT_EQ(run(service->cleanup()), 0);
  ASSERT_TRUE(cleaning.done());
  EXPECT_EQ(*cleaning.value(), 1);
  EXPECT_FALSE(stored(QStringLiteral("path/old")));
}

TEST_F(DocumentStateServiceTest, AutomaticCleanupRunsAtMostHourly) {
  persistence = persistence.withMaxAgeDays(10);
  put(QStringLiteral("path/old1"), stateAt(0, kNow.addDays(-30)));
  // The first save brings the first automatic clean-up with it, as none has run before.
  run(service->save(stateAt(1), QStringLiteral("path/a"), false));
  scheduler.runDue();
  EXPECT_FALSE(stored(QStringLiteral("path/old1")));

  put(QStringLiteral("path/old2"), stateAt(0, kNow.addDays(-30)));
  // One second short of an hour since the last clean-up. At exactly 3600 seconds, below, the next
  // one is allowed.
  now = kNow.addSecs(3599);
  run(service->save(stateAt(2), QStringLiteral("path/a"), true));
  EXPECT_TRUE(stored(QStringLiteral("path/old2"))) << "within the hour";
  now = kNow.addSecs(3600);
  run(service->save(stateAt(3), QStringLiteral("path/a"), true));
  EXPECT_FALSE(stored(QStringLiteral("path/old2")));
}

}  // namespace
}  // namespace quillet::test_support

namespace quillet::test_support {
namespace {

TEST_F(DocumentStateServiceTest, WebDavStoreKeepsTheStateWhileTheServerIsAway) {
  ensureApplication();
  // Nothing is expected to answer on this port, so each request to the server fails.
  const DavRemoteStorage dav({.name = "Dav", .username = "u", .url = "http://127.0.0.1:1/"});
  setConnections({dav});
  auto remote = fs->buildDocumentStateSystem(ExternalStorage(dav));
  DocumentStateService offline(remote, [this] { return persistence; }, {.remoteStore = true});
  // Must finish without the server: the state counts as saved once it is in the local cache.
  run(offline.save(stateAt(5), QStringLiteral("path/doc"), true));
  // In the connection's cache, waiting for the upload.
  QString cached;
  for (QDirIterator it(data, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString file = it.next();
    // Recognized by the end of its path, so the test does not depend on where the cache lies
    // within the data directory.
    if (file.endsWith(QStringLiteral("/path/doc"))) cached = file;
  }
  ASSERT_FALSE(cached.isEmpty());
  // The cached bytes are decoded directly, which shows that the cache holds the complete state in
  // its stored form.
  EXPECT_EQ(decodePersistedDocumentState(readBytes(cached)).camera().positionX(), 5);
  EXPECT_FALSE(offline.cleanupPending()) << "never cleaned automatically";
}

}  // namespace
}  // namespace quillet::test_support
