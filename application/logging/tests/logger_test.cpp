/*
 * Exercises the logger from outside: entries go into a real Logger with a temporary folder, and
 * the checks read back both the in-memory history and the JSON file. A writer thread rewrites that
 * file, so tests that read what the logger wrote call flush() first, while history() can be
 * checked straight after logging. The rotation, listing and clearing tests use no Logger: they
 * plant files with chosen modification times and compare the folder's names afterwards. The
 * archive cases feed handwritten JSON to the loader, and the last test goes through the library's
 * log sink.
 */
#include <application/logging/logger.h>

#include <record_kit/json/json_value.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace quillet {
namespace {

// EXPECT rather than ASSERT, because ASSERT needs a function returning void. If the open fails,
// the test is marked failed and parsing goes on with empty bytes.
JsonValue readJson(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  const QByteArray bytes = file.readAll();
  return JsonValue::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// A failed ASSERT leaves only this helper; the calling test carries on. Without `modified`, the
// file keeps the time at which it was written.
void writeFile(const QString& path, const QByteArray& bytes, const QDateTime& modified = {}) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  // Buffered bytes have to reach the file before its time is set, since a write on closing would
  // move the modification time to now.
  file.flush();
  if (modified.isValid()) {
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
  }
}

// Sorted by name, so expected lists follow character order: "logs.json" comes before "logs_..."
// because '.' sorts before '_'.
QStringList fileNames(const QString& directory) { return QDir(directory).entryList(QDir::Files, QDir::Name); }

TEST(LoggerFile, KeepsEveryLevelInMemoryButOnlyInfoAndAboveInTheFile) {
  QTemporaryDir dir;
  Logger logger;
  logger.setDirectory(dir.path());
  logger.info(QStringLiteral("App started"));
  logger.debug(QStringLiteral("detail"));
  logger.verbose(QStringLiteral("noise"));
  logger.handle(QStringLiteral("boom"), QStringLiteral("#0 main"), QStringLiteral("while saving"));
  // Needs no flush: all four entries are in the history as soon as the log calls return.
  ASSERT_EQ(logger.history().size(), 4u);
  logger.flush();

  const JsonValue file = readJson(currentLogFile(dir.path()));
  ASSERT_TRUE(file.isArray());
  ASSERT_EQ(file.toArray().size(), 2u);
  const JsonObject& first = file.toArray()[0].toObject();
  std::vector<QString> keys;
  for (const auto& entry : first) keys.push_back(entry.first);
  // An entry without an exception leaves out "exception" and "stackTrace" instead of writing them
  // as null. The list also fixes the order of the keys.
  EXPECT_EQ(keys, (std::vector<QString>{"message", "logLevel", "title", "time", "key"}));
  EXPECT_EQ(first.find("message")->toQString(), "App started");
  EXPECT_EQ(first.find("logLevel")->toQString(), "info");
  const JsonObject& error = file.toArray()[1].toObject();
  EXPECT_EQ(error.find("exception")->toQString(), "boom");
  EXPECT_EQ(error.find("stackTrace")->toQString(), "#0 main");
  EXPECT_EQ(error.find("key")->toQString(), "exception");
}

TEST(LoggerFile, HistoryHoldsTheNewestThousandAndTheFileFollowsTheLatestEntry) {
  QTemporaryDir dir;
  Logger logger;
  logger.setDirectory(dir.path());
  for (int i = 0; i < 1005; ++i) logger.info(QString::number(i));
  const auto history = logger.history();
  ASSERT_EQ(history.size(), Logger::historyLimit);
  // 1005 entries, "0" to "1004", against a limit of 1000: the five oldest, "0" to "4", are
  // dropped, so "5" is now in front.
  EXPECT_EQ(*history.front().message, "5");
  logger.flush();
  const JsonValue file = readJson(currentLogFile(dir.path()));
  ASSERT_EQ(file.toArray().size(), 1000u);
  EXPECT_EQ(file.toArray().back().toObject().find("message")->toQString(), "1004");
}

TEST(LoggerFile, EntriesFromSeveralThreadsAllReachTheFile) {
  QTemporaryDir dir;
  Logger logger;
  logger.setDirectory(dir.path());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop changes it while the threads run; the logger is
    // shared by reference.
    threads.emplace_back([&logger, t] {
      for (int i = 0; i < 50; ++i) logger.info(QStringLiteral("%1-%2").arg(t).arg(i));
    });
  }
  // flush() covers only entries logged before it is called, so the threads must finish first.
  // Their 4 × 50 = 200 entries stay below the history limit, so none may be missing.
  for (auto& thread : threads) thread.join();
  logger.flush();
  EXPECT_EQ(readJson(currentLogFile(dir.path())).toArray().size(), 200u);
}

