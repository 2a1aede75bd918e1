#pragma once

// What the OneNote tests share: the sample files, and running a task to its
// end with Qt's event loop turning (the reader library answers through it).

#include <async_state/tests/event_wait.h>
#include <async_state/tests/task_probe.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <stdexcept>
#include <type_traits>

namespace quillet::test_support {

inline QByteArray oneNoteSample(const char* name) {
  QFile file(QStringLiteral(ONENOTE_SAMPLES_DIR "/") + QString::fromUtf8(name));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(std::string("no sample ") + name);
  return file.readAll();
}

template <class T>
T runWithEvents(QCoro::Task<T> task) {
  TaskProbe<T> probe(std::move(task));
  QElapsedTimer clock;
  clock.start();
  while (!probe.done() && clock.elapsed() < 60000)
    turnEventLoop();
  if (!probe.done()) throw std::runtime_error("the task did not finish");
  if (probe.failed()) std::rethrow_exception(probe.error());
  if constexpr (!std::is_void_v<T>) return *probe.value();
}

}  // namespace quillet::test_support
