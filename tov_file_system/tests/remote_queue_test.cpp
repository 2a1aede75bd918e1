// The sync queue over a scripted server and a manual clock: retries,
// coalescing, persistence and the cache rules, without a network.

#include <async_state/time/manual_scheduler.h>
#include <tov_file_system/api/file_system_errors.h>
#include <tov_file_system/remote/network_exception.h>
#include <tov_file_system/remote/remote_file_system.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "test_support.h"

namespace quillet {
namespace {

using test_support::await;

// A server that records the uploads and fails them while told to.
class ScriptedRemote : public RemoteFileSystem {
 public:
  // The scheduler handed in is the one the base class gets, so in these tests retries come due
  // when the test advances its manual clock.
  ScriptedRemote(const QString& cache, std::shared_ptr<Scheduler> scheduler)
      : RemoteFileSystem(test_support::configIn(cache), {}, std::move(scheduler)),
        record_(DavRemoteStorage({.username = "u", .url = "https://dav.example/"})) {}

  const DavRemoteStorage& remoteStorage() const override { return record_; }
  QCoro::Task<bool> isInitialized() override { co_return true; }
  QCoro::Task<> runInitialize() override { co_return; }
  // The scripted server has no content or metadata to give: this and the two methods after it
  // answer nullopt, so the tests see only what the queue and the cache do.
  QCoro::Task<Snapshot> fetchRemoteAsset(QString, std::optional<QDateTime>, std::optional<std::int64_t>,
                                         bool) override {
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<RemoteMetadata>> getRemoteMetadata(QString) override { co_return std::nullopt; }
  QCoro::Task<std::optional<RemoteMetadata>> downloadRemoteFile(QString, DownloadSink, DownloadOptions) override {
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<RemoteMetadata>> uploadFile(QString path, QByteArray data, UploadCondition) override {
    // Recorded before the failure check, so the size of uploads counts attempts, failed ones
    // included. The retry test depends on this order.
    uploads.emplace_back(path, data);
    if (failing) throw NetworkException("Network error: down", NetworkErrorType::connection);
    // The ETag is the attempt count in quotes, "1" and then "2", so no two uploads to one server
    // object get the same one.
    co_return RemoteMetadata{.etag = "\"" + QString::number(uploads.size()) + "\""};
  }
  QCoro::Task<> moveRemoteAsset(QString from, QString to) override {
    moves.emplace_back(from, to);
    co_return;
  }
  QCoro::Task<> deleteRemoteAsset(QString path, DeleteCondition) override {
    deletes.push_back(path);
    co_return;
  }
  QCoro::Task<> createRemoteDirectory(QString) override { co_return; }

  // Read at each upload attempt, so a test can change it midway. Moves and deletes succeed
  // whatever it says.
  bool failing = false;
  std::vector<std::pair<QString, QByteArray>> uploads;
  std::vector<std::pair<QString, QString>> moves;
  std::vector<QString> deletes;

 private:
  DavRemoteStorage record_;
};

class RemoteQueueTest : public ::testing::Test {
 protected:
  QTemporaryDir dir_;
  // Shared with each remote a test creates, so time does not start over when a second remote takes
  // the first one's place.
  std::shared_ptr<ManualScheduler> clock_ = std::make_shared<ManualScheduler>();
  QString cache() const { return dir_.path() + "/Documents"; }
};

TEST_F(RemoteQueueTest, ALoneFailingUploadIsTriedFiveTimesWithGrowingDelays) {
  ScriptedRemote remote(cache(), clock_);
  remote.failing = true;
  std::vector<SyncEvent> events;
  const Subscription listening = remote.eventStream().listen([&](const SyncEvent& e) { events.push_back(e); });
  // The first attempt is made within this call, before the clock moves. The four retries below
  // bring the total to five.
  await(remote.updateFile("/a.qlet", "a"));
  ASSERT_EQ(remote.uploads.size(), 1u);
  for (const int delay : {2, 4, 8, 16}) {
    // Stops one millisecond short of the retry. For the delay of 4 that is 3999 ms with still two
    // uploads; the last millisecond brings the third.
    clock_->advance(std::chrono::milliseconds(delay * 1000 - 1));
    EXPECT_EQ(remote.uploads.size(), size_t(1 + (delay == 2 ? 0 : delay == 4 ? 1 : delay == 8 ? 2 : 3)));
    clock_->advance(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(remote.uploads.size(), 5u);
  // Far longer than the longest delay of 16 seconds, so a sixth attempt would show up here.
  clock_->advance(std::chrono::minutes(10));
  EXPECT_EQ(remote.uploads.size(), 5u);
  // An operation that was given up stays in the queue with its status and last error.
  ASSERT_EQ(remote.queuedOperations().size(), 1u);
  EXPECT_EQ(remote.queuedOperations()[0].status(), SyncOperationStatus::permanentlyFailed);
  EXPECT_EQ(remote.queuedOperations()[0].lastError(),
            "NetworkException: Network error: down (type: NetworkErrorType.connection)");
  // The last event is completed although the upload never got through, so it does not stand for
  // success.
  EXPECT_EQ(events.back().type(), SyncEventType::completed);
  // A newer save replaces the operation that was given up, and goes through.
  remote.failing = false;
  await(remote.updateFile("/a.qlet", "a2"));
  EXPECT_TRUE(remote.queuedOperations().empty());
  EXPECT_EQ(remote.uploads.back().second, "a2");
  await(remote.close());
}

TEST_F(RemoteQueueTest, OfflineWritesCoalesceFollowRenamesAndSurviveARestart) {
  {
    // The block ends this remote's life before another one opens the same cache folder.
    ScriptedRemote remote(cache(), clock_);
    remote.setOnlineStatus(false);
    await(remote.updateFile("/draft.qlet", "1"));
    await(remote.updateFile("/draft.qlet", "2"));
    EXPECT_EQ(remote.queuedOperations().size(), 1u) << "the older update is dropped";
    await(remote.moveAsset("/draft.qlet", "/Plan.qlet"));
    // The scripted server keeps no record of new directories; this operation shows only in the
    // queue, which must be empty after the restart.
    await(remote.createDirectory("/Empty"));
    EXPECT_TRUE(remote.uploads.empty());
    await(remote.close());
  }
  // Only the folder and the clock are common to both remotes, so the waiting operations have to
  // come from what the first one left on disk.
  ScriptedRemote restarted(cache(), clock_);
  await(restarted.resumeQueue());
  // Never on the server, so no move: the upload followed the file.
  ASSERT_EQ(restarted.uploads.size(), 1u);
  EXPECT_EQ(restarted.uploads[0], std::make_pair(QString("/Plan.qlet"), QByteArray("2")));
  EXPECT_TRUE(restarted.moves.empty());
  EXPECT_TRUE(restarted.queuedOperations().empty());

  // Once on the server, a rename moves it there before the new content goes up.
  restarted.setOnlineStatus(false);
  await(restarted.updateFile("/Plan.qlet", "3"));
  await(restarted.moveAsset("/Plan.qlet", "/Final.qlet"));
  // Going online runs the queue at once: the checks follow without advancing the clock.
  restarted.setOnlineStatus(true);
  ASSERT_EQ(restarted.moves.size(), 1u);
  EXPECT_EQ(restarted.moves[0], std::make_pair(QString("/Plan.qlet"), QString("/Final.qlet")));
  EXPECT_EQ(restarted.uploads.back(), std::make_pair(QString("/Final.qlet"), QByteArray("3")));
  await(restarted.close());
}

TEST_F(RemoteQueueTest, CacheRules) {
  ScriptedRemote remote(cache(), clock_);
  await(remote.createDirectory("/folder"));
  // The path is already a folder, so content cannot be cached there as a file.
  EXPECT_THROW(await(remote.cacheContent("/folder", "x")), FileSystemError);
  await(remote.updateFile("/folder/sub/a.qlet", "a"));
  await(remote.deleteAsset("/folder"));
  EXPECT_FALSE(QDir(cache() + "/folder").exists());
  // One delete for the whole folder reaches the server, with none for the file inside it.
  EXPECT_EQ(remote.deletes, std::vector<QString>({"/folder"}));
  EXPECT_THROW(await(remote.readAsset("/../outside")), InvalidArgumentError);
  // Offline, a file that is not cached cannot be read.
  remote.setOnlineStatus(false);
  // Caught by hand because the message is checked as well as the type; ADD_FAILURE reports a read
  // that returns normally.
  try {
    await(remote.readAsset("/missing.qlet"));
    ADD_FAILURE();
  } catch (const NetworkException& e) {
    EXPECT_EQ(e.message(), "Offline");
  }
  await(remote.close());
}

}  // namespace
}  // namespace quillet