TEST(LoggerFile, ArchiveNameIsTheModificationTimeCutToSeconds) {
  // The 500 milliseconds are cut off, not rounded up to second 31.
  const QDateTime time(QDate(2024, 5, 1), QTime(10, 20, 30, 500));
  EXPECT_EQ(archivedLogFileName(time), "logs_2024-05-01T10-20-30.json");
}

TEST(LoggerFile, FiveStartsKeepTheCurrentLogAndTheThreeNewestArchives) {
  QTemporaryDir dir;
  const QDateTime base(QDate(2024, 5, 1), QTime(10, 0, 0));
  for (int start = 0; start < 5; ++start) {
    // Each rotation archives the log written in the round before, named after that file's
    // modification time; the first round finds nothing to archive.
    rotatePersistedLogs(dir.path());
    writeFile(currentLogFile(dir.path()), "[]", base.addSecs(start * 60));
  }
  // Archives the 10:04 log. Logs from 10:00 to 10:04 have now been archived, and keeping three
  // leaves 10:02, 10:03 and 10:04.
  rotatePersistedLogs(dir.path());
  writeFile(currentLogFile(dir.path()), "[]");
  EXPECT_EQ(fileNames(dir.path()), (QStringList{"logs.json", "logs_2024-05-01T10-02-00.json",
                                                "logs_2024-05-01T10-03-00.json", "logs_2024-05-01T10-04-00.json"}));
  EXPECT_EQ(getArchivedLogs(dir.path()).front(), dir.path() + "/logs_2024-05-01T10-04-00.json");
}

TEST(LoggerFile, TwoRunsWithinOneSecondKeepBothLogs) {
  QTemporaryDir dir;
  const QDateTime time(QDate(2024, 5, 1), QTime(10, 0, 0));
  writeFile(dir.filePath("logs_2024-05-01T10-00-00.json"), "[1]", time);
  writeFile(currentLogFile(dir.path()), "[2]", time);
  rotatePersistedLogs(dir.path());
  // The name for 10:00:00 is taken, so the second log gets the suffix "-1" instead of replacing
  // the first. It is listed first because '-' sorts before '.'.
  EXPECT_EQ(fileNames(dir.path()), (QStringList{"logs_2024-05-01T10-00-00-1.json", "logs_2024-05-01T10-00-00.json"}));
}

TEST(LoggerFile, ClearingRemovesTheCurrentLogAndEveryArchiveOnly) {
  QTemporaryDir dir;
  writeFile(currentLogFile(dir.path()), "[]");
  writeFile(dir.filePath("logs_2024-05-01T10-00-00.json"), "[]");
  writeFile(dir.filePath("preferences.json"), "{}");
  clearPersistedLogs(dir.path());
  EXPECT_EQ(fileNames(dir.path()), QStringList{"preferences.json"});
}

