/*
 * Routes log lines to one replaceable sink, or to Qt's message handler while none is set. logLine
 * copies the sink under the mutex and calls it unlocked, so a sink can call setLogSink without
 * deadlocking. ScopedLogSink swaps a sink in and later puts the previous one back.
 */
#include <async_state/core/log_sink.h>

#include <mutex>

#include <QDebug>

namespace quillet {

namespace {

std::mutex sinkMutex;
LogSink currentSink;

void defaultSink(LogLevel level, const QString& message, const QString& detail) {
  // "save failed" with detail "disk full" gives "save failed: disk full".
  const QString text = detail.isEmpty() ? message : message + QStringLiteral(": ") + detail;
  switch (level) {
    case LogLevel::Critical: qCritical().noquote() << text; break;
    case LogLevel::Error:
    case LogLevel::Warning: qWarning().noquote() << text; break;
    case LogLevel::Info: qInfo().noquote() << text; break;
    case LogLevel::Debug:
    case LogLevel::Verbose: qDebug().noquote() << text; break;
  }
}

}  // namespace

LogSink setLogSink(LogSink sink) {
  std::lock_guard lock(sinkMutex);
  LogSink previous = std::move(currentSink);
  currentSink = std::move(sink);
  return previous;
}

void logLine(LogLevel level, const QString& message, const QString& detail) {
  LogSink sink;
  {
    std::lock_guard lock(sinkMutex);
    sink = currentSink;
  }
  if (sink) {
    sink(level, message, detail);
  } else {
    defaultSink(level, message, detail);
  }
}

ScopedLogSink::ScopedLogSink(LogSink sink) : previous_(setLogSink(std::move(sink))) {}

// Nested instances must end in reverse order, or a sink whose scope has ended is reinstated.
ScopedLogSink::~ScopedLogSink() { setLogSink(std::move(previous_)); }

}  // namespace quillet
