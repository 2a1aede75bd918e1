// One table of cases, run against the key store over a local folder and the in-memory one.

#include <tov_file_system/api/file_system_errors.h>
#include <tov_file_system/api/io_directory_file_system.h>
#include <tov_file_system/api/key_file_system.h>
#include <tov_file_system/api/mock_key_file_system.h>

#include <async_state/async/ready_task.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "test_support.h"

namespace quillet {
namespace {

using test_support::await;
using test_support::configIn;

// One implementation under test. The factory takes a folder so that a test can build a second,
// independent store beside the fixture's.
struct KeyBackEnd {
  const char* name;
  std::function<std::shared_ptr<KeyFileSystem>(const QString& directory)> make;
};

const KeyBackEnd kKeyBackEnds[] = {
    {"local",
     [](const QString& d) { return KeyDirectoryFileSystem::build(configIn(d, "templates"), {}, std::nullopt); }},
    {"memory", [](const QString& d) { return std::make_shared<MockKeyFileSystem>(configIn(d, "templates")); }},
};

// Takes its list by value, so sorting leaves the caller's alone. It evens out the listing order,
// which differs between the two stores.
QStringList sorted(QStringList list) {
  list.sort();
  return list;
}

// Turns an absent value into "none", so that a case can state its answers as plain strings. An
// empty value stays an empty string.
QString text(const std::optional<QByteArray>& bytes) {
  return bytes ? QString::fromUtf8(*bytes) : QStringLiteral("none");
}

class KeyStores : public ::testing::TestWithParam<KeyBackEnd> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.isValid());
    keys = GetParam().make(temp.path() + "/store");
    await(keys->initialize());
  }
  QTemporaryDir temp;
  std::shared_ptr<KeyFileSystem> keys;
};

// One case: the values are stored first, then act runs and returns its answers, and finally the
// remaining keys are compared. keysAfter must be given in sorted order, where "/a (1).qlet"
// precedes "/a.qlet" because a space sorts before a dot.
struct KeyCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> values;
  std::function<QStringList(KeyFileSystem&)> act;
  QStringList answers;
  QStringList keysAfter;
};

const KeyCase kKeyCases[] = {
    {"keys are normalised",
     {{"x.json", "1"}},
     [](KeyFileSystem& k) {
       // Three spellings reach one value: the missing slash is added, and "y/../" cancels out.
       return QStringList{text(await(k.getFile("x.json"))), text(await(k.getFile("/x.json"))),
                          text(await(k.getFile("y/../x.json"))), await(k.hasKey("x.json")) ? "has" : "-"};
     },
     {"1", "1", "1", "has"},
     {"/x.json"}},
    {"a folder is no key",
     {{"/sub/b.qlet", "b"}},
     [](KeyFileSystem& k) {
       // The folder exists only as part of a longer key. Asking for it gives no value and is not
       // an error.
       return QStringList{await(k.hasKey("/sub")) ? "key" : "no key", text(await(k.getFile("/sub")))};
     },
     {"no key", "none"},
     {"/sub/b.qlet"}},
    {"create takes a free key",
     {{"/a.qlet", "1"}},
     [](KeyFileSystem& k) {
       // Elements of a braced list are evaluated left to right, so the creations happen in this
       // order. Each returns the key really used: "a.qlet" is taken and becomes "/a (1).qlet", a
       // null name gives a date, and the colon in "A:B" becomes an underscore.
       return QStringList{await(k.createFile("a.qlet", "2")), await(k.createFile("b.qlet", "3")),
                          await(k.createFileWithName("u", QString(), QStringLiteral(".qlet"))),
                          await(k.createFileWithName("n", QStringLiteral("A:B"), QStringLiteral(".qlet")))};
     },
     {"/a (1).qlet", "/b.qlet", "/2026-03-05.qlet", "/A_B.qlet"},
     {"/2026-03-05.qlet", "/A_B.qlet", "/a (1).qlet", "/a.qlet", "/b.qlet"}},
    {"delete, missing keys included",
     {{"/a.qlet", "1"}, {"/b.qlet", "2"}},
     [](KeyFileSystem& k) {
       await(k.deleteFile("/a.qlet"));
       await(k.deleteFile("/missing.qlet"));
       return QStringList{text(await(k.getFile("/a.qlet")))};
     },
     {"none"},
     {"/b.qlet"}},
    {"default value",
     {},
     [](KeyFileSystem& k) {
       const QString empty = text(await(k.getDefaultFile("/Plain.qlet")));
       await(k.updateFile("/first.qlet", "f"));
       // "/Plain.qlet" is still absent, yet now gives "f": a missing key falls back to a stored
       // value, and to none only while the store is empty.
       return QStringList{empty, text(await(k.getDefaultFile("/Plain.qlet"))),
                          text(await(k.getDefaultFile("/first.qlet")))};
     },
     {"none", "f", "f"},
     {"/first.qlet"}},
    {"listing every value",
     {{"/a.qlet", "1"}, {"/d/b.qlet", "2"}},
     [](KeyFileSystem& k) {
       QStringList seen;
       for (const auto& file : await(k.getFiles()))
         seen.append(file.location().path() + u'=' + text(file.data()) + u'@' + file.location().remote());
       return sorted(seen);
     },
     {"/a.qlet=1@", "/d/b.qlet=2@"},
     {"/a.qlet", "/d/b.qlet"}},
    {"reset removes every value",
     {{"/a.qlet", "1"}, {"/d/b.qlet", "2"}},
     [](KeyFileSystem& k) {
       await(k.reset());
       return QStringList{text(await(k.getFile("/d/b.qlet")))};
     },
     {"none"},
     {}},
};