TEST(LoggerFile, AMissingDirectoryIsNoError) {
  const QString missing = QDir::tempPath() + "/quillet-no-such-directory-for-logs";
  EXPECT_TRUE(getArchivedLogs(missing).isEmpty());
  rotatePersistedLogs(missing);
  clearPersistedLogs(missing);
  // Rotating and clearing must not create the folder as a side effect.
  EXPECT_FALSE(QFileInfo::exists(missing));
}

struct ArchiveCase {
  const char* name;
  QByteArray file;
  std::optional<LogLevel> level;  // none: the list is empty
  QString message;
  std::optional<QString> title;
};

// googletest finds this by argument lookup and prints the case's name in place of its raw
// contents.
void PrintTo(const ArchiveCase& c, std::ostream* os) { *os << c.name; }

class LoggerArchive : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(LoggerArchive, ReadsEntriesBack) {
  QTemporaryDir dir;
  const ArchiveCase& c = GetParam();
  writeFile(dir.filePath("logs_x.json"), c.file);
  const auto entries = loadArchivedLogFile(dir.filePath("logs_x.json"));
  if (!c.level) {
    EXPECT_TRUE(entries.empty());
    return;
  }
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, c.level);
  EXPECT_EQ(entries[0].message, c.message);
  EXPECT_EQ(entries[0].title, c.title);
  // Holds for the cases with a missing or unreadable time too, so the loader has to supply a valid
  // one itself.
  EXPECT_TRUE(entries[0].time.isValid());
}

// An unknown or missing level reads as debug. An entry with an exception becomes an error whatever
// its stored level, its message, exception and stack trace joined by line breaks. One field of the
// wrong type, like malformed text, gives an empty list.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoggerArchive,
    ::testing::Values(
        ArchiveCase{"warning", R"([{"message":"m","logLevel":"warning","title":"t","time":"2024-05-01T10:20:30.123"}])",
                    LogLevel::Warning, "m", QStringLiteral("t")},
        ArchiveCase{"unknownLevel", R"([{"message":"m","logLevel":"fatal"}])", LogLevel::Debug, "m", std::nullopt},
        ArchiveCase{"missingLevel", R"([{"message":"m","time":"not a time"}])", LogLevel::Debug, "m", std::nullopt},
        ArchiveCase{"exception", R"([{"message":"M","logLevel":"info","exception":"E","stackTrace":"S"}])",
                    LogLevel::Error, "M\nE\nS", QStringLiteral("Error")},
        ArchiveCase{"object", "{}", std::nullopt, {}, std::nullopt},
        ArchiveCase{"wrongType", R"([{"message":5}])", std::nullopt, {}, std::nullopt},
        ArchiveCase{"malformed", "[{", std::nullopt, {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoggerSink, BlocLinesNameTheHolderAndTheEventKindOnly) {
  QTemporaryDir dir;
  Logger logger;
  initLogger(logger, dir.path());
  logLine(LogLevel::Verbose, QStringLiteral("DocumentBloc: event"), QStringLiteral("ElementsCreated"));
  logLine(LogLevel::Verbose, QStringLiteral("DocumentBloc: transition"), QStringLiteral("ElementsCreated"));
  logLine(LogLevel::Warning, QStringLiteral("Preferences"), QStringLiteral("damaged file"));
  // Detaches the library's log lines from this local logger before it is destroyed.
  setLogSink({});
  logger.flush();
  const auto history = logger.history();
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].key, "bloc-event");
  EXPECT_EQ(history[0].message, "DocumentBloc receive event: ElementsCreated");
  EXPECT_EQ(history[1].key, "bloc-transition");
  EXPECT_EQ(history[1].message, "DocumentBloc with event ElementsCreated");
  // A source without the ": event" or ": transition" ending gets the level's name as its key.
  EXPECT_EQ(history[2].key, "warning");
  EXPECT_EQ(history[2].message, "Preferences: damaged file");
  // Only the warning is kept in the file.
  EXPECT_EQ(readJson(currentLogFile(dir.path())).toArray().size(), 1u);
}

}  // namespace
}  // namespace quillet
