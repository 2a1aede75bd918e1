/*
 * Keeps a bounded history of log entries in memory and mirrors the persistent part of it to a JSON
 * file. Lines from the log sink, Qt messages and uncaught exceptions all end in Logger::log, which
 * stores the entry, raises revision_ and wakes the writer thread. That thread rewrites the whole
 * file and then records the revision in writtenRevision_, which flush waits for. The functions at
 * the end archive, read and delete the files. Rotation has to run before a directory is set,
 * because the first write replaces the previous run's logs.json.
 */
#include <application/logging/logger.h>

#include <record_kit/json/json_value.h>
#include <record_kit/json/json_writer.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

namespace quillet {

namespace {

constexpr LogLevel allLevels[] = {LogLevel::Critical, LogLevel::Error, LogLevel::Warning,
                                  LogLevel::Info,     LogLevel::Debug, LogLevel::Verbose};

// Debug and verbose entries stay in memory; an entry without a level is written.
bool persisted(const LogEntry& entry) {
  return !entry.level || (*entry.level != LogLevel::Debug && *entry.level != LogLevel::Verbose);
}

// No time zone is written, so a reader takes the digits as its own local time.
QString isoTime(const QDateTime& time) { return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

void writeOptional(JsonWriter& out, const char* key, const std::optional<QString>& value) {
  out.key(key);
  if (value) {
    out.value(*value);
  } else {
    out.null();
  }
}

// Set while this thread is inside the logger, so that a Qt warning raised by
// the logger's own file work does not log again.
thread_local bool insideLogger = false;

struct ReentryGuard {
  bool entered;
  // Remembers whether this guard was the one that set the flag. A nested guard, as when a listener
  // logs, then leaves the flag set for the outer call.
  ReentryGuard() : entered(!insideLogger) { insideLogger = true; }
  ~ReentryGuard() {
    if (entered) insideLogger = false;
  }
};

QtMessageHandler previousQtHandler = nullptr;

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (!insideLogger) {
    LogLevel level = LogLevel::Debug;
    switch (type) {
      case QtDebugMsg: level = LogLevel::Debug; break;
      case QtInfoMsg: level = LogLevel::Info; break;
      case QtWarningMsg: level = LogLevel::Warning; break;
      case QtCriticalMsg: level = LogLevel::Error; break;
      case QtFatalMsg: level = LogLevel::Critical; break;
    }
    Logger::instance().log(level, message);
  }
  // Runs even when logging was skipped, so the message still reaches Qt's usual output.
  if (previousQtHandler) previousQtHandler(type, context, message);
}

void terminateHandler() {
  QString text = QStringLiteral("Uncaught exception");
  // terminate can also be called without an exception; the general text above is kept then, as it
  // is for a thrown value that is not a std::exception.
  if (auto error = std::current_exception()) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      text = QString::fromUtf8(e.what());
    } catch (...) {
    }
  }
  Logger::instance().handle(text, QString());
  // The file is written by another thread, and abort would end the process before it got there.
  Logger::instance().flush();
  std::abort();
}

// A line of the state-holder library becomes a bloc entry when it names one:
// only the holder and the event's kind, never a state, which may hold a
// document's content or a password.
LogEntry entryFromLine(LogLevel level, const QString& message, const QString& detail) {
  LogEntry entry;
  entry.level = level;
  entry.time = QDateTime::currentDateTime();
  const QString eventSuffix = QStringLiteral(": event");
  const QString transitionSuffix = QStringLiteral(": transition");
  // "Pages: event" with the detail "PageAdded" becomes "Pages receive event: PageAdded".
  if (message.endsWith(eventSuffix)) {
    entry.key = QStringLiteral("bloc-event");
    entry.message = message.chopped(eventSuffix.size()) + QStringLiteral(" receive event: ") + detail;
  } else if (message.endsWith(transitionSuffix)) {
    entry.key = QStringLiteral("bloc-transition");
    entry.message = message.chopped(transitionSuffix.size()) + QStringLiteral(" with event ") + detail;
  } else {
    entry.key = logLevelName(level);
    entry.message = detail.isEmpty() ? message : message + QStringLiteral(": ") + detail;
  }
  entry.title = entry.key;
  return entry;
}

}  // namespace

