#pragma once

// Runs the stores' coroutines to completion from a test, and builds the
// configurations the tests use.

#include <async_state/tests/event_wait.h>
#include <tov_file_system/models/file_system_config.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <qcoro/qcorotask.h>

#include <exception>
#include <ostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace quillet::test_support {

// One application for the process, for the tests that reach a thread pool.
inline void ensureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "tov_file_system_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

template <class T>
struct Outcome {
  bool done = false;
  std::exception_ptr error;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
};

template <class T>
QCoro::Task<> drive(std::shared_ptr<Outcome<T>> outcome, QCoro::Task<T> task) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      outcome->value.emplace(true);
    } else {
      outcome->value.emplace(co_await task);
    }
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->done = true;
}

// The task's result (its error rethrown). Stores without workers finish at
// once; the rest get Qt's event loop until they do.
template <class T>
T await(QCoro::Task<T> task) {
  auto outcome = std::make_shared<Outcome<T>>();
  drive(outcome, std::move(task));
  if (!outcome->done) {
    ensureApplication();
    QElapsedTimer clock;
    clock.start();
    while (!outcome->done) {
      if (clock.elapsed() > 10000) throw std::runtime_error("the task did not finish");
      turnEventLoop();
    }
  }
  if (outcome->error) std::rethrow_exception(outcome->error);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
}

inline QCoro::Task<QString> readyText(QString text) { co_return text; }

// A configuration whose directory is always the given folder.
inline FileSystemConfig configIn(const QString& directory, QString pathKey = QStringLiteral("documents")) {
  FileSystemConfig config;
  config.variant = pathKey;
  config.pathKey = pathKey;
  config.getUnnamedName = [] { return QStringLiteral("2026-03-05"); };
  config.getDirectory = [directory](std::optional<ExternalStorage>) { return readyText(directory); };
  return config;
}

}  // namespace quillet::test_support
