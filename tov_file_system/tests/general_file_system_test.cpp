/*
 * Checks path normalisation directly, then uses in-memory stores for absolute paths, failed resets
 * and implied folders, and a mix of stores for fetching across connections. SlowDeletions holds
 * deletions at a gate, which lets the reset test look at the state halfway through. The last test
 * feeds the same locations once as a list and once through a generator and expects equal results.
 * Each test builds its own stores, so their order does not matter.
 */
#include <tov_file_system/api/fetch_assets_global.h>
#include <tov_file_system/api/file_system_errors.h>
#include <tov_file_system/api/io_directory_file_system.h>
#include <tov_file_system/api/mock_file_system.h>

#include <async_state/async/completer.h>
#include <async_state/async/ready_task.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "test_support.h"

namespace quillet {
namespace {

using test_support::await;
using test_support::configIn;

// Backslashes turn into slashes, empty and "." segments vanish, and ".." removes the segment
// before it: a/./b/../c/ goes from a, b back to a, then to a, c, giving /a/c.
TEST(NormalizePath, CanonicalFormFromTheRoot) {
  const std::pair<const char*, const char*> rows[] = {
      {"", "/"},     {"a\\b", "/a/b"}, {"a/./b/../c/", "/a/c"}, {"a//b", "/a/b"},      {"a/b/..", "/a"},
      {"a/..", "/"}, {"/", "/"},       {"./x", "/x"},           {"ab:c/d", "/ab:c/d"},  // only a drive ("c:") at the
                                                                                        // start names another place
  };
  for (const auto& [path, expected] : rows) EXPECT_EQ(GeneralFileSystem::normalizePath(path), expected) << path;
  // The relative form is the same path without its leading slash, so the root becomes an empty
  // string.
  EXPECT_EQ(GeneralFileSystem::normalizeRelativePath("/a/b/"), "a/b");
  EXPECT_EQ(GeneralFileSystem::normalizeRelativePath(""), "");
  // The surrogate rows cover a high half followed by an ordinary character, a pair in the wrong
  // order, and a high half at the very end, where there is no next character to look at.
  const std::pair<QString, const char*> refused[] = {
      {QString("a") + QChar(0) + "b.qlet", "Path must not contain a NUL character"},
      {QString("a") + QChar(0xD800) + ".qlet", "Path must be valid Unicode text"},
      {QString("a") + QChar(0xDC00) + QChar(0xD800) + ".qlet", "Path must be valid Unicode text"},
      {QString("a") + QChar(0xD800), "Path must be valid Unicode text"},
  };
  for (const auto& [path, message] : refused) {
    try {
      GeneralFileSystem::normalizePath(path);
      ADD_FAILURE() << message;
    } catch (const InvalidArgumentError& e) {
      EXPECT_EQ(e.message(), message);
      EXPECT_EQ(e.name(), "path");
    }
  }
  // A surrogate pair is one character, a name like any other.
  const QString emoji = QString("a") + QChar(0xD83D) + QChar(0xDE00) + ".qlet";
  EXPECT_EQ(GeneralFileSystem::normalizePath(emoji), u'/' + emoji);
  // A leading slash does not make ".." harmless at the root, and a drive is refused even with
  // nothing after it. "a/../../x" fails only at its second "..", so the depth has to be followed
  // segment by segment.
  for (const char* path : {"/../a", "a/../../x", "../x", "..", "C:/Windows", "d:"}) {
    try {
      GeneralFileSystem::normalizePath(path);
      ADD_FAILURE() << path;
    } catch (const InvalidArgumentError& e) {
      EXPECT_EQ(e.message(), "Path must stay inside the storage directory");
      EXPECT_EQ(e.name(), "path");
    }
  }
}

TEST(GetAbsolutePath, StaysInsideTheStorageDirectory) {
  // The configured directory ends in a slash; the results show that it is dropped and not doubled
  // when a path is joined on.
  MockFileSystem fs(configIn("/data/Documents/"));
  EXPECT_EQ(await(fs.getAbsolutePath("")), "/data/Documents");
  EXPECT_EQ(await(fs.getAbsolutePath("/")), "/data/Documents");
  EXPECT_EQ(await(fs.getAbsolutePath("a/../b.qlet")), "/data/Documents/b.qlet");
  // This would name a sibling of the storage directory.
  EXPECT_THROW(await(fs.getAbsolutePath("../Templates/x")), InvalidArgumentError);
}

// A store whose deletions wait for the test, and fail for one path.
class SlowDeletions : public MockFileSystem {
 public:
  using MockFileSystem::MockFileSystem;
  // Counts the call before waiting, so the test can tell deletions that have begun from those that
  // have finished. The stuck path throws before the base class is reached and therefore keeps its
  // file.
  QCoro::Task<> deleteAsset(QString path) override {
    ++started;
    auto waiting = gate.wait();
    co_await waiting;
    if (path == u"/stuck.qlet") throw FileSystemError(QStringLiteral("File in use"), path);
    auto deleting = MockFileSystem::deleteAsset(path);
    co_await deleting;
  }
  // Shared by all deletions. Once completed it stays open, so deletions that begin later pass
  // straight through.
  Completer<> gate;
  int started = 0;
};

TEST(Reset, WaitsForEveryDeletionAndReportsItsErrors) {
  SlowDeletions fs(configIn("/data"));
  int initialised = 0;
  // Runs only when the store is being set up, so the counter shows whether initialisation got that
  // far.
  fs.setCreateDefault([&initialised](DirectoryFileSystem&) {
    ++initialised;
    return readyTask();
  });
  await(fs.updateFile("/a.qlet", "a"));
  await(fs.updateFile("/stuck.qlet", "s"));
  await(fs.updateFile("/dir/b.qlet", "b"));

  auto outcome = std::make_shared<test_support::Outcome<void>>();
  // Starts the task without waiting for its end; an ordinary await could not return while the gate
  // is closed.
  test_support::drive(outcome, fs.initialize(true));
  // The first deletion has started; nothing is initialised while it runs.
  EXPECT_EQ(fs.started, 1);
  EXPECT_FALSE(outcome->done);
  EXPECT_EQ(initialised, 0);
  fs.gate.complete();
  // Completing the gate resumes the waiting coroutine, and the whole reset has run to its end by
  // this line.
  ASSERT_TRUE(outcome->done);
  // The count went from one to three: deletions run one after another, and the failed one does not
  // keep the rest from being tried.
  EXPECT_EQ(fs.started, 3);
  ASSERT_TRUE(outcome->error);
  try {
    std::rethrow_exception(outcome->error);
  } catch (const FileSystemError& e) {
    // The collected message puts the path before the cause, so several failures could be told
    // apart.
    EXPECT_TRUE(e.message().contains("/stuck.qlet: File in use")) << e.what();
  }
  // The others are gone; the store was not set up over a half-reset state.
  EXPECT_EQ(initialised, 0);
  // Only the stuck file remains.
  EXPECT_EQ(fs.content().entries().size(), 1u);
}

// Folders are not stored here but derived from the paths of the files, which is why creating an
// empty one leaves nothing to read.
TEST(MockFileSystem, FoldersExistThroughTheirFiles) {
  MockFileSystem fs(configIn("/data"));
  EXPECT_TRUE(await(fs.readAsset("/"))->asDirectory()->assets().empty());
  EXPECT_FALSE(await(fs.readAsset("/x")));
  await(fs.updateFile("/a/b.qlet", "1"));
  const auto root = await(fs.readAsset("/"));
  ASSERT_EQ(root->asDirectory()->assets().size(), 1u);
  EXPECT_TRUE(root->asDirectory()->assets()[0].isDirectory());
  EXPECT_EQ(root->asDirectory()->assets()[0].location().path(), "/a");
  // A bare prefix of a file name is not a folder; only a whole segment counts.
  EXPECT_FALSE(await(fs.readAsset("/a/b")));
  await(fs.createDirectory("/empty"));
  EXPECT_FALSE(await(fs.readAsset("/empty")));
  // Moving onto a stored file replaces it here.
  await(fs.updateFile("/c.qlet", "c"));
  EXPECT_TRUE(await(fs.moveAsset("/a/b.qlet", "/c.qlet")));
  EXPECT_EQ(await(fs.readAsset("/c.qlet"))->asFile()->data(), QByteArray("1"));
  // Absolute paths are kept as given.
  await(fs.saveAbsolute("C:\\outside.qlet", "o"));
  EXPECT_EQ(await(fs.loadAbsolute("C:\\outside.qlet")), QByteArray("o"));
  EXPECT_TRUE(await(fs.moveAbsolute("C:\\outside.qlet", "D:/moved")));
  // The first move took the content away, so the same move now finds no source and answers false.
  EXPECT_FALSE(await(fs.moveAbsolute("C:\\outside.qlet", "D:/moved")));
  EXPECT_EQ(await(fs.readAbsoluteAsset("D:/moved"))->data(), QByteArray("o"));
}

// The locations one at a time, as a history being read would give them.
QCoro::AsyncGenerator<AssetLocation> arriving(List<AssetLocation> locations) {
  for (AssetLocation location : locations) {
    co_await readyTask();
    co_yield location;
  }
}

TEST(FetchAssetsGlobal, FetchesAcrossConnectionsAndPassesErrorsOn) {
  QTemporaryDir temp;
  auto local = std::make_shared<MockFileSystem>(configIn("/data"));
  // The storage carries the name Work, which is what gives its entities the remote part seen in
  // their identifiers.
  auto work = std::make_shared<IODirectoryFileSystem>(
      configIn(temp.path()),
      IODirectoryFileSystem::Options{.storage = LocalStorage({.name = "Work", .paths = {{"", temp.path()}}})});
  await(local->updateFile("/a.qlet", "a"));
  await(work->updateFile("/b.qlet", "b"));
  // The keys match the remote of a location; the empty key serves the local ones.
  QHash<QString, std::shared_ptr<GeneralDirectoryFileSystem<QByteArray>>> systems{{"", local}, {"Work", work}};
  // One location of each kind: found locally, on a connection nobody has, escaping its store, and
  // found on the other connection.
  const List<AssetLocation> locations{AssetLocation::local("/a.qlet"), AssetLocation({.remote = "Gone", .path = "/x"}),
                                      AssetLocation({.remote = "Work", .path = "/../escape"}),
                                      AssetLocation({.remote = "Work", .path = "/b.qlet"})};
  for (const bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "stream" : "list");
    std::vector<List<DirectoryFileSystem::Entity>> lists;
    int errors = 0;
    const auto onList = [&](const auto& list) { lists.push_back(list); };
    const auto onError = [&](std::exception_ptr) { ++errors; };
    if (stream)
      await(fetchAssetsGlobal<QByteArray>(arriving(locations), systems, onList, onError));
    else
      await(fetchAssetsGlobalSync<QByteArray>(locations, systems, onList, onError));
    // Only the escaping path counts as an error. The location with the unknown connection is
    // passed over without an error or a list of its own.
    EXPECT_EQ(errors, 1);
    ASSERT_EQ(lists.size(), 2u);
    // The final list holds both files in the order of their locations, with the remote appended to
    // the identifier only where there is one.
    ASSERT_EQ(lists.back().size(), 2u);
    EXPECT_EQ(lists.back()[0].identifier(), "/a.qlet");
    EXPECT_EQ(lists.back()[1].identifier(), "/b.qlet@Work");
  }
}

}  // namespace
}  // namespace quillet
