// One table of cases, run against the local and the in-memory directory back ends.

#include <tov_file_system/api/file_system_errors.h>
#include <tov_file_system/api/io_directory_file_system.h>
#include <tov_file_system/api/mock_file_system.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "test_support.h"

namespace quillet {
namespace {

using test_support::await;
using test_support::configIn;
using Entity = DirectoryFileSystem::Entity;

// One row of the parameter table. GoogleTest takes name as the suffix of each test's name, so it
// must be unique and hold only letters, digits and underscores. make returns a store that is not
// initialised yet; that is left to SetUp or to the test itself.
struct BackEnd {
  const char* name;
  std::function<std::shared_ptr<DirectoryFileSystem>(const QString& directory)> make;
};

const BackEnd kBackEnds[] = {
    {"local",
     [](const QString& d) {
       return std::make_shared<IODirectoryFileSystem>(configIn(d), IODirectoryFileSystem::Options{});
     }},
    {"memory", [](const QString& d) { return std::make_shared<MockFileSystem>(configIn(d)); }},
};

// Every file of the store as "path=content", sorted.
QStringList filesOf(DirectoryFileSystem& fs) {
  QStringList files;
  // Level -1 asks for the whole depth, and the walk below relies on it: it never reads a folder
  // again, so a folder that came back unlisted would look empty.
  const auto root = await(fs.getAsset(QString(), FetchOptions{.listLevel = -1}));
  std::vector<Entity> queue;
  if (root) queue.push_back(*root);
  while (!queue.empty()) {
    // The entry is copied before pop_back: folder points into it, and the insert below may move
    // the vector's storage while that folder's children are read.
    const Entity entry = queue.back();
    queue.pop_back();
    if (const auto* folder = entry.asDirectory()) {
      queue.insert(queue.end(), folder->assets().begin(), folder->assets().end());
    } else {
      // A file that came without data shows as path=? and so does not pass for an empty one, which
      // shows as path= alone.
      files.append(entry.location().path() + u'=' + QString::fromUtf8(entry.asFile()->data().value_or("?")));
    }
  }
  // The walk takes entries from the back, so their order says nothing. Sorted by character, a
  // space comes before a dot: /a (1).qlet=2 stands ahead of /a.qlet=1, and the expected lists must
  // be written in that order.
  files.sort();
  return files;
}

// A missing entry and a file both give an empty list. Folders carry a trailing slash, so a folder
// cannot be confused with a file of the same name.
QStringList childNames(const std::optional<Entity>& entry) {
  QStringList names;
  if (entry && entry->asDirectory())
    for (const Entity& child : entry->asDirectory()->assets())
      names.append(child.location().path() + (child.isDirectory() ? "/" : ""));
  names.sort();
  return names;
}

QString pathOf(const std::optional<Entity>& entry) { return entry ? entry->location().path() : QStringLiteral("none"); }

class DirectoryBackEnds : public ::testing::TestWithParam<BackEnd> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.isValid());
    // The store lies one level below the temporary folder, so a path that escaped with ../ would
    // land in a place the tests can look at and that is still removed afterwards.
    store = temp.path() + "/store";
    fs = GetParam().make(store);
    await(fs->initialize());
  }
  void write(const QString& path, const char* content) { await(fs->updateFile(path, QByteArray(content))); }

  QTemporaryDir temp;
  QString store;
  std::shared_ptr<DirectoryFileSystem> fs;
};

// The store is emptied and filled with files, act runs, and its answer is compared with answers.
// after is the whole store as filesOf lists it, so a stray file fails the case as much as a
// missing one.
struct Case {
  const char* name;
  std::vector<std::pair<const char*, const char*>> files;
  // Runs the operation and describes what it answered.
  std::function<QStringList(DirectoryFileSystem&)> act;
  QStringList answers;
  QStringList after;
};

