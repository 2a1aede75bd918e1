// The sync service against a real WebDAV server (rclone on loopback): when it
// syncs, what it keeps, and what it reports. The platform's network is played
// by a monitor the test switches.

#include <application/renderers/tests/render_test_support.h>
#include <application/services/connectivity_monitor.h>
#include <application/services/sync_service.h>
#include <quillet_api/models/document/note_file.h>
#include <application/services/typed_file_systems.h>
#include <tov_file_system/tests/dav_server.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <iostream>

#include "storage_fixture.h"

namespace quillet {
namespace {

using test_support::DavServer;
using test_support::DavServerKind;

// Drives a SyncService from outside and watches its effects. A test adjusts the connection or the
// network, then start() stores the connection with a sync mode in the settings and creates the
// service. After that, syncs come from the manual clock, from change() on this monitor, or from
// direct requests. Passes are counted from the log, and results are read from the cache folder,
// the server's folder, the settings and the overview stream. TearDown disposes the service and
// waits until its syncs are released.
class SwitchedConnectivity final : public ConnectivityMonitor {
 public:
  std::vector<ConnectivityKind> current() const override { return kinds; }
  // Holds one listener. Ending the subscription clears it, so a later change() reaches nobody; the
  // monitor must outlive the subscription, which refers back to it.
  Subscription listen(Listener listener) override {
    listener_ = std::move(listener);
    return Subscription([this] { listener_ = {}; });
  }
  // The kinds are replaced before the listener is called, so a listener that asks current() gets
  // the new state.
  void change(std::vector<ConnectivityKind> next) {
    kinds = std::move(next);
    if (listener_) listener_(kinds);
  }
  // Starts on Wi-Fi. A test can assign this directly before start() to set the first state without
  // a notification.
  std::vector<ConnectivityKind> kinds{ConnectivityKind::wifi};

 private:
  Listener listener_;
};

class SyncServiceTest : public test_support::StorageTest {
 protected:
  // Creates no service, so each test can still change the connection or the network before it
  // calls start().
  void SetUp() override {
    // A widget application: later tests of the same run build widgets.
    test_support::ensureGuiApplication();
    server = std::make_unique<DavServer>(DavServerKind::rclone);
    ASSERT_TRUE(server->ok()) << server->error().toStdString();
    // Pinning the root covers the whole documents folder; the start-up test relies on it when it
    // expects a server file in the cache.
    dav = DavRemoteStorage({.name = "Dav",
                            .paths = Map<QString>({{"documents", "Documents"}}),
                            .username = "u",
                            .url = server->url(),
                            .pinnedPaths = Map<List<QString>>({{"documents", List<QString>({"/"})}})});
    test_support::await(passwords->write(*dav, "p"));
  }
  void TearDown() override {
    // The log is printed for failed tests only, since it tells which syncs ran and why.
    if (HasFailure()) {
      for (const auto& line : log.lines)
        std::cerr << line.message.toStdString() << " | " << line.detail.toStdString() << "\n";
    }
    if (service) {
      // Collected again because a settings change may have replaced syncs since start().
      // Duplicates do no harm, as the list is only checked for expiry.
      for (const auto& sync : service->syncs()) started.push_back(sync);
      service->dispose();
    }
    service.reset();
    // Work a sync started may still be on its way: it ends before the folders
    // it reads go, or it makes them again after the test.
    EXPECT_TRUE(waitFor([&] {
      // The test body has returned, so its own pointers are gone. A sync that is still alive here
      // is held by its running work.
      return std::all_of(started.begin(), started.end(), [](const auto& sync) { return sync.expired(); });
    })) << "a sync's work runs on after the service was disposed";
  }

  void start(SyncMode mode) {
    // Mode and connection go in with one change, before the service exists, so its constructor
    // already finds both.
    given([&](const QuilletSettings& s) {
      return s.withSyncMode(mode).withConnections(List<ExternalStorage>({ExternalStorage(*dav)}));
    });
    service = std::make_unique<SyncService>(*fs, scheduler, connectivity);
    // Remembered at once: a test may replace this sync, and TearDown must wait for the replaced
    // one too.
    for (const auto& sync : service->syncs()) started.push_back(sync);
  }

