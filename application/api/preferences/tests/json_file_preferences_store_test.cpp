/*
 * Checks a preferences store against real files in a temporary folder, and the reader of damaged
 * JSON text on plain strings. A store test prepares a file, opens a store on it, commits changes,
 * then judges the result by the task, the bytes on disk, the ".damaged" copy beside the file, or a
 * second store opened on the same path. A commit changes memory at once while its write waits for
 * the scheduler, so checks on the file come after scheduler.runDue() or after the store is
 * destroyed. The salvage tests need no fixture: they compare the members kept with a strictly
 * parsed expectation and look at the problems reported.
 */
#include <application/api/preferences/json_file_preferences_store.h>
#include <application/api/preferences/salvaged_json_object.h>

#include <async_state/time/manual_scheduler.h>
#include <async_state/workers/inline_workers.h>
#include <async_state/tests/log_capture.h>
#include <async_state/tests/task_probe.h>
#include <tov_file_system/api/atomic_write.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::TaskProbe;

class JsonFilePreferencesStoreTest : public ::testing::Test {
 protected:
  QString file() const { return dir.filePath(QStringLiteral("prefs.json")); }
  // Builds a new store on the path, so opening the same path again shows what reached the disk and
  // not what an earlier store holds in memory. The stores share the fixture's scheduler and
  // workers.
  std::unique_ptr<JsonFilePreferencesStore> open(const QString& path) {
    return std::make_unique<JsonFilePreferencesStore>(path, scheduler, workers);
  }
  // A batch with a single change. The key is decoded as Latin-1, so pass plain ASCII literals.
  static PreferenceChanges set(const char* key, JsonValue value) {
    PreferenceChanges changes;
    changes.set(QString::fromLatin1(key), std::move(value));
    return changes;
  }

  // A store is a local of a test body and is therefore destroyed before these members. That order
  // matters: closing a store can still write a waiting change, which needs the folder, the
  // scheduler and the workers alive.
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
  // A whole number given as a double: the file must keep it apart from the integer 5, or the
  // reopened store would answer getInt for it.
  changes.set(QStringLiteral("scale"), 5.0);
  changes.set(QStringLiteral("name"), QStringLiteral("x"));
  changes.set(QStringLiteral("list"), JsonArray{JsonValue(QStringLiteral("a"))});
  // Set and removed within one batch: the later step wins, so the key must not reach the file.
  changes.set(QStringLiteral("gone"), 1);
  changes.remove(QStringLiteral("gone"));
  TaskProbe<void> done(store->commit(std::move(changes)));
  // Lets the waiting write run; until then the task is not done and a reopened store would not see
  // the changes.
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
  // The three commits are made before the scheduler runs, so their writes overlap. Whatever number
  // of writes follows, each task must complete and the file must end with 3, not with an earlier
  // value.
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
    // Holds the task without waiting for it. Being declared after the store, it is destroyed
    // first, so the write at closing cannot depend on anyone still holding the task.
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
  // The failed write does not roll memory back: the running program goes on with the new value.
  EXPECT_EQ(store->getInt(QStringLiteral("n")), 1);
}

TEST_F(JsonFilePreferencesStoreTest, ADamagedFileKeepsWhatCanBeReadKeyByKey) {
  // A connection entry as the settings store it, which must survive damage elsewhere.
  const std::string connection = R"("{\"type\":\"local\",\"name\":\"Work\"}")";
  // `lost` lists the keys that must be absent after the reading. It is empty where the damage
  // costs no whole member. In each case "connections" must come through with exactly its one good
  // entry.
  struct Case {
    const char* name;
    std::string text;
    std::vector<const char*> lost;
  };
  // In the second case 0xC3 opens a two-byte sequence that "(" cannot continue, so that item goes
  // and the list stays. 2^64 is one more than 64 unsigned bits hold, yet a double can hold it, so
  // nothing is lost there. In the cut-off case "0." ends the text, which costs "zoom_step" but not
  // the members before it.
  const std::vector<Case> cases = {
      {"an invalid UTF-8 byte",
       "{\"theme_mode\":\"d\xFF"
       "rk\",\"zoom_step\":0.2,\"connections\":[" +
           connection + "]}",
       {"theme_mode"}},
      {"a bad byte in one list item", "{\"zoom_step\":0.2,\"connections\":[\"\xC3(\"," + connection + "]}", {}},
      {"a number no double holds",
       R"({"zoom_step":1e400,"theme_mode":"dark","connections":[)" + connection + "]}",
       {"zoom_step"}},
      {"an integer of 2^64",
       R"({"backup_interval_minutes":18446744073709551616,"zoom_step":0.2,"connections":[)" + connection + "]}",
       {}},
      {"a cut-off end", R"({"theme_mode":"dark","connections":[)" + connection + R"(],"zoom_step":0.)", {"zoom_step"}},
      {"a control character and a bad escape",
       "{\"locale\":\"a\x01\",\"design\":\"\\q\",\"zoom_step\":0.2,\"connections\":[" + connection + "]}",
       {"locale", "design"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFileAtomically(file(), QByteArray::fromStdString(c.text));
    // Removes the copy left by the previous case before the store opens, so the copy compared
    // further down belongs to this text.
    QFile::remove(file() + QStringLiteral(".damaged"));
    auto store = open(file());
    const auto connections = store->getStringList(QStringLiteral("connections"));
    ASSERT_TRUE(connections.has_value());
    ASSERT_EQ(connections->size(), 1u);
    // The entry is itself JSON text inside a string: the escaped quotes of the file must come back
    // as plain ones.
    EXPECT_EQ((*connections)[0], QStringLiteral(R"({"type":"local","name":"Work"})"));
    for (const char* key : c.lost) EXPECT_FALSE(store->containsKey(QString::fromLatin1(key))) << key;
    EXPECT_TRUE(store->readProblem().has_value());
    EXPECT_FALSE(log.problems().empty());

    // The first write keeps the original aside, then holds what was read.
    TaskProbe<void> done(store->commit(set("n", 1)));
    scheduler.runDue();
    ASSERT_TRUE(done.done() && !done.failed());
    EXPECT_EQ(readWholeFile(file() + QStringLiteral(".damaged")), QByteArray::fromStdString(c.text));
    const auto reopened = open(file());
    // The rewritten file must be sound JSON holding the same list, so the second opening finds no
    // problem to report.
    EXPECT_EQ(reopened->getStringList(QStringLiteral("connections")), connections);
    EXPECT_FALSE(reopened->readProblem().has_value());
  }
}

TEST_F(JsonFilePreferencesStoreTest, AHugeIntegerReadsAsADoubleAndATinyNumberAsZero) {
  // The closing brace is missing, so a strict parser refuses the text and it is read member by
  // member. "big" and "tiny" are followed by a comma and so known to be complete; the 1 of "n"
  // touches the end and could be the start of 12.
  writeFileAtomically(file(), R"({"big":18446744073709551616,"tiny":-1e-400, "n":1)");
  auto store = open(file());
  EXPECT_EQ(store->getInt(QStringLiteral("big")), std::nullopt);
  // 2^64 is a power of two and so exact as a double, which makes a plain equality right here. The
  // zero below may carry a minus sign, as -0.0 equals 0.0.
  EXPECT_EQ(store->getDouble(QStringLiteral("big")), 18446744073709551616.0);
  EXPECT_EQ(store->getDouble(QStringLiteral("tiny")), 0.0);
  EXPECT_EQ(store->getInt(QStringLiteral("n")), std::nullopt);  // it may have lost digits
}

TEST_F(JsonFilePreferencesStoreTest, UnreadableFilesReadEmptyAndAreKeptAside) {
  const QByteArray huge = "{\"history\":[\"" + QByteArray(6 * 1024 * 1024, 'a') + "\"]}";
  // Three ways to end with no members: an array instead of an object, a bad byte before the brace,
  // and an object whose single member is too large to keep. Each must still leave a usable store
  // that reports a problem.
  for (const QByteArray& text : {QByteArray(R"(["not", "an object"])"), QByteArray("\xFF{}"), huge}) {
    writeFileAtomically(file(), text);
    auto store = open(file());
    EXPECT_FALSE(store->containsKey(QStringLiteral("history")));
    EXPECT_TRUE(store->readProblem().has_value());
    TaskProbe<void> done(store->commit(set("n", 1)));
    scheduler.runDue();
    ASSERT_TRUE(done.done() && !done.failed());
    EXPECT_TRUE(readWholeFile(file() + QStringLiteral(".damaged")) == text);
    // The size on disk equals the text of a freshly opened store, so nothing of the replaced
    // original remains in the file.
    EXPECT_EQ(QFileInfo(file()).size(), qint64(open(file())->toFileText().size()));
  }
}

TEST_F(JsonFilePreferencesStoreTest, TheWriteAtTheEndKeepsTheDamagedOriginalAside) {
  const QByteArray text = "{\"theme_mode\":\"dark\",\"locale\":\"\xFF\"}";
  writeFileAtomically(file(), text);
  {
    auto store = open(file());
    auto pending = store->commit(set("n", 7));
    (void)pending;
  }  // closed before the write could start
  // The write at closing must follow the same order as a scheduled one: original set aside first,
  // then the file replaced with the readable members plus the new value.
  EXPECT_EQ(readWholeFile(file() + QStringLiteral(".damaged")), text);
  const auto reopened = open(file());
  EXPECT_EQ(reopened->getInt(QStringLiteral("n")), 7);
  EXPECT_EQ(reopened->getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
}

TEST_F(JsonFilePreferencesStoreTest, NoWriteReplacesADamagedOriginalThatCouldNotBeKeptAside) {
  const QByteArray text = "{\"theme_mode\":\"dark\",\"locale\":\"\xFF\"}";
  writeFileAtomically(file(), text);
  // Something that cannot be replaced stands where the copy would go.
  writeFileAtomically(file() + QStringLiteral(".damaged/blocker"), "x");
  {
    auto store = open(file());
    // A folder with a file in it now has the name of the copy, so the original cannot be set
    // aside. The commit must fail, since replacing the file would destroy the one place where the
    // unreadable part still exists.
    TaskProbe<void> done(store->commit(set("n", 1)));
    scheduler.runDue();
    ASSERT_TRUE(done.done());
    EXPECT_TRUE(done.failed());
    // Left waiting on purpose, so that closing the store tries to write too; that path must refuse
    // just as the scheduled one did.
    auto pending = store->commit(set("n", 2));
    (void)pending;
  }
  EXPECT_EQ(readWholeFile(file()), text);
}

// A file grown past what the store writes was refused whole, so every
// setting and connection started from its default: it is read as a damaged
// one is, each value kept while it fits, a part of it at most.
TEST_F(JsonFilePreferencesStoreTest, AFileOverTheLimitIsReadKeyByKeyWithinABound) {
  const QByteArray connection = R"("{\"type\":\"local\",\"name\":\"Work\"}")";
  const QByteArray grown = "{\"connections\":[" + connection + "],\"history\":[\"" +
                           QByteArray(5 * 1024 * 1024, 'a') + "\"],\"theme_mode\":\"dark\",\"zoom_step\":0.2}";
  // Beyond the part that is read: what follows it is not read at all.
  const QByteArray huge = "{\"theme_mode\":\"dark\",\"padding\":\"" +
                          QByteArray(JsonFilePreferencesStore::kMaxReadBytes, 'b') + "\",\"zoom_step\":0.2}";
  // In `grown` the oversized "history" is stepped over and the members after it are read. In
  // `huge` the padding alone is as long as the part that is read, so its end lies beyond that part
  // and "zoom_step" is not reached.
  for (const QByteArray& text : {grown, huge}) {
    SCOPED_TRACE(text.size());
    writeFileAtomically(file(), text);
    QFile::remove(file() + QStringLiteral(".damaged"));
    auto store = open(file());
    EXPECT_EQ(store->getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
    EXPECT_EQ(store->getDouble(QStringLiteral("zoom_step")), text == grown ? std::optional(0.2) : std::nullopt);
    EXPECT_EQ(store->containsKey(QStringLiteral("connections")), text == grown);
    EXPECT_FALSE(store->containsKey(QStringLiteral("history")));
    EXPECT_FALSE(store->containsKey(QStringLiteral("padding")));
    ASSERT_TRUE(store->readProblem());
    EXPECT_TRUE(store->readProblem()->startsWith("Some settings could not be read"));
    EXPECT_TRUE(readWholeFile(file() + QStringLiteral(".damaged")) == text) << "kept aside at once";

    TaskProbe<void> done(store->commit(set("n", 1)));
    scheduler.runDue();
    ASSERT_TRUE(done.done() && !done.failed());
    // With the oversized member gone the file fits the limit again, so the next opening reads it
    // whole and reports nothing.
    EXPECT_LE(QFileInfo(file()).size(), JsonFilePreferencesStore::kMaxFileBytes);
    EXPECT_FALSE(open(file())->readProblem());
  }
}

// The notice named a copy that was made only at the first write, if ever.
TEST_F(JsonFilePreferencesStoreTest, TheNoticeSaysWhetherTheDamagedFileWasKeptAside) {
  const QByteArray text = "{\"theme_mode\":\"dark\",\"locale\":\"\xFF\"}";
  writeFileAtomically(file(), text);
  {
    auto store = open(file());
    ASSERT_TRUE(store->readProblem());
    EXPECT_TRUE(store->readProblem()->contains(QStringLiteral("is kept as \"prefs.json.damaged\"")))
        << store->readProblem()->toStdString();
    EXPECT_TRUE(readWholeFile(file() + QStringLiteral(".damaged")) == text) << "before any write";
  }
  // The copy made by the first opening is a plain file and must go before a folder can take its
  // name. No commit was made, so the second opening meets the same damage.
  QFile::remove(file() + QStringLiteral(".damaged"));
  writeFileAtomically(file() + QStringLiteral(".damaged/blocker"), "x");
  auto store = open(file());
  ASSERT_TRUE(store->readProblem());
  EXPECT_FALSE(store->readProblem()->contains(QStringLiteral("is kept as")));
  EXPECT_TRUE(store->readProblem()->contains(QStringLiteral("could not be copied aside"))
              && store->readProblem()->contains(QStringLiteral("changed settings are not saved")))
      << store->readProblem()->toStdString();
}

// A failed write (a full disk) was only logged: it is told once, and again
// only after a write has succeeded since.
TEST_F(JsonFilePreferencesStoreTest, AFailedWriteIsToldOnceUntilAWriteSucceeds) {
  const QString blocker = dir.filePath(QStringLiteral("blocker"));
  writeFileAtomically(blocker, "x");
  auto store = open(blocker + QStringLiteral("/prefs.json"));
  QStringList told;
  store->onWriteFailure([&](const QString& sentence) { told << sentence; });
  // True when the write completed without failing. Each call commits another number, so there is a
  // change to save each time.
  const auto write = [&](int n) {
    TaskProbe<void> done(store->commit(set("n", n)));
    scheduler.runDue();
    return done.done() && !done.failed();
  };
  EXPECT_FALSE(write(1));
  EXPECT_FALSE(write(2));
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].startsWith(QStringLiteral("The settings could not be saved ("))) << told[0].toStdString();
  // The folder can be made now: the next write goes through, and the one
  // failing after it is told again.
  ASSERT_TRUE(QFile::remove(blocker) && QDir().mkpath(blocker));
  // This success is what lets the next failure be told: without it write(4) would stay as silent
  // as write(2) did.
  EXPECT_TRUE(write(3));
  ASSERT_TRUE(QDir(blocker).removeRecursively());
  writeFileAtomically(blocker, "x");
  EXPECT_FALSE(write(4));
  // One notice for write(1) and one for write(4).
  EXPECT_EQ(told.size(), 2);
}

TEST_F(JsonFilePreferencesStoreTest, ValuesOfOtherKindsAreDroppedAndKeptAside) {
  // Sound JSON, but with values the store does not hold. A list with one item that is no string is
  // dropped whole, unlike a list with a damaged item, which loses that item alone. The rewritten
  // file would lack these values, hence the copy.
  const QByteArray text = R"({"ok": 1, "object": {}, "mixed": ["a", 1], "null": null})";
  writeFileAtomically(file(), text);
  auto store = open(file());
  EXPECT_TRUE(store->containsKey(QStringLiteral("ok")));
  EXPECT_FALSE(store->containsKey(QStringLiteral("object")));
  EXPECT_FALSE(store->containsKey(QStringLiteral("mixed")));
  EXPECT_FALSE(store->containsKey(QStringLiteral("null")));
  EXPECT_TRUE(store->readProblem().has_value());
  TaskProbe<void> done(store->commit(set("n", 1)));
  scheduler.runDue();
  ASSERT_TRUE(done.done() && !done.failed());
  EXPECT_EQ(readWholeFile(file() + QStringLiteral(".damaged")), text);
}

TEST_F(JsonFilePreferencesStoreTest, AFileReadWholeHasNoProblemAndNoCopy) {
  writeFileAtomically(file(), R"({"theme_mode": "dark", "list": ["a"]})");
  auto store = open(file());
  EXPECT_FALSE(store->readProblem().has_value());
  TaskProbe<void> done(store->commit(set("n", 1)));
  scheduler.runDue();
  ASSERT_TRUE(done.done() && !done.failed());
  EXPECT_FALSE(QFileInfo::exists(file() + QStringLiteral(".damaged")));
}

TEST_F(JsonFilePreferencesStoreTest, PreferencesTooLargeForTheNextStartAreNotWritten) {
  writeFileAtomically(file(), R"({"n": 1})");
  auto store = open(file());
  // Five mebibytes of "a" are as many bytes in UTF-8, more than the store agrees to write. The
  // commit fails and the earlier file stays byte for byte.
  TaskProbe<void> done(store->commit(set("big", QString(5 * 1024 * 1024, u'a'))));
  scheduler.runDue();
  ASSERT_TRUE(done.done());
  EXPECT_TRUE(done.failed());
  EXPECT_EQ(readWholeFile(file()), QByteArray(R"({"n": 1})"));
}

// Turns the members kept into one JSON value that can be compared with a parsed text. It leaves
// out isObject and the problems, so tests check those separately.
JsonValue keptOf(const SalvagedJsonObject& salvaged) {
  return JsonValue(JsonObject(std::vector<JsonObject::Entry>(salvaged.members.begin(), salvaged.members.end())));
}

TEST(SalvagedJsonObjectTest, KeepsEverythingBesideWhatIsDamaged) {
  struct Case {
    const char* name;
    std::string text;
    const char* kept;
  };
  // Seventy open brackets pass the limit of 64 levels. The reading stops inside "b", and "a", read
  // before it, is kept.
  const std::string deep = R"({"a":1,"b":)" + std::string(70, '[');
  // `kept` is parsed strictly, so values are compared and not spelling. Among the numbers, 012,
  // "1." and "-" are not JSON and 1e999 is too large for a double, while -12.5E+3 gives -12500.0
  // and the smallest 64-bit integer stays an integer. Text after the closing brace costs no member
  // but still counts as a problem.
  const std::vector<Case> cases = {
      {"surrogate pairs and a lone one", R"({"a":"\ud83d\ude00","b":"\ud83d","c":"\udc00x"})", R"({"a":"😀"})"},
      {"items and inner members", "{\"a\":[1,\"x\xFF\",{\"k\":NaN,\"j\":2}],\"b\":true}",
       R"({"a":[1,{"j":2}],"b":true})"},
      {"nesting too deep", deep, R"({"a":1})"},
      {"text after the end", R"({"a":1} trailing)", R"({"a":1})"},
      {"a missing comma", R"({"a":1 "b":2})", R"({"a":1})"},
      {"numbers", R"({"b":1e-400,"c":-12.5E+3,"d":012,"e":1.,"f":-,"g":1e999,"h":-9223372036854775808})",
       R"({"b":0.0,"c":-12500.0,"h":-9223372036854775808})"},
      {"a damaged name", "{\"\xFFkey\":1,\"ok\":2}", R"({"ok":2})"},
      {"a cut-off string", R"({"a":1,"b":"abc)", R"({"a":1})"},
      {"a cut-off word", R"({"a":nul,"b":fals)", R"({})"},
      {"escapes", R"({"a":"\"\\\/\b\f\n\r\t\u00e9","b":"\x"})", R"({"a":"\"\\/\b\f\n\r\té"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SalvagedJsonObject salvaged = salvageJsonObject(c.text);
    EXPECT_TRUE(salvaged.isObject);
    EXPECT_EQ(keptOf(salvaged), JsonValue::parse(c.kept)) << keptOf(salvaged).toJsonText();
    EXPECT_FALSE(salvaged.problems.isEmpty());
  }
}

TEST(SalvagedJsonObjectTest, AnythingButAnObjectHasNothingToKeep) {
  // A byte order mark is not skipped, so the object behind it is not recognised. Leading spaces
  // are no obstacle in themselves: the array fails for being an array, and the object below begins
  // with a space too.
  for (const char* text : {"", "  [1]", "\"a\"", "\xEF\xBB\xBF{}"}) {
    const SalvagedJsonObject salvaged = salvageJsonObject(text);
    EXPECT_FALSE(salvaged.isObject) << text;
    EXPECT_TRUE(salvaged.members.empty());
  }
  const SalvagedJsonObject whole = salvageJsonObject(R"( {"a": [ "x" , "y" ], "b" : {} } )");
  EXPECT_TRUE(whole.problems.isEmpty());
  EXPECT_EQ(keptOf(whole), JsonValue::parse(R"({"a":["x","y"],"b":{}})"));
  const SalvagedJsonObject empty = salvageJsonObject("{ }");
  EXPECT_TRUE(empty.isObject);
  EXPECT_TRUE(empty.problems.isEmpty());
}

// Within a budget, a value that would pass it is stepped over unmade and
// left out, and the reading goes on after it.
TEST(SalvagedJsonObjectTest, WhatIsKeptStaysWithinItsBudget) {
  // Values count with their quotes and brackets, names do not. "12345" takes 7 of the 10 bytes and
  // leaves 3. The value of "b" needs 16, as "é" is two bytes in UTF-8, so it is passed over and
  // uses up nothing. The 1 of "d" leaves 2, too few for the 4 bytes of "xy".
  const SalvagedJsonObject kept = salvageJsonObject(R"({"a":"12345","b":[1,"é",{"c":3}],"d":1,"e":"xy"})", 10);
  EXPECT_EQ(keptOf(kept), JsonValue::parse(R"({"a":"12345","d":1})"));
  ASSERT_EQ(kept.problems.size(), 2);
  EXPECT_TRUE(kept.problems[0].startsWith(QStringLiteral("b left out: its 16 bytes are more than the 3 left to keep")))
      << kept.problems[0].toStdString();
  EXPECT_TRUE(kept.problems[1].startsWith(QStringLiteral("e left out")));
}

}  // namespace
}  // namespace quillet