const Case kCases[] = {
    {"update creates missing folders",
     {},
     [](DirectoryFileSystem& fs) {
       await(fs.updateFile("a/b/c.qlet", "x"));
       return childNames(await(fs.readAsset("/a")));
     },
     {"/a/b/"},
     {"/a/b/c.qlet=x"}},
    {"update replaces the content",
     {{"/a.qlet", "old"}},
     [](DirectoryFileSystem& fs) {
       await(fs.updateFile("/a.qlet", "new"));
       return QStringList();
     },
     {},
     {"/a.qlet=new"}},
    {"create twice takes a free name",
     {},
     [](DirectoryFileSystem& fs) {
       const auto first = await(fs.createFile("/a.qlet", "1"));
       const auto second = await(fs.createFile("a.qlet", "2"));
       return QStringList{first.location().path(), second.location().path(), second.location().remote()};
     },
     {"/a.qlet", "/a (1).qlet", ""},
     {"/a (1).qlet=2", "/a.qlet=1"}},
    {"free names count on",
     {{"/Notes/Plan.qlet", "p"}, {"/Notes/Plan (1).qlet", "p"}, {"/a.tar.gz", "t"}},
     [](DirectoryFileSystem& fs) {
       // Only the part after the last dot counts as the extension, so /a.tar.gz gives /a.tar
       // (1).gz. For Plan both the plain name and (1) are taken, which leaves (2). A free name
       // comes back as it is, even below a folder that does not exist, and nothing is created for
       // it.
       return QStringList{await(fs.findAvailableName("/Notes/Plan.qlet")), await(fs.findAvailableName("/a.tar.gz")),
                          await(fs.findAvailableName("Notes")), await(fs.findAvailableName("/free.qlet")),
                          await(fs.findAvailableName("/Missing/x.qlet"))};
     },
     {"/Notes/Plan (2).qlet", "/a.tar (1).gz", "/Notes (1)", "/free.qlet", "/Missing/x.qlet"},
     {"/Notes/Plan (1).qlet=p", "/Notes/Plan.qlet=p", "/a.tar.gz=t"}},
    {"create with a name",
     {},
     [](DirectoryFileSystem& fs) {
       // The slash and the colon in the title become underscores, so a/b:c makes one file
       // a_b_c.qlet rather than a folder a.
       const auto named =
           await(fs.createFileWithName("n", QStringLiteral("a/b:c"), {.directory = "/Notes", .suffix = ".qlet"}));
       const auto unnamed = await(fs.createFileWithName("u", std::nullopt, {.suffix = ".qlet"}));
       return QStringList{named.location().path(), unnamed.location().path()};
     },
     {"/Notes/a_b_c.qlet", "/2026-03-05.qlet"},
     {"/2026-03-05.qlet=u", "/Notes/a_b_c.qlet=n"}},
    {"delete a folder, not its namesake",
     {{"/a/b.qlet", "1"}, {"/ab.qlet", "2"}},
     [](DirectoryFileSystem& fs) {
       // /a is also the beginning of /ab.qlet, so a match on the bare prefix would take that file
       // along. The second delete shows that a missing path is no error.
       await(fs.deleteAsset("/a"));
       await(fs.deleteAsset("/missing.qlet"));
       return QStringList{pathOf(await(fs.readAsset("/a")))};
     },
     {"none"},
     {"/ab.qlet=2"}},
    {"move a folder",
     {{"/a/b.qlet", "1"}, {"/a/c/d.qlet", "2"}},
     [](DirectoryFileSystem& fs) { return QStringList{pathOf(await(fs.moveAsset("/a", "/c")))}; },
     {"/c"},
     {"/c/b.qlet=1", "/c/c/d.qlet=2"}},
    {"move a file into new folders",
     {{"/a.qlet", "1"}},
     [](DirectoryFileSystem& fs) {
       const auto moved = await(fs.moveAsset("/a.qlet", "x/y.qlet"));
       return QStringList{pathOf(moved), QString::fromUtf8(moved->asFile()->data().value_or("?"))};
     },
     {"/x/y.qlet", "1"},
     {"/x/y.qlet=1"}},
    {"move onto itself changes nothing",
     {{"/a.qlet", "1"}},
     [](DirectoryFileSystem& fs) { return QStringList{pathOf(await(fs.moveAsset("/a.qlet", "a.qlet")))}; },
     {"/a.qlet"},
     {"/a.qlet=1"}},
    {"move of nothing",
     {},
     [](DirectoryFileSystem& fs) { return QStringList{pathOf(await(fs.moveAsset("/none", "/other")))}; },
     {"none"},
     {}},
    {"duplicate a file",
     {{"/a.qlet", "1"}},
     [](DirectoryFileSystem& fs) {
       // Copying a file onto its own path finds the name taken and moves on to /a (1).qlet. A
       // missing source answers with nothing and leaves no /b behind.
       return QStringList{pathOf(await(fs.duplicateAsset("/a.qlet", "/a.qlet"))),
                          pathOf(await(fs.duplicateAsset("/missing", "/b")))};
     },
     {"/a (1).qlet", "none"},
     {"/a (1).qlet=1", "/a.qlet=1"}},
    {"duplicate a folder merges into an existing one",
     {{"/src/x.qlet", "1"}, {"/src/sub/y.qlet", "2"}, {"/dst/x.qlet", "9"}},
     [](DirectoryFileSystem& fs) { return QStringList{pathOf(await(fs.duplicateAsset("/src", "/dst")))}; },
     {"/dst"},
     {"/dst/sub/y.qlet=2", "/dst/x (1).qlet=1", "/dst/x.qlet=9", "/src/sub/y.qlet=2", "/src/x.qlet=1"}},
    {"reset empties the store and keeps it ready",
     {{"/a.qlet", "1"}, {"/b/c.qlet", "2"}},
     [](DirectoryFileSystem& fs) {
       await(fs.reset());
       return QStringList{await(fs.isInitialized()) ? "ready" : "not ready"};
     },
     {"ready"},
     {}},
    {"reads and existence",
     {{"/a/b.qlet", "1"}},
     [](DirectoryFileSystem& fs) {
       // The empty path means the root. /a/b is neither the file /a/b.qlet nor a folder, so both
       // calls must find nothing; the question mark would show only if a name matched without its
       // extension.
       return QStringList{pathOf(await(fs.readAsset(""))),
                          pathOf(await(fs.readAsset("/missing"))),
                          pathOf(await(fs.getAsset("/a/b"))),
                          await(fs.hasAsset("/a")) ? "a" : "-",
                          await(fs.hasAsset("/a/b.qlet")) ? "b" : "-",
                          await(fs.hasAsset("/a/b")) ? "?" : "-"};
     },
     {"/", "none", "none", "a", "b", "-"},
     {"/a/b.qlet=1"}},
    {"reading without contents",
     {{"/a.qlet", "1"}},
     [](DirectoryFileSystem& fs) {
       const auto root = await(fs.getAsset("/", FetchOptions{.listLevel = 0, .readData = false}));
       const auto& child = root->asDirectory()->assets()[0];
       return QStringList{child.location().path(), child.asFile()->data() ? "data" : "no data"};
     },
     {"/a.qlet", "no data"},
     {"/a.qlet=1"}},
};