  // Counts by the exact log text and the connection name "Dav". If either changes, the count stays
  // 0 and the checks that nothing synced would pass without proving anything.
  int syncsStarted() const {
    int count = 0;
    for (const auto& line : log.lines) count += line.message == "Syncing remote: Dav";
    return count;
  }
  // Turns the event loop until the condition holds or ten seconds pass.
  bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000) {
    // Measures real time, apart from the manual clock that drives the service.
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < milliseconds) {
      scheduler.runDue();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Asked once more after the loop, so a condition met in the last turn counts even if the time
    // ran out.
    return condition();
  }
  // Lets whatever started settle, then says whether the number of syncs is
  // still the same. Once the service is idle nothing starts unasked.
  bool noMoreSyncsThan(int count) {
    // Work already posted or due has its turn first.
    scheduler.runDue();
    QCoreApplication::processEvents();
    // The count is read only after the service is idle. A service still busy after ten seconds
    // gives false as well.
    return waitFor([&] { return service->isIdle(); }) && syncsStarted() == count;
  }
  // Reads the settings and not the sync object, so it shows what was really stored. It is empty
  // both without a record and without a sync time.
  std::optional<QDateTime> storedLastSynced() const {
    const auto stored = cubit->state().getRemote(QString("Dav"));
    return stored ? stored->as<DavRemoteStorage>()->lastSynced() : std::nullopt;
  }
  // The path needs its leading slash, as in "/remote.qlet".
  QString cached(const QString& path) const {
    return data + "/Remotes/" + ExternalStorage(*dav).directoryName() + "/Documents" + path;
  }

  std::unique_ptr<DavServer> server;
  std::optional<DavRemoteStorage> dav;
  std::shared_ptr<SwitchedConnectivity> connectivity = std::make_shared<SwitchedConnectivity>();
  std::unique_ptr<SyncService> service;
  // Weak pointers, so the list can watch the syncs end without keeping them alive.
  std::vector<std::weak_ptr<RemoteSync>> started;
};

TEST_F(SyncServiceTest, StartUpSyncKeepsOneSyncAndOneStorePerConnection) {
  // A file of the server reaches the cache through the start-up sync.
  test_support::writeBytes(server->root() + "/Documents/remote.qlet", "from the server");
  start(SyncMode::always);
  ASSERT_TRUE(waitFor([&] { return storedLastSynced().has_value(); })) << "the start-up sync stores its time";
  EXPECT_EQ(test_support::readBytes(cached("/remote.qlet")), "from the server");

  ASSERT_EQ(service->syncs().size(), 1u);
  auto sync = service->syncs().front();
  EXPECT_EQ(sync->status(), SyncStatus::synced);
  EXPECT_EQ(sync->connection().as<DavRemoteStorage>()->lastSynced(), storedLastSynced()) << "it carries the new record";
  // The new sync time neither replaces the sync nor leaves a second store over the same cache.
  auto documents = fs->buildDocumentSystem(*cubit->state().getRemote(QString("Dav")));
  // The store built from the updated record must be the very one the sync uses, or local writes
  // would pass it by.
  EXPECT_EQ(documents->fileSystem(), sync->remoteSystem(SyncFileSystemType::documents));
  EXPECT_EQ(service->overviewStream().latest()->status, SyncStatus::synced);
  EXPECT_GE(service->overviewStream().latest()->cachedFiles, 1);

  // A document written locally goes up with a requested sync.
  test_support::await(documents->initialize());
  test_support::await(documents->updateFile("/local.qlet", NoteFile("written here")));
  // A sync saves its time to the settings, so it goes through run, which turns the manual clock
  // too.
  run(service->syncRemote("Dav"));
  EXPECT_TRUE(
      waitFor([&] { return test_support::readBytes(server->root() + "/Documents/local.qlet") == "written here"; }));
  // The second sync stores another time, and the sync object survives that as well.
  EXPECT_EQ(service->syncs().front(), sync);
}

TEST_F(SyncServiceTest, ManualModeSyncsOnlyOnRequest) {
  start(SyncMode::manual);
  // Sets off both automatic causes, the timer and then a reconnection; neither may start a pass in
  // manual mode.
  scheduler.advance(SyncService::kInterval);
  connectivity->change({ConnectivityKind::none});
  connectivity->change({ConnectivityKind::wifi});
  EXPECT_TRUE(noMoreSyncsThan(0));
  run(service->sync());
  EXPECT_EQ(syncsStarted(), 1);
  EXPECT_TRUE(storedLastSynced().has_value());
}

TEST_F(SyncServiceTest, NoMobileSkipsAutomaticSyncsOnMobileData) {
  // Set before start(), so the start-up pass already sees mobile data.
  connectivity->kinds = {ConnectivityKind::mobile};
  start(SyncMode::noMobile);
  scheduler.advance(SyncService::kInterval);
  EXPECT_TRUE(noMoreSyncsThan(0));
  bool skipped = false;
  // The log line shows that a pass was due and was skipped; a count of 0 alone could also mean
  // that nothing triggered it.
  for (const auto& line : log.lines) skipped = skipped || line.message == "Skipping auto-sync on mobile for: Dav";
  EXPECT_TRUE(skipped);
  // A requested sync ignores the mobile limit, which holds for automatic passes only.
  run(service->syncRemote("Dav"));
  EXPECT_EQ(syncsStarted(), 1);
}

TEST_F(SyncServiceTest, TimerAndReconnectionRunOnePassEach) {
  start(SyncMode::always);
  ASSERT_TRUE(waitFor([&] { return storedLastSynced().has_value(); }));
  // The start-up pass must be over first, so that each later step adds exactly one: 1, then 2 by
  // the timer, then 3 by the reconnection.
  ASSERT_TRUE(noMoreSyncsThan(1));
  scheduler.advance(SyncService::kInterval);
  ASSERT_TRUE(waitFor([&] { return syncsStarted() == 2; })) << "the 300 s timer syncs";

  auto remote = service->syncs().front()->remoteSystem(SyncFileSystemType::documents);
  connectivity->change({ConnectivityKind::none});
  // The store's online state has changed by the time change() returns; no event loop turn is
  // needed.
  EXPECT_FALSE(remote->isOnline());
  EXPECT_TRUE(noMoreSyncsThan(2)) << "going offline syncs nothing";
  connectivity->change({ConnectivityKind::wifi});
  EXPECT_TRUE(remote->isOnline());
  ASSERT_TRUE(waitFor([&] { return syncsStarted() == 3; })) << "coming back syncs";
  // From Wi-Fi to Ethernet the network changes but the service was never offline, so this is no
  // reconnection.
  connectivity->change({ConnectivityKind::ethernet});
  EXPECT_TRUE(noMoreSyncsThan(3)) << "already online: no pass";
}

TEST_F(SyncServiceTest, RecordChangesKeepOrReplaceTheSync) {
  start(SyncMode::manual);
  // Held to the end of the test, so the replaced sync can still be compared and asked whether it
  // is disposed.
  auto first = service->getSync("Dav");
  ASSERT_TRUE(first);
  setConnections({dav->withIcon(QByteArray("icon"))});
  EXPECT_EQ(service->syncs().front(), first) << "an icon keeps the sync";

  auto other = std::make_unique<DavServer>(DavServerKind::rclone);
  ASSERT_TRUE(other->ok());
  // The password is written for the record with the new address before the settings switch to it.
  test_support::await(passwords->write(dav->withUrl(other->url()), "p"));
  setConnections({dav->withUrl(other->url())});
  ASSERT_EQ(service->syncs().size(), 1u);
  EXPECT_NE(service->syncs().front(), first) << "another server replaces it";
  EXPECT_TRUE(first->isDisposed());
  EXPECT_TRUE(noMoreSyncsThan(0)) << "the replacement does not sync at once";

  setConnections({});
  EXPECT_TRUE(service->syncs().empty());
  // The overview must be published again when the last connection goes, or it would keep showing
  // old numbers.
  EXPECT_EQ(service->overviewStream().latest()->cachedFiles, 0);
  EXPECT_FALSE(service->getSync("Dav")) << "an unknown identifier has no sync";
}

// The replaced sync finishes the kind on its way and starts no other: the
// new record's folders and sync time are not the old server's to touch.
TEST_F(SyncServiceTest, ASyncWhoseConnectionIsReplacedMeanwhileStopsAfterTheKindOnItsWay) {
  // Switches the templates kind off, so its result is empty in any case; document states and packs
  // are the kinds that show the stop.
  dav = dav->withPaths(dav->paths().inserted("templates", ""));
  auto other = std::make_unique<DavServer>(DavServerKind::rclone);
  ASSERT_TRUE(other->ok());
  test_support::await(passwords->write(dav->withUrl(other->url()), "p"));
  start(SyncMode::manual);
  auto first = service->getSync("Dav");
  // The probe starts the task at once, and it is still waiting for the server when the connection
  // is replaced below.
  test_support::TaskProbe<SyncResults> running(first->sync());
  ASSERT_FALSE(running.done()) << "the first kind waits for the server";
  setConnections({dav->withUrl(other->url())});
  ASSERT_TRUE(first->isDisposed());
  // Disposing does not abandon the task: it ends normally and returns results, with no value for
  // the kinds it did not reach.
  ASSERT_TRUE(waitFor([&] { return running.done(); }));
  ASSERT_FALSE(running.failed());
  const SyncResults& results = *running.value();
  for (const SyncFileSystemType kind :
       {SyncFileSystemType::documentStates, SyncFileSystemType::templates, SyncFileSystemType::packs})
    EXPECT_FALSE(results.at(kind).has_value()) << toString(kind).toStdString();
  // The record of the same name now belongs to the other server, so the old sync must not put its
  // time there.
  EXPECT_FALSE(storedLastSynced().has_value());
}

TEST_F(SyncServiceTest, ConflictIsListedOnceAndResolvingRemovesIt) {
  // Templates is switched off for the last check, which needs a kind without a remote store.
  dav = dav->withPaths(dav->paths().inserted("templates", ""));
  start(SyncMode::manual);
  auto sync = service->getSync("Dav");
  auto remote = sync->remoteSystem(SyncFileSystemType::documents);
  std::vector<QString> told;
  // The subscription needs a name: an unnamed one would end with this statement and hear nothing.
  const Subscription telling =
      service->conflictStream().listen([&](const SyncConflict& conflict) { told.push_back(conflict.path()); });
  // Conflicts are fed straight into the store's stream, the same path twice, so no real clash on
  // the server is needed.
  remote->conflictStream().add(SyncConflict({.path = "/a.qlet"}));
  remote->conflictStream().add(SyncConflict({.path = "/a.qlet"}));
  ASSERT_EQ(sync->state().conflicts.at(SyncFileSystemType::documents).size(), 1u);
  EXPECT_EQ(told, std::vector<QString>{"/a.qlet"}) << "the user is told of a conflict once";
  // Not a conflict the store knows: its unsuccessful result, and the entry still goes.
  const SyncResult result =
      run(sync->resolveConflict(SyncFileSystemType::documents, "/a.qlet", ConflictResolution::keepLocal));
  // The store has no such conflict and reports failure, yet the entry leaves the list, so a stale
  // one cannot get stuck there.
  EXPECT_FALSE(result.success());
  EXPECT_TRUE(sync->state().conflicts.at(SyncFileSystemType::documents).empty());
  EXPECT_THROW(run(sync->resolveConflict(SyncFileSystemType::templates, "/t", ConflictResolution::skip)),
               StorageStateError)
      << "a switched-off kind has no remote store";
}

TEST_F(SyncServiceTest, UnreachableServerFailsTheSyncWithoutNewSyncTime) {
  start(SyncMode::manual);
  auto sync = service->getSync("Dav");
  // Stopped after start(); in manual mode nothing has synced before, so any stored time would come
  // from the failing sync.
  server->stop();
  // The task ends without throwing. The failure shows in the missing result, the error status and
  // the last error.
  const SyncResults results = run(sync->sync());
  EXPECT_FALSE(results.at(SyncFileSystemType::documents).has_value());
  EXPECT_EQ(sync->status(), SyncStatus::error);
  ASSERT_TRUE(sync->state().lastError.has_value());
  EXPECT_EQ(service->overviewStream().latest()->status, SyncStatus::error);
  EXPECT_FALSE(storedLastSynced().has_value());
}

// Needs no server or service. Documents keeps both of its files, the root included, while
// templates drops "/", the empty path and "." and keeps only "/t".
TEST(SyncStateTest, OverviewLeavesOutTheRootsOfWhollyKeptKinds) {
  RemoteSyncState state{.connection = LocalStorage()};
  const auto file = [](const char* path) { return SyncFile({.remote = "Dav", .path = path}); };
  state.files[SyncFileSystemType::documents] = {file("/"), file("/a")};
  state.files[SyncFileSystemType::templates] = {file("/"), file(""), file("."), file("/t")};
  const auto visible = state.visibleFiles();
  EXPECT_EQ(visible.at(SyncFileSystemType::documents).size(), 2u);
  ASSERT_EQ(visible.at(SyncFileSystemType::templates).size(), 1u);
  EXPECT_EQ(visible.at(SyncFileSystemType::templates).front().path(), "/t");
}

}  // namespace
}  // namespace quillet
