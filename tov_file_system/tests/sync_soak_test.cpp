// Two devices of one connection through a long run of random edits, renames
// and deletes on both sides, with full syncs between and the server killed
// and restarted twice: in the end every edit is on the server, in its file
// or in a conflict copy, unless a device deleted a file after seeing it.
// Seeded, so every run makes the same choices; each step waits until the
// device's queue has done what it can.

#include <async_state/tests/sanitized.h>
#include <async_state/time/manual_scheduler.h>

#include <QDirIterator>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "dav_fixture.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;
using test_support::await;
using test_support::DavServer;
using test_support::DavServerKind;
using test_support::readFile;

// Half as long under the sanitizers, where the run's cost is their
// bookkeeping: a hundred steps still take both kills and every kind of edit
// through syncs and conflicts.
constexpr int kSteps = test_support::kSanitized ? 100 : 200;
// The server goes down during these steps and comes back at the next ones.
constexpr int kKills[] = {kSteps * 3 / 10, kSteps * 13 / 20};
constexpr int kRestarts[] = {kSteps * 19 / 40, kSteps * 33 / 40};

struct Device {
  test_support::CacheFolder cache;
  std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
  std::unique_ptr<DavRemoteDirectoryFileSystem> fs;
};

// The marks of the edits ("e17") a file's content holds.
void addMarks(const QByteArray& content, std::set<int>& marks) {
  static const QRegularExpression mark(QStringLiteral("e(\\d+)\n"));
  for (auto m = mark.globalMatch(QString::fromUtf8(content)); m.hasNext();) marks.insert(m.next().captured(1).toInt());
}

// The marks in every file below a folder, and how many files there are.
std::set<int> marksIn(const QString& folder, int* files = nullptr) {
  std::set<int> marks;
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    addMarks(readFile(it.next()), marks);
    if (files) ++*files;
  }
  return marks;
}

class SyncSoakTest : public ::testing::TestWithParam<DavServerKind> {
 protected:
  void SetUp() override {
    test_support::ensureApplication();
    server_ = std::make_unique<DavServer>(GetParam());
    ASSERT_TRUE(server_->ok()) << server_->error().toStdString();
    record_ = test_support::davRecord(server_->url());
    await(passwords_->write(record_, "p"));
    for (Device& d : devices_) {
      d.fs = test_support::davStore(d.cache.path(), record_, passwords_, d.clock);
      await(d.fs->initialize());
    }
  }
  void TearDown() override {
    for (Device& d : devices_) await(d.fs->close());
  }

  QStringList localFiles(const Device& d) const {
    QStringList files;
    QDirIterator it(d.cache.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files.append(it.next().mid(d.cache.path().size()));
    files.sort();
    return files;
  }

  // Waits until the device's queue has done all it can for now: what is
  // left waits for its retry.
  void settle(Device& d) {
    const bool idle = test_support::waitUntil(
        [&] {
          if (d.fs->isSyncing()) return false;
          for (const SyncOperation& op : d.fs->queuedOperations()) {
            if (op.status() == SyncOperationStatus::pending || op.status() == SyncOperationStatus::inProgress)
              return false;
          }
          return true;
        },
        20000);
    ASSERT_TRUE(idle);
  }

  // Time passes for the device: a second while the server is up, so that
  // failed operations come due; next to none while it is down, so that none
  // is tried so often that it is given up.
  void tick(Device& d) {
    d.clock->advance(serverUp_ ? Duration(1s) : Duration(1ms));
    settle(d);
  }

  void syncAndKeepBoth(Device& d, bool& quiet) {
    const auto outcome = await(d.fs->fullSync());
    for (const SyncResult& r : outcome.results) quiet = quiet && r.success() && r.action() == SyncAction::none_;
    const QStringList open = d.fs->openConflicts().keys();
    quiet = quiet && open.isEmpty();
    for (const QString& path : open) {
      try {
        await(d.fs->resolveConflict(path, ConflictResolution::keepBoth));
      } catch (const std::exception&) {
        // The server went away; the next full sync finds the conflict again.
      }
    }
  }

  std::unique_ptr<DavServer> server_;
  std::shared_ptr<InMemoryPasswordStorage> passwords_ = std::make_shared<InMemoryPasswordStorage>();
  DavRemoteStorage record_ = test_support::davRecord({});
  Device devices_[2];
  bool serverUp_ = true;
};

TEST_P(SyncSoakTest, TwoDevicesLoseNoEdit) {
  std::mt19937 random(20261216);
  const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
  const QStringList names = {"/a.qlet", "/b.qlet", "/c.qlet", "/d.qlet", "/e.qlet", "/f/g.qlet", "/f/h.qlet",
                             "/f/i.qlet", "/j/k.qlet", "/j/l.qlet"};
  std::set<int> made;
  std::set<int> deletedSeen;
  QStringList trace;
  int kills = 0;
  for (int step = 0; step < kSteps; ++step) {
    Device& d = devices_[pick(2)];
    const QStringList files = localFiles(d);
    QStringList free;
    for (const QString& name : names) {
      if (!files.contains(name)) free.append(name);
    }
    const char who = &d == &devices_[0] ? 'A' : 'B';
    const int roll = pick(100);
    if (roll < 60 || files.isEmpty() || (roll < 85 && free.isEmpty())) {
      const bool fresh = files.isEmpty() || (!free.isEmpty() && pick(3) == 0);
      const QString path = fresh ? free[pick(int(free.size()))] : files[pick(int(files.size()))];
      const QByteArray before = fresh ? QByteArray() : readFile(d.cache.path() + path);
      trace.append(QStringLiteral("%1 %2 edits %3").arg(step).arg(who).arg(path));
      await(d.fs->updateFile(path, before + "e" + QByteArray::number(step) + '\n'));
      made.insert(step);
    } else if (roll < 85) {
      const QString from = files[pick(int(files.size()))];
      const QString to = free[pick(int(free.size()))];
      trace.append(QStringLiteral("%1 %2 renames %3 to %4").arg(step).arg(who).arg(from, to));
      await(d.fs->moveAsset(from, to));
    } else {
      const QString path = files[pick(int(files.size()))];
      addMarks(readFile(d.cache.path() + path), deletedSeen);
      trace.append(QStringLiteral("%1 %2 deletes %3").arg(step).arg(who).arg(path));
      await(d.fs->deleteAsset(path));
    }
    // Now and then the device compares everything with the server.
    if (pick(100) < 15) {
      bool quiet = true;
      trace.append(QStringLiteral("%1 %2 syncs").arg(step).arg(who));
      syncAndKeepBoth(d, quiet);
    }
    if (kills < 2 && step == kKills[kills]) {
      // Down while the step's requests may still be on their way.
      server_->stop();
      serverUp_ = false;
    }
    if (!serverUp_ && kills < 2 && step == kRestarts[kills]) {
      server_->restart();
      ASSERT_TRUE(server_->ok()) << server_->error().toStdString();
      serverUp_ = true;
      ++kills;
    }
    tick(d);
    // Nothing is ever lost on the way either: every mark is in a cache or
    // on the server until a device that saw it deletes it.
    std::set<int> kept = marksIn(server_->root() + "/Documents");
    for (const Device& e : devices_) {
      const std::set<int> cached = marksIn(e.cache.path());
      kept.insert(cached.begin(), cached.end());
    }
    for (int mark : made) {
      if (!kept.count(mark) && !deletedSeen.count(mark)) {
        ADD_FAILURE() << "e" << mark << " was lost at step " << step << ":\n"
                      << trace.mid(std::max<qsizetype>(0, trace.size() - 20)).join('\n').toStdString();
        deletedSeen.insert(mark);
      }
    }
  }
  ASSERT_EQ(kills, 2);

  // Both devices sync until nothing is left to do.
  bool quiet = false;
  for (int round = 0; round < 10 && !quiet; ++round) {
    quiet = true;
    for (Device& d : devices_) {
      // Whatever failed is due again, and the loop starts as it does when
      // the network comes back.
      d.clock->advance(1min);
      await(d.fs->resumeQueue());
      settle(d);
      syncAndKeepBoth(d, quiet);
      settle(d);
      quiet = quiet && d.fs->queuedOperations().empty();
    }
  }
  EXPECT_TRUE(quiet) << "the devices did not come to rest";
  for (const Device& d : devices_) {
    for (const SyncOperation& op : d.fs->queuedOperations()) ADD_FAILURE() << op.toString().toStdString();
  }

  int files = 0;
  const std::set<int> onServer = marksIn(server_->root() + "/Documents", &files);
  std::vector<int> lost;
  for (int mark : made) {
    if (!onServer.count(mark) && !deletedSeen.count(mark)) lost.push_back(mark);
  }
  EXPECT_TRUE(lost.empty()) << lost.size() << " edits lost, the first e" << (lost.empty() ? -1 : lost.front());
  std::printf("[ soak     ] %zu edits, %zu of them deleted after being seen, %d files on the server\n", made.size(),
              deletedSeen.size(), files);
}

// Not against nginx: its listings give no ETag and its times whole seconds,
// so at this test's pace two versions of one size in one second cannot be
// told apart (a limit of such servers, which a person's edits do not reach).
INSTANTIATE_TEST_SUITE_P(Servers, SyncSoakTest, ::testing::Values(DavServerKind::rclone, DavServerKind::apache),
                         [](const auto& info) { return std::string(test_support::nameOf(info.param)); });

}  // namespace
}  // namespace quillet