TEST_P(DirectoryBackEnds, TableOfCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Every case starts from an empty store, so the cases neither see each other's files nor
    // depend on their order in the table.
    await(fs->reset());
    for (const auto& [path, content] : c.files) write(path, content);
    EXPECT_EQ(c.act(*fs), c.answers);
    EXPECT_EQ(filesOf(*fs), c.after);
  }
}

TEST_P(DirectoryBackEnds, PathsThatLeaveTheStoreAreRefusedBeforeAnythingHappens) {
  write("/inside.qlet", "1");
  // Climbing is judged on the whole path: a/../../outside.qlet goes into a, back to the root and
  // then out of it. Backslashes and drive letters are refused as well, though on Linux they are
  // ordinary characters in a name.
  for (const char* path :
       {"../outside.qlet", "/../outside.qlet", "a/../../outside.qlet", "..\\outside.qlet", "C:/x.qlet", "c:\\x.qlet"}) {
    SCOPED_TRACE(path);
    try {
      await(fs->updateFile(path, "x"));
      ADD_FAILURE() << "written";
    } catch (const InvalidArgumentError& e) {
      EXPECT_EQ(e.message(), "Path must stay inside the storage directory");
      EXPECT_EQ(e.name(), "path");
    }
    EXPECT_THROW(await(fs->readAsset(path)), InvalidArgumentError);
    EXPECT_THROW(await(fs->deleteAsset(path)), InvalidArgumentError);
    EXPECT_THROW(await(fs->moveAsset("/inside.qlet", path)), InvalidArgumentError);
    EXPECT_THROW(await(fs->createFile(path, "x")), InvalidArgumentError);
  }
  // From the store, ../outside.qlet would be this path. The list after it shows that the refused
  // moves left their source in place.
  EXPECT_FALSE(QFileInfo::exists(temp.path() + "/outside.qlet"));
  EXPECT_EQ(filesOf(*fs), QStringList{"/inside.qlet=1"});
}