// These names are stored in the log files and read back by logLevelFromName. After a renaming,
// older entries with the former name would load as debug.
QString logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Critical: return QStringLiteral("critical");
    case LogLevel::Error: return QStringLiteral("error");
    case LogLevel::Warning: return QStringLiteral("warning");
    case LogLevel::Info: return QStringLiteral("info");
    case LogLevel::Debug: return QStringLiteral("debug");
    case LogLevel::Verbose: return QStringLiteral("verbose");
  }
  return {};
}

std::optional<LogLevel> logLevelFromName(const QString& name) {
  for (LogLevel level : allLevels) {
    if (logLevelName(level) == name) return level;
  }
  return std::nullopt;
}

Logger& Logger::instance() {
  static Logger* logger = new Logger;  // never destroyed: threads may log during exit
  return *logger;
}

void Logger::setDirectory(QString directory) {
  {
    std::lock_guard lock(mutex_);
    directory_ = std::move(directory);
    // The new file gets the whole history.
    writtenRevision_ = 0;
    // A write to the former directory may still be running and will store its older revision when
    // it ends. The higher number keeps the new directory due for a write even then.
    if (!directory_.isEmpty() && !history_.empty()) ++revision_;
  }
  wake_.notify_one();
}

QString Logger::directory() const {
  std::lock_guard lock(mutex_);
  return directory_;
}

void Logger::log(LogLevel level, const QString& message, std::optional<QString> key) {
  LogEntry entry;
  entry.message = message;
  entry.level = level;
  entry.key = key ? *key : logLevelName(level);
  entry.title = entry.key;
  entry.time = QDateTime::currentDateTime();
  log(std::move(entry));
}

void Logger::handle(const QString& error, const QString& stackTrace, std::optional<QString> message) {
  LogEntry entry;
  entry.message = message;
  entry.level = LogLevel::Error;
  entry.key = QStringLiteral("exception");
  entry.title = entry.key;
  entry.time = QDateTime::currentDateTime();
  entry.exception = error;
  entry.stackTrace = stackTrace;
  log(std::move(entry));
}

Logger::Logger() {
  // Started in the body and not in the initializer list, so the members the thread uses are ready.
  writer_ = std::thread([this] { writeLoop(); });
}

Logger::~Logger() {
  // Has to come before stop_ is set, since the writer leaves without writing what is still
  // pending.
  flush();
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  writer_.join();
}

void Logger::log(LogEntry entry) {
  ReentryGuard guard;
  if (!entry.time.isValid()) entry.time = QDateTime::currentDateTime();
  std::vector<Listener> listeners;
  // The file needs rewriting when it gains this entry or, below, when it loses the one that is
  // dropped. A debug entry that pushes out another debug entry causes no write.
  bool changed = persisted(entry);
  {
    std::lock_guard lock(mutex_);
    if (history_.size() >= historyLimit) {
      changed = changed || persisted(history_.front());
      history_.pop_front();
    }
    history_.push_back(entry);
    // The listeners are copied and called after the lock is released, so that they may use the
    // logger themselves. One that is unsubscribed in between may still receive this entry.
    for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
    if (changed) ++revision_;
  }
  if (changed) wake_.notify_one();
  for (const auto& listener : listeners) {
    try {
      listener(entry);
    } catch (...) {
      // A listener's failure must not stop logging.
    }
  }
}

// Does not raise revision_, so clearing the history does not by itself cause a write.
void Logger::clearHistory() {
  std::lock_guard lock(mutex_);
  history_.clear();
}

void Logger::flush() {
  std::unique_lock lock(mutex_);
  // Fixes the goal at the time of the call, so entries that other threads add meanwhile do not
  // prolong the wait.
  const std::uint64_t target = revision_;
  // Without a directory nothing will be written, so the wait ends at once.
  written_.wait(lock, [&] { return writtenRevision_ >= target || directory_.isEmpty() || stop_; });
}

std::vector<LogEntry> Logger::history() const {
  std::lock_guard lock(mutex_);
  return {history_.begin(), history_.end()};
}

Subscription Logger::subscribe(Listener listener) {
  std::lock_guard lock(mutex_);
  const int id = nextListener_++;
  listeners_.emplace(id, std::move(listener));
  // The subscription holds a plain pointer to the logger, which therefore has to outlive it.
  return Subscription([this, id] {
    std::lock_guard lock(mutex_);
    listeners_.erase(id);
  });
}

void Logger::writeLoop() {
  insideLogger = true;  // Qt's warnings about the file must not log again
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stop_ || (writtenRevision_ < revision_ && !directory_.isEmpty()); });
    if (stop_) return;
    // The state is copied under the lock and written without it, so a slow disk does not hold up
    // threads that log. Entries added during the write raise revision_ further and are covered
    // together by the next round.
    const std::uint64_t revision = revision_;
    const std::vector<LogEntry> entries(history_.begin(), history_.end());
    const QString directory = directory_;
    lock.unlock();
    try {
      const std::string text = encodeLogEntries(entries);
      QDir().mkpath(directory);
      // QSaveFile writes to a temporary file and puts it in place on commit, so an interrupted
      // write leaves the previous log whole.
      QSaveFile file(currentLogFile(directory));
      if (file.open(QIODevice::WriteOnly)) {
        file.write(text.data(), qint64(text.size()));
        file.commit();
      }
    } catch (...) {
      // Logging never stops the application.
    }
    lock.lock();
    // Also after a failed write, so that flush never waits for a file that cannot be written.
    writtenRevision_ = revision;
    written_.notify_all();
  }
}

std::string encodeLogEntries(const std::vector<LogEntry>& entries) {
  std::string text;
  JsonWriter out(text);
  out.beginArray();
  std::size_t written = 0;
  for (const LogEntry& entry : entries) {
    if (!persisted(entry)) continue;
    // Compares before counting up, so exactly historyLimit entries are written and the next one
    // ends the loop.
    if (written++ == Logger::historyLimit) break;
    out.beginObject();
    writeOptional(out, "message", entry.message);
    writeOptional(out, "logLevel", entry.level ? std::optional(logLevelName(*entry.level)) : std::nullopt);
    writeOptional(out, "title", entry.title);
    out.key("time");
    out.value(isoTime(entry.time));
    writeOptional(out, "key", entry.key);
    // An absent exception or stack trace leaves its key out, while the optional fields above are
    // written as null.
    if (entry.exception) writeOptional(out, "exception", entry.exception);
    if (entry.stackTrace) writeOptional(out, "stackTrace", entry.stackTrace);
    out.endObject();
  }
  out.endArray();
  return text;
}

QString currentLogFile(const QString& directory) { return directory + QStringLiteral("/logs.json"); }

QString archivedLogFileName(const QDateTime& modified) {
  // Windows does not allow colons in file names. A time of 07:08:09.123 becomes 07-08-09, as the
  // next line cuts the fraction off.
  QString stamp = isoTime(modified).replace(QLatin1Char(':'), QLatin1Char('-'));
  stamp.truncate(stamp.indexOf(QLatin1Char('.')));
  return QStringLiteral("logs_") + stamp + QStringLiteral(".json");
}

bool isArchivedLogFile(const QString& path) {
  return path.contains(QStringLiteral("logs_")) && path.endsWith(QStringLiteral(".json"));
}

void initLogger(Logger& logger, const QString& directory) {
  logger.setDirectory(directory);
  // The sink keeps a reference to the logger, so the logger has to live as long as the sink is in
  // use.
  setLogSink([&logger](LogLevel level, const QString& message, const QString& detail) {
    if (insideLogger) return;
    LogEntry entry = entryFromLine(level, message, detail);
    // Compares enum values, so the order in which LogLevel is declared decides what is printed
    // without verboseConsole.
    if ((level <= LogLevel::Info || logger.verboseConsole()) && entry.message) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(logLevelName(level)), qPrintable(*entry.message));
    }
    logger.log(std::move(entry));
  });
  static bool hooksInstalled = false;
  // The hooks report to the shared logger, so another logger neither installs them nor uses up the
  // flag. Installing twice would make qtMessageHandler its own predecessor, and it would call
  // itself without end.
  if (&logger == &Logger::instance() && !std::exchange(hooksInstalled, true)) {
    previousQtHandler = qInstallMessageHandler(qtMessageHandler);
    std::set_terminate(terminateHandler);
  }
}

QStringList getArchivedLogs(const QString& directory) {
  QStringList archives;
  const QDir dir(directory);
  if (!dir.exists()) return archives;
  for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
    const QString path = directory + QLatin1Char('/') + info.fileName();
    if (isArchivedLogFile(path)) archives.push_back(path);
  }
  // The stamp runs from year to second in fixed widths, so descending names put later stamps
  // first.
  std::sort(archives.begin(), archives.end(), std::greater<>());
  return archives;
}

void rotatePersistedLogs(const QString& directory) {
  const QString current = currentLogFile(directory);
  const QFileInfo info(current);
  if (info.exists()) {
    const QString name = archivedLogFileName(info.lastModified());
    QString target = directory + QLatin1Char('/') + name;
    // Two runs within one second would share a name; the earlier archive is
    // kept and this one gets a counter rather than the previous run's log
    // staying in place to be overwritten.
    for (int n = 1; QFileInfo::exists(target) && n < 100; ++n) {
      // Cuts off the five characters of ".json" and puts the counter before the extension:
      // logs_X.json becomes logs_X-1.json.
      target = directory + QLatin1Char('/') + name.chopped(5) + QStringLiteral("-%1.json").arg(n);
    }
    // QFile::rename does not overwrite an existing file. On failure the function ends here, before
    // any older archive is deleted.
    if (!QFile::rename(current, target)) return;
  }
  const QStringList archives = getArchivedLogs(directory);
  // The first three archives are kept; with five of them, those at indexes 3 and 4 are removed.
  for (qsizetype i = 3; i < archives.size(); ++i) {
    if (!QFile::remove(archives[i])) return;
  }
}

// Gives all entries of the file or none: an unreadable file, broken JSON, an element that is not
// an object or a field of the wrong type yields an empty list.
std::vector<LogEntry> loadArchivedLogFile(const QString& path) {
  QFile file(path);
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  try {
    const JsonValue root = JsonValue::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!root.isArray()) return {};
    // A present value must be a text; null counts as missing.
    auto text = [](const JsonObject& object, const char* key) -> std::optional<QString> {
      const JsonValue* value = object.find(QString::fromLatin1(key));
      if (!value || value->isNull()) return std::nullopt;
      if (!value->isString()) throw std::invalid_argument(key);
      return value->toQString();
    };
    std::vector<LogEntry> entries;
    for (const JsonValue& item : root.toArray()) {
      if (!item.isObject()) return {};
      const JsonObject& object = item.toObject();
      LogEntry entry;
      const auto levelName = text(object, "logLevel");
      const auto level = levelName ? logLevelFromName(*levelName) : std::nullopt;
      const auto time = text(object, "time");
      entry.time = time ? QDateTime::fromString(*time, Qt::ISODateWithMs) : QDateTime();
      // A missing or unreadable time is replaced by the time of loading.
      if (!entry.time.isValid()) entry.time = QDateTime::currentDateTime();
      const auto message = text(object, "message");
      const auto exception = text(object, "exception");
      entry.title = text(object, "title");
      entry.key = text(object, "key");
      if (!exception) {
        entry.message = message.value_or(QString());
        entry.level = level.value_or(LogLevel::Debug);
      } else {
        // The error is folded into the message, since the loaded entry leaves its own exception
        // fields unset. With no message, the exception "bad" and no trace, the text is an empty
        // line followed by "bad" and a line break.
        entry.message = message.value_or(QString()) + QLatin1Char('\n') + *exception + QLatin1Char('\n') +
                        text(object, "stackTrace").value_or(QString());
        entry.level = LogLevel::Error;
        if (!entry.title) entry.title = QStringLiteral("Error");
      }
      entries.push_back(std::move(entry));
    }
    return entries;
  } catch (...) {
    return {};
  }
}

void clearPersistedLogs(const QString& directory) {
  const QString current = currentLogFile(directory);
  // Stops at the first file that cannot be removed, so the remaining ones stay.
  if (QFileInfo::exists(current) && !QFile::remove(current)) return;
  for (const QString& archive : getArchivedLogs(directory)) {
    if (!QFile::remove(archive)) return;
  }
}

}  // namespace quillet
