#include <application/api/preferences/json_file_preferences_store.h>

#include <async_state/time/manual_scheduler.h>
#include <async_state/workers/inline_workers.h>
#include <async_state/tests/log_capture.h>
#include <async_state/tests/task_probe.h>
#include <tov_file_system/api/atomic_write.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::TaskProbe;

class JsonFilePreferencesStoreTest : public ::testing::Test {
 protected:
  QString file() const { return dir.filePath(QStringLiteral("prefs.json")); }
  std::unique_ptr<JsonFilePreferencesStore> open(const QString& path) {
    return std::make_unique<JsonFilePreferencesStore>(path, scheduler, workers);
  }
  static PreferenceChanges set(const char* key, JsonValue value) {
    PreferenceChanges changes;
    changes.set(QString::fromLatin1(key), std::move(value));
    return changes;
  }

  QTemporaryDir dir;
  ManualScheduler scheduler;
  InlineWorkers workers;
  test_support::LogCapture log;
};

TEST_F(JsonFilePreferencesStoreTest, KindsSurviveAReopen) {
  auto store = open(file());
  PreferenceChanges changes;
  changes.set(QStringLiteral("flag"), true);
  changes.set(QStringLiteral("count"), std::int64_t(5));
  changes.set(QStringLiteral("scale"), 5.0);
  changes.set(QStringLiteral("name"), QStringLiteral("x"));
  changes.set(QStringLiteral("list"), JsonArray{JsonValue(QStringLiteral("a"))});
  changes.set(QStringLiteral("gone"), 1);
  changes.remove(QStringLiteral("gone"));
  TaskProbe<void> done(store->commit(std::move(changes)));
  scheduler.runDue();
  ASSERT_TRUE(done.done() && !done.failed());

  const auto reopened = open(file());
  EXPECT_EQ(reopened->getBool(QStringLiteral("flag")), true);
  EXPECT_EQ(reopened->getInt(QStringLiteral("count")), 5);
  EXPECT_EQ(reopened->getInt(QStringLiteral("scale")), std::nullopt);  // a double stays a double
  EXPECT_EQ(reopened->getDouble(QStringLiteral("scale")), 5.0);
  EXPECT_EQ(reopened->getString(QStringLiteral("name")), QStringLiteral("x"));
  const auto list = reopened->getStringList(QStringLiteral("list"));
  ASSERT_TRUE(list && list->size() == 1);
  EXPECT_EQ((*list)[0], QStringLiteral("a"));
  EXPECT_FALSE(reopened->containsKey(QStringLiteral("gone")));
}

TEST_F(JsonFilePreferencesStoreTest, OverlappingCommitsEndWithTheLatestValues) {
  auto store = open(file());
  TaskProbe<void> first(store->commit(set("n", 1)));
  TaskProbe<void> second(store->commit(set("n", 2)));
  TaskProbe<void> third(store->commit(set("n", 3)));
  EXPECT_EQ(store->getInt(QStringLiteral("n")), 3);  // memory changes at once
  scheduler.runDue();
  EXPECT_TRUE(first.done() && second.done() && third.done());
  EXPECT_EQ(open(file())->getInt(QStringLiteral("n")), 3);
}

TEST_F(JsonFilePreferencesStoreTest, AWriteStillWaitingHappensWhenTheStoreCloses) {
  {
    auto store = open(file());
    auto pending = store->commit(set("n", 7));
    (void)pending;
  }  // closed before the write could start
  EXPECT_EQ(open(file())->getInt(QStringLiteral("n")), 7);
}

TEST_F(JsonFilePreferencesStoreTest, AFailedWriteIsReportedAndLogged) {
  // The store's folder is a file, so nothing can be written below it.
  writeFileAtomically(dir.filePath(QStringLiteral("blocker")), "x");
  auto store = open(dir.filePath(QStringLiteral("blocker/prefs.json")));
  TaskProbe<void> done(store->commit(set("n", 1)));
  scheduler.runDue();
  ASSERT_TRUE(done.done());
  EXPECT_TRUE(done.failed());
  EXPECT_FALSE(log.problems().empty());
  EXPECT_EQ(store->getInt(QStringLiteral("n")), 1);
}

TEST_F(JsonFilePreferencesStoreTest, ADamagedFileReadsEmptyAndIsKeptAside) {
  writeFileAtomically(file(), R"({"theme_mode": "dark", )");
  auto store = open(file());
  EXPECT_FALSE(store->containsKey(QStringLiteral("theme_mode")));
  EXPECT_FALSE(log.problems().empty());
  TaskProbe<void> done(store->commit(set("n", 1)));
  scheduler.runDue();
  ASSERT_TRUE(done.done() && !done.failed());
  EXPECT_EQ(readWholeFile(file() + QStringLiteral(".damaged")), QByteArray(R"({"theme_mode": "dark", )"));
  EXPECT_EQ(open(file())->getInt(QStringLiteral("n")), 1);
}

TEST_F(JsonFilePreferencesStoreTest, ValuesOfOtherKindsAreDropped) {
  writeFileAtomically(file(), R"({"ok": 1, "object": {}, "mixed": ["a", 1], "null": null})");
  auto store = open(file());
  EXPECT_TRUE(store->containsKey(QStringLiteral("ok")));
  EXPECT_FALSE(store->containsKey(QStringLiteral("object")));
  EXPECT_FALSE(store->containsKey(QStringLiteral("mixed")));
  EXPECT_FALSE(store->containsKey(QStringLiteral("null")));
}

}  // namespace
}  // namespace quillet
