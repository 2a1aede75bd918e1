#pragma once

#include <async_state/core/log_sink.h>
#include <async_state/core/subscription.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quillet {

// "critical", "error", "warning", "info", "debug", "verbose".
QString logLevelName(LogLevel level);
std::optional<LogLevel> logLevelFromName(const QString& name);

struct LogEntry {
  std::optional<QString> message;
  std::optional<LogLevel> level;
  std::optional<QString> title;
  QDateTime time;
  // A short kind: a level name, "exception", "error", "bloc-event", "bloc-transition", "route".
  std::optional<QString> key;
  std::optional<QString> exception;
  std::optional<QString> stackTrace;
};

// The application's logger: the run's entries in memory (the newest 1000),
// listeners for new entries, and, once a folder is set, "logs.json" in it
// rewritten after every entry that the file keeps, off the logging thread.
// Thread-safe: worker threads log through the same sink as the UI thread.
class Logger {
 public:
  static constexpr std::size_t historyLimit = 1000;
  using Listener = std::function<void(const LogEntry&)>;

  Logger();
  // Writes what is pending, then stops the file writer.
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // The process's logger, created on first use.
  static Logger& instance();

  // Where "logs.json" goes; empty keeps the log in memory only.
  void setDirectory(QString directory);
  QString directory() const;

  void log(LogEntry entry);
  void log(LogLevel level, const QString& message, std::optional<QString> key = std::nullopt);
  void critical(const QString& message) { log(LogLevel::Critical, message); }
  void error(const QString& message) { log(LogLevel::Error, message); }
  void warning(const QString& message) { log(LogLevel::Warning, message); }
  void info(const QString& message) { log(LogLevel::Info, message); }
  void debug(const QString& message) { log(LogLevel::Debug, message); }
  void verbose(const QString& message) { log(LogLevel::Verbose, message); }
  // A recorded error: key "exception", level error.
  void handle(const QString& error, const QString& stackTrace, std::optional<QString> message = std::nullopt);

  // Returns once the file holds every entry logged before the call.
  void flush();

  std::vector<LogEntry> history() const;
  // Forgets the run's entries in memory; the file keeps what it has until
  // the next entry rewrites it.
  void clearHistory();
  // Whether debug and verbose entries go to the console too.
  void setVerboseConsole(bool verbose) { verboseConsole_ = verbose; }
  bool verboseConsole() const { return verboseConsole_; }
  // Called on the logging thread, after the entry is in the history.
  [[nodiscard]] Subscription subscribe(Listener listener);

 private:
  void writeLoop();

  mutable std::mutex mutex_;
  // One writer thread rewrites the file with the latest history; entries
  // logged while it writes go out together in its next rewrite.
  std::condition_variable wake_;
  std::condition_variable written_;
  bool stop_ = false;
  std::deque<LogEntry> history_;
  QString directory_;
  std::map<int, Listener> listeners_;
  int nextListener_ = 0;
  std::atomic<bool> verboseConsole_ = false;
  std::uint64_t revision_ = 0;
  std::uint64_t writtenRevision_ = 0;
  // Last, and started in the constructor's body: it reads every member above.
  std::thread writer_;
};

// The file of the current run and the archived logs, all directly in `directory`.
QString currentLogFile(const QString& directory);
// "logs_" + the local modification time as 2024-05-01T10-20-30 + ".json".
QString archivedLogFileName(const QDateTime& modified);
bool isArchivedLogFile(const QString& path);

// The file's format: a compact JSON array of entry objects, debug and verbose
// entries left out, at most 1000.
std::string encodeLogEntries(const std::vector<LogEntry>& entries);

// Routes the library's log lines, Qt's messages and uncaught exceptions into
// `logger`, whose file goes to `directory`.
void initLogger(Logger& logger, const QString& directory);
// Archives the previous run's "logs.json" and keeps the three newest archives.
// Errors end it silently.
void rotatePersistedLogs(const QString& directory);
// Newest first; empty on any error.
QStringList getArchivedLogs(const QString& directory);
// Empty for a missing, unreadable or malformed file.
std::vector<LogEntry> loadArchivedLogFile(const QString& path);
void clearPersistedLogs(const QString& directory);

}  // namespace quillet
