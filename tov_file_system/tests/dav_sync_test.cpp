// Sync never loses a version: against real servers, with another device
// playing through the served folder, and a stub in front that lets it act
// between two requests of ours.

#include <tov_file_system/remote/network_exception.h>

#include <gtest/gtest.h>

#include "dav_fixture.h"

namespace quillet {
namespace {

using test_support::await;
using test_support::DavServerKind;
using test_support::HttpAnswer;
using test_support::HttpRequest;
using test_support::readFile;
using test_support::waitUntil;
using test_support::writeFile;

class DavSyncTest : public test_support::ProxiedDavTest {
 protected:
  void drain(RemoteFileSystem& fs) {
    ASSERT_TRUE(waitUntil([&] { return test_support::queueDrained(fs); }))
        << fs.queuedOperations().front().lastError().value_or("").toStdString();
  }
  static QStringList conflictCopies(const QString& folder, const QString& stem) {
    return QDir(folder).entryList({stem + " (conflict *"}, QDir::Files);
  }
};

TEST_P(DavSyncTest, ASaveWhileTheOtherVersionDownloadsKeepsBoth) {
  test_support::CacheFolder cacheB;
  auto b = device(cacheB);
  await(b->updateFile("/a.qlet", "v1", {.forceSync = true}));
  writeBehind("/a.qlet", "v2 from A");
  // B saves just as the bytes of A's version are on their way.
  handle = [&](const HttpRequest& r) -> std::optional<HttpAnswer> {
    if (r.method == "GET" && r.target == "/Documents/a.qlet") {
      writeFile(cacheB.path() + "/a.qlet", "saved on B", QDateTime::currentDateTime().addSecs(5));
      handle = {};
    }
    return std::nullopt;
  };
  await(b->fullSync());
  EXPECT_EQ(readFile(cacheB.path() + "/a.qlet"), "saved on B");
  EXPECT_EQ(readFile(served("/a.qlet")), "v2 from A");
  ASSERT_TRUE(b->openConflicts().contains("/a.qlet"));
  // The user keeps both: nothing of either is lost.
  await(b->resolveConflict("/a.qlet", ConflictResolution::keepBoth));
  drain(*b);
  EXPECT_EQ(readFile(cacheB.path() + "/a.qlet"), "v2 from A");
  const QStringList copies = conflictCopies(served(""), "a");
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(readFile(served("/" + copies[0])), "saved on B");
  await(b->close());
}

TEST_P(DavSyncTest, ADeleteRemovesOnlyTheVersionItSynced) {
  test_support::CacheFolder cache;
  auto fs = device(cache);
  await(fs->updateFile("/d.qlet", "v1", {.forceSync = true}));
  await(fs->updateFile("/folder/mine.qlet", "mine", {.forceSync = true}));
  await(fs->updateFile("/gone.qlet", "gone", {.forceSync = true}));
  // Another device changes one file, adds one to the folder, and a third
  // appears under a name this device wrote but never synced.
  writeBehind("/d.qlet", "theirs");
  writeBehind("/folder/new.qlet", "new");
  fs->setOnlineStatus(false);
  await(fs->updateFile("/never.qlet", "never synced"));
  writeBehind("/never.qlet", "theirs too");
  for (const char* path : {"/d.qlet", "/folder", "/gone.qlet", "/never.qlet"}) await(fs->deleteAsset(path));
  fs->setOnlineStatus(true);
  drain(*fs);
  EXPECT_EQ(readFile(served("/d.qlet")), "theirs");
  EXPECT_EQ(readFile(served("/folder/new.qlet")), "new");
  EXPECT_EQ(readFile(served("/never.qlet")), "theirs too");
  EXPECT_FALSE(QFileInfo::exists(served("/folder/mine.qlet")));
  EXPECT_FALSE(QFileInfo::exists(served("/gone.qlet")));
  EXPECT_TRUE(fs->openConflicts().contains("/d.qlet"));
  EXPECT_TRUE(fs->openConflicts().contains("/folder"));
  // What stayed comes back here with the next sync.
  await(fs->fullSync());
  EXPECT_EQ(readFile(cache.path() + "/d.qlet"), "theirs");
  EXPECT_EQ(readFile(cache.path() + "/folder/new.qlet"), "new");
  await(fs->close());
}

TEST_P(DavSyncTest, FoldersOfAConnectionThatNeverSyncedSyncOnce) {
  writeBehind("/F1/a.qlet", "a");
  writeBehind("/F1/F2/b.qlet", "b");
  test_support::CacheFolder cache;
  auto fs = device(cache);
  ASSERT_FALSE(record_.lastSynced());
  const auto first = await(fs->fullSync());
  EXPECT_EQ(first.failureCount(), 0) << first.describe().toStdString();
  EXPECT_EQ(readFile(cache.path() + "/F1/F2/b.qlet"), "b");
  const size_t before = proxy_->requests().size();
  const auto second = await(fs->fullSync());
  EXPECT_EQ(second.downloadedCount(), 0) << second.describe().toStdString();
  EXPECT_EQ(second.uploadedCount(), 0);
  for (const SyncResult& result : second.results) {
    EXPECT_EQ(result.action(), SyncAction::none_) << result.describe().toStdString();
  }
  for (size_t i = before; i < proxy_->requests().size(); ++i) {
    const QByteArray method = proxy_->requests()[i].method;
    EXPECT_TRUE(method == "PROPFIND") << method.toStdString() << ' ' << proxy_->requests()[i].target.toStdString();
  }
  await(fs->close());
}

TEST_P(DavSyncTest, AnUploadTakesItsVersionFromItsOwnAnswer) {
  test_support::CacheFolder cache;
  auto fs = device(cache);
  // Another device writes right after our PUT is answered, before anything
  // else of ours reaches the server.
  rewrite = [&](const HttpRequest& r, HttpAnswer&) {
    if (r.method == "PUT" && r.target == "/Documents/e.qlet") writeBehind("/e.qlet", "the other device's");
  };
  await(fs->updateFile("/e.qlet", "ours", {.forceSync = true}));
  rewrite = {};
  await(fs->fullSync());
  // Theirs is taken for theirs: it comes down, or, where the server cannot
  // tell whose it is, both are a conflict; it is never taken for ours.
  const bool downloaded = readFile(cache.path() + "/e.qlet") == "the other device's";
  EXPECT_TRUE(downloaded || fs->openConflicts().contains("/e.qlet"));
  EXPECT_EQ(readFile(served("/e.qlet")), "the other device's");
  await(fs->close());
}

TEST_P(DavSyncTest, ARenameOntoANameAnotherDeviceTookKeepsTheRenamedFileAsACopy) {
  test_support::CacheFolder cache;
  auto fs = device(cache);
  await(fs->updateFile("/r.qlet", "mine", {.forceSync = true}));
  writeBehind("/taken.qlet", "theirs");
  // The server itself never moves over a name that exists.
  EXPECT_THROW(await(fs->moveRemoteAsset("/r.qlet", "/taken.qlet")), RemoteDestinationTakenException);
  EXPECT_EQ(readFile(served("/taken.qlet")), "theirs");
  EXPECT_EQ(readFile(served("/r.qlet")), "mine");

  std::vector<SyncConflict> told;
  const Subscription listening = fs->conflictStream().listen([&](const SyncConflict& c) { told.push_back(c); });
  fs->setOnlineStatus(false);
  await(fs->moveAsset("/r.qlet", "/taken.qlet"));
  // A full sync before the queue runs leaves the rename to the queue.
  const auto early = await(fs->fullSync());
  EXPECT_EQ(early.failureCount(), 0) << early.describe().toStdString();
  EXPECT_EQ(readFile(cache.path() + "/taken.qlet"), "mine");
  EXPECT_FALSE(QFileInfo::exists(cache.path() + "/r.qlet"));

  fs->setOnlineStatus(true);
  drain(*fs);
  EXPECT_EQ(readFile(served("/taken.qlet")), "theirs");
  EXPECT_FALSE(QFileInfo::exists(served("/r.qlet")));
  const QStringList copies = conflictCopies(served(""), "taken");
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(readFile(served("/" + copies[0])), "mine");
  EXPECT_EQ(readFile(cache.path() + "/" + copies[0]), "mine");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].path(), "/taken.qlet");
  EXPECT_EQ(told[0].keptAs(), "/" + copies[0]);