TEST_P(DirectoryBackEnds, ListingEmitsGrowingSnapshots) {
  write("/a/x.qlet", "1");
  write("/a/sub/y.qlet", "2");
  write("/b.qlet", "3");
  std::vector<std::optional<Entity>> snapshots;
  await(fs->fetchAsset("/", FetchOptions{.listLevel = -1}, [&](const auto& s) { snapshots.push_back(s); }));
  // The root with no children, then one per file and one per snapshot of each folder.
  ASSERT_EQ(snapshots.size(), 6u);
  EXPECT_TRUE(snapshots.front()->asDirectory()->assets().empty());
  // Each snapshot is the whole tree so far, not a difference, so the last one must equal what a
  // single getAsset returns.
  EXPECT_EQ(snapshots.back(), await(fs->getAsset("/", FetchOptions{.listLevel = -1})));
  EXPECT_EQ(childNames(snapshots.back()), (QStringList{"/a/", "/b.qlet"}));

  // One level: child folders hold their direct children, their own folders unlisted.
  snapshots.clear();
  await(fs->fetchAsset("/", FetchOptions{}, [&](const auto& s) { snapshots.push_back(s); }));
  EXPECT_EQ(snapshots.size(), 3u);
  const auto& children = snapshots.back()->asDirectory()->assets();
  const auto a = std::find_if(children.begin(), children.end(), [](const Entity& e) { return e.isDirectory(); });
  ASSERT_NE(a, children.end());
  EXPECT_EQ(childNames(*a), (QStringList{"/a/sub/", "/a/x.qlet"}));
  for (const Entity& grandchild : a->asDirectory()->assets()) {
    if (grandchild.isDirectory()) {
      // /a/sub holds y.qlet, yet its list is empty here: at this depth an empty list can also mean
      // a folder not looked into.
      EXPECT_TRUE(grandchild.asDirectory()->assets().empty());
    }
  }

  // A file, and level 0 of a folder, come as they are read.
  snapshots.clear();
  await(fs->fetchAsset("/b.qlet", FetchOptions{}, [&](const auto& s) { snapshots.push_back(s); }));
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0]->asFile()->data(), QByteArray("3"));
  snapshots.clear();
  // A missing path still calls the listener, once and with an empty optional, so a caller waiting
  // for the first snapshot gets an answer.
  await(fs->fetchAsset("/missing", FetchOptions{}, [&](const auto& s) { snapshots.push_back(s); }));
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_FALSE(snapshots[0]);
}

TEST_P(DirectoryBackEnds, RootDirectoryAndInitialisation) {
  int defaults = 0;
  auto fresh = GetParam().make(temp.path() + "/fresh");
  fresh->setCreateDefault([&defaults](DirectoryFileSystem& system) {
    ++defaults;
    return system.updateFile("/Welcome.qlet", "hello");
  });
  // Asking for the root before initialisation gives an empty folder and does not run the default
  // hook, which is counted only once after the next two calls.
  EXPECT_TRUE(await(fresh->getRootDirectory()).assets().empty());
  await(fresh->initialize());
  await(fresh->initialize());
  EXPECT_EQ(defaults, 1);
  await(fresh->updateFile("/other.qlet", "o"));
  // Forced initialisation empties the store first: /other.qlet is gone and the hook writes its
  // default again.
  await(fresh->initialize(true));
  EXPECT_EQ(defaults, 2);
  EXPECT_EQ(filesOf(*fresh), QStringList{"/Welcome.qlet=hello"});
  EXPECT_EQ(await(fresh->getRootDirectory()).location().path(), "/");
}

INSTANTIATE_TEST_SUITE_P(BackEnds, DirectoryBackEnds, ::testing::ValuesIn(kBackEnds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillet
