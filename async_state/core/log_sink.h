#pragma once

#include <functional>

#include <QString>

namespace quillet {

// Levels of the application logger, most severe first.
enum class LogLevel { Critical, Error, Warning, Info, Debug, Verbose };

// Where this package's log lines go. The application logger installs itself
// here at start-up; until then lines go to Qt's message handler.
// `detail` carries an exception text or similar; never pass secrets.
using LogSink = std::function<void(LogLevel level, const QString& message, const QString& detail)>;

// Replaces the sink; an empty function restores the default. Returns the previous one.
LogSink setLogSink(LogSink sink);

// Thread-safe; the sink is called on the calling thread.
void logLine(LogLevel level, const QString& message, const QString& detail = {});

// Installs a sink for the lifetime of this object and restores the previous one,
// so a test can capture lines without leaking its sink into the next test.
class ScopedLogSink {
 public:
  explicit ScopedLogSink(LogSink sink);
  ~ScopedLogSink();
  ScopedLogSink(const ScopedLogSink&) = delete;
  ScopedLogSink& operator=(const ScopedLogSink&) = delete;

 private:
  LogSink previous_;
};

}  // namespace quillet