  const auto after = await(fs->fullSync());
  EXPECT_EQ(after.failureCount(), 0) << after.describe().toStdString();
  EXPECT_EQ(readFile(cache.path() + "/taken.qlet"), "theirs");
  EXPECT_EQ(readFile(cache.path() + "/" + copies[0]), "mine");
  EXPECT_FALSE(QFileInfo::exists(cache.path() + "/r.qlet"));
  await(fs->close());
}

TEST_P(DavSyncTest, AFullSyncSeesWhatOnlyOneSideHolds) {
  test_support::CacheFolder cache;
  auto fs = device(cache);
  await(fs->updateFile("/gone.qlet", "gone", {.forceSync = true}));
  await(fs->updateFile("/kept.qlet", "kept", {.forceSync = true}));
  // A file only the cache holds (its queued upload was given up, say), and
  // two that another device removed, one of them edited here since.
  writeFile(cache.path() + "/only here.qlet", "only here");
  QFile::remove(served("/gone.qlet"));
  QFile::remove(served("/kept.qlet"));
  writeFile(cache.path() + "/kept.qlet", "kept, edited here", QDateTime::currentDateTime().addSecs(5));
  const auto outcome = await(fs->fullSync());
  EXPECT_EQ(outcome.failureCount(), 0) << outcome.describe().toStdString();
  EXPECT_EQ(readFile(served("/only here.qlet")), "only here");
  EXPECT_FALSE(QFileInfo::exists(cache.path() + "/gone.qlet"));
  EXPECT_EQ(readFile(served("/kept.qlet")), "kept, edited here");
  await(fs->close());
}