TEST_P(KeyStores, TableOfCases) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    // All cases share the fixture's store, so keys left by the previous case would otherwise turn
    // up in this one's listing.
    await(keys->reset());
    for (const auto& [key, value] : c.values) await(keys->updateFile(key, QByteArray(value)));
    EXPECT_EQ(c.act(*keys), c.answers);
    EXPECT_EQ(sorted(await(keys->getKeys())), c.keysAfter);
  }
}

TEST_P(KeyStores, KeysThatLeaveTheStoreAreRefused) {
  // In the second key the first ".." cancels "a" and the next one climbs out. The third starts
  // with a drive letter.
  for (const char* key : {"../x.json", "a/../../x.json", "C:/x.json"}) {
    EXPECT_THROW(await(keys->updateFile(key, "x")), InvalidArgumentError) << key;
    EXPECT_THROW(await(keys->getFile(key)), InvalidArgumentError) << key;
    EXPECT_THROW(await(keys->createFile(key, "x")), InvalidArgumentError) << key;
  }
  // The place where "../x.json" would land, one level above the store folder.
  EXPECT_FALSE(QFileInfo::exists(temp.path() + "/x.json"));
}

TEST_P(KeyStores, FetchEmitsAGrowingList) {
  await(keys->updateFile("/a.qlet", "1"));
  await(keys->updateFile("/b.qlet", "2"));
  std::vector<std::size_t> sizes;
  await(keys->fetchFiles([&](const auto& list) { sizes.push_back(list.size()); }));
  // The callback first gets an empty list and then one more value each time, so a caller can show
  // partial results.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 1, 2}));
}

TEST_P(KeyStores, InitialisationCreatesTheDefaultsOnce) {
  // A separate store, because SetUp has already initialised the fixture's.
  auto fresh = GetParam().make(temp.path() + "/fresh");
  int runs = 0;
  fresh->setCreateDefault([&runs](KeyFileSystem& store) {
    ++runs;
    return store.updateFile("/Plain.qlet", "plain");
  });
  EXPECT_FALSE(await(fresh->isInitialized()));
  await(fresh->initialize());
  await(fresh->initialize());
  EXPECT_EQ(runs, 1);
  await(fresh->updateFile("/Mine.qlet", "mine"));
  // Passing true starts over: "/Mine.qlet" is dropped and the defaults are created a second time.
  await(fresh->initialize(true));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(await(fresh->getKeys()), QStringList{"/Plain.qlet"});
}

// The name of each back end becomes the last part of the test name, so it must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(BackEnds, KeyStores, ::testing::ValuesIn(kKeyBackEnds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyDirectoryFileSystem, OneFilePerKeyListedBreadthFirst) {
  QTemporaryDir temp;
  const auto keys = KeyDirectoryFileSystem::build(configIn(temp.path()), {}, std::nullopt);
  await(keys->updateFile("/sub/deeper/c.qlet", "c"));
  await(keys->updateFile("/sub/b.qlet", "b"));
  await(keys->updateFile("/a.qlet", "a"));
  // The keys were stored deepest first, so this order comes from walking the folders level by
  // level, not from the order of writing.
  EXPECT_EQ(await(keys->getKeys()), (QStringList{"/a.qlet", "/sub/b.qlet", "/sub/deeper/c.qlet"}));
  await(keys->updateFile("x/y/z.json", "z"));
  EXPECT_TRUE(QFileInfo(temp.path() + "/x/y").isDir());
  EXPECT_TRUE(QFileInfo(temp.path() + "/x/y/z.json").isFile());
  // Reset deletes the values and leaves the folders.
  await(keys->reset());
  EXPECT_TRUE(await(keys->getKeys()).isEmpty());
  EXPECT_TRUE(QFileInfo(temp.path() + "/x/y").isDir());
}

TEST(MockKeyFileSystem, KeepsInsertionOrderAndResetMakesItNew) {
  MockKeyFileSystem keys(configIn("/data"));
  await(keys.initialize());
  await(keys.updateFile("/z.qlet", "1"));
  await(keys.updateFile("/a.qlet", "2"));
  await(keys.updateFile("/z.qlet", "3"));
  // Updating "/z.qlet" again changes its value but keeps its first place; neither sorting nor
  // moving it to the end would give this list.
  EXPECT_EQ(await(keys.getKeys()), (QStringList{"/z.qlet", "/a.qlet"}));
  await(keys.reset());
  // Reset clears the initialised state along with the values.
  EXPECT_FALSE(await(keys.isInitialized()));
}

}  // namespace
}  // namespace quillet
