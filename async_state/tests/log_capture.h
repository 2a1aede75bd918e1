#pragma once

#include <vector>

#include <QString>

#include <async_state/core/log_sink.h>

namespace quillet::test_support {

// Collects the package's log lines for the lifetime of the object.
class LogCapture {
 public:
  struct Line {
    LogLevel level;
    QString message;
    QString detail;
  };

  LogCapture()
      : sink_([this](LogLevel level, const QString& message, const QString& detail) {
          lines.push_back({level, message, detail});
        }) {}

  // Lines at Warning or more severe.
  std::vector<Line> problems() const {
    std::vector<Line> found;
    for (const auto& line : lines) {
      if (line.level <= LogLevel::Warning) {
        found.push_back(line);
      }
    }
    return found;
  }

  std::vector<Line> lines;

 private:
  ScopedLogSink sink_;
};

}  // namespace quillet::test_support