TEST_P(DavSyncTest, ACachedCopyThatHoldsTheOnlyVersionOfAnEditIsNeverDropped) {
  test_support::CacheFolder cache;
  auto fs = device(cache);
  await(fs->updateFile("/synced.qlet", "synced", {.forceSync = true}));
  await(fs->updateFile("/both.qlet", "v1", {.forceSync = true}));
  // Another device changes both.qlet while this one saves it: a conflict.
  writeBehind("/both.qlet", "theirs");
  await(fs->updateFile("/both.qlet", "mine"));
  drain(*fs);
  ASSERT_TRUE(fs->openConflicts().contains("/both.qlet"));
  // And an edit still waiting for the server.
  fs->setOnlineStatus(false);
  await(fs->updateFile("/unsent.qlet", "a stroke"));

  EXPECT_EQ(await(fs->pendingChanges("/")), QStringList({"/both.qlet", "/unsent.qlet"}));
  struct Case {
    const char* path;
    bool conflict;
  };
  for (const Case& c : {Case{"/both.qlet", true}, Case{"/unsent.qlet", false}}) {
    SCOPED_TRACE(c.path);
    try {
      await(fs->deleteCachedContent(c.path));
      ADD_FAILURE() << "the only copy of an edit was dropped";
    } catch (const PendingChangesError& e) {
      EXPECT_EQ(e.isConflict(), c.conflict);
    }
  }
  EXPECT_EQ(readFile(cache.path() + "/both.qlet"), "mine");
  EXPECT_EQ(readFile(cache.path() + "/unsent.qlet"), "a stroke");
  // What the server holds as it is here may go; the server keeps it.
  await(fs->deleteCachedContent("/synced.qlet"));
  EXPECT_FALSE(QFileInfo::exists(cache.path() + "/synced.qlet"));
  EXPECT_EQ(readFile(served("/synced.qlet")), "synced");
  await(fs->close());
}

TEST_P(DavSyncTest, AFullSyncCountsAnOpenConflictAsFailed) {
  test_support::CacheFolder cache;
  auto fs = device(cache);
  await(fs->updateFile("/c.qlet", "v1", {.forceSync = true}));
  writeBehind("/c.qlet", "theirs");
  writeFile(cache.path() + "/c.qlet", "mine", QDateTime::currentDateTime().addSecs(5));
  const auto outcome = await(fs->fullSync());
  EXPECT_TRUE(fs->openConflicts().contains("/c.qlet"));
  EXPECT_EQ(outcome.failureCount(), 1) << outcome.describe().toStdString();
  EXPECT_TRUE(outcome.describe().contains("failed: 1")) << outcome.describe().toStdString();
  await(fs->close());
}

TEST_P(DavSyncTest, OpeningTakesTheServersNewerVersionUnlessThisDeviceChangedItToo) {
  test_support::CacheFolder cache;
  auto fs = device(cache);
  await(fs->updateFile("/n.qlet", "v1", {.forceSync = true}));
  writeBehind("/n.qlet", "v2 from the other device");
  const size_t before = proxy_->requests().size();
  EXPECT_EQ(await(fs->refreshForOpen("/n.qlet")).outcome, FreshOpen::downloaded);
  EXPECT_EQ(readFile(cache.path() + "/n.qlet"), "v2 from the other device");
  EXPECT_GT(proxy_->requests().size(), before);
  // Opened again, one conditional request, which the server answers without a body.
  const size_t again = proxy_->requests().size();
  EXPECT_EQ(await(fs->refreshForOpen("/n.qlet")).outcome, FreshOpen::current);
  ASSERT_EQ(proxy_->requests().size(), again + 1);
  EXPECT_EQ(proxy_->requests().back().method, "GET");
  EXPECT_FALSE(proxy_->requests().back().header("if-none-match").isEmpty());
  // A save here that the server has not seen, and a change there: both stay.
  fs->setOnlineStatus(false);
  await(fs->updateFile("/n.qlet", "edited here"));
  writeBehind("/n.qlet", "v3, written later on the other device");
  EXPECT_EQ(await(fs->refreshForOpen("/n.qlet")).outcome, FreshOpen::conflict);
  EXPECT_EQ(readFile(cache.path() + "/n.qlet"), "edited here");
  EXPECT_TRUE(fs->openConflicts().contains("/n.qlet"));
  // Without the server the cached copy opens as it is.
  proxy_.reset();
  const FreshOpenResult offline = await(fs->refreshForOpen("/n.qlet"));
  EXPECT_EQ(offline.outcome, FreshOpen::offline);
  EXPECT_TRUE(offline.error.has_value());
  EXPECT_EQ(readFile(cache.path() + "/n.qlet"), "edited here");
  await(fs->close());
}

TEST_P(DavSyncTest, AFileReadFromTheServerIsKeptAsItsVersionSoItsSaveIsNoConflict) {
  writeBehind("/theirs.qlet", "written on the other device");
  test_support::CacheFolder cache;
  auto fs = device(cache);
  const auto read = await(fs->readAsset("/theirs.qlet"));
  ASSERT_TRUE(read && read->asFile() && read->asFile()->data());
  EXPECT_EQ(*read->asFile()->data(), "written on the other device");
  EXPECT_EQ(readFile(cache.path() + "/theirs.qlet"), "written on the other device");
  await(fs->updateFile("/theirs.qlet", "edited here"));
  drain(*fs);
  EXPECT_FALSE(fs->openConflicts().contains("/theirs.qlet"));
  EXPECT_EQ(readFile(served("/theirs.qlet")), "edited here");
  await(fs->close());
}

TEST_P(DavSyncTest, AReadAndASyncThatBringTheSameVersionAtOnceMakeNoConflict) {
  writeBehind("/both.qlet", "the server's only version");
  test_support::CacheFolder cache;
  auto fs = device(cache);
  // As the files view reads a note's data while the start-up sync brings it.
  auto syncing = fs->fullSync();
  auto reading = fs->readAsset("/both.qlet");
  const auto read = await(std::move(reading));
  const auto outcome = await(std::move(syncing));
  ASSERT_TRUE(read && read->asFile());
  EXPECT_EQ(outcome.failureCount(), 0) << outcome.describe().toStdString();
  EXPECT_FALSE(fs->openConflicts().contains("/both.qlet"));
  EXPECT_EQ(readFile(cache.path() + "/both.qlet"), "the server's only version");
  await(fs->close());
}

TEST_P(DavSyncTest, ASaveSentAtOnceWhileAFullSyncSendsTheSameFileMakesNoConflict) {
  test_support::CacheFolder cache;
  // Here only, as no sync has seen it yet.
  writeFile(cache.path() + "/backup.zip", "this device's first version");
  auto fs = device(cache);
  // A save sent at once (as a backup is) just as the full sync sends the file.
  std::optional<QCoro::Task<>> saving;
  auto listening = fs->eventStream().listen([&](const SyncEvent& event) {
    if (saving || event.type() != SyncEventType::fileStarted || event.path() != "/backup.zip") return;
    saving.emplace(fs->updateFile("/backup.zip", "this device's second version", {.forceSync = true}));
  });
  const auto outcome = await(fs->fullSync());
  ASSERT_TRUE(saving);
  await(std::move(*saving));
  listening.cancel();
  EXPECT_EQ(outcome.failureCount(), 0) << outcome.describe().toStdString();
  EXPECT_TRUE(fs->openConflicts().isEmpty());
  drain(*fs);
  EXPECT_EQ(readFile(served("/backup.zip")), "this device's second version");
  await(fs->close());
}

INSTANTIATE_TEST_SUITE_P(Servers, DavSyncTest,
                         ::testing::Values(DavServerKind::rclone, DavServerKind::apache, DavServerKind::nginx),
                         [](const auto& info) { return std::string(test_support::nameOf(info.param)); });

}  // namespace
}  // namespace quillet
