#pragma once

// A settings holder over a real preferences file and a file system whose data
// directory is a temporary folder; stores write through inline workers.

#include <async_state/tests/event_wait.h>
#include <application/cubits/settings/tests/settings_cubit_fixture.h>
#include <application/services/quillet_file_system.h>
#include <tov_file_system/models/password_storage.h>
#include <tov_file_system/tests/test_support.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>

namespace quillet::test_support {

inline void writeBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

inline QByteArray readBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll();
}

class StorageTest : public SettingsCubitTest {
 protected:
  StorageTest() {
    data = dir.filePath(QStringLiteral("data"));
    passwords = std::make_shared<InMemoryPasswordStorage>();
    fs = std::make_unique<QuilletFileSystem>(
        *cubit, QuilletFileSystem::Options{.overrideDirectory = data,
                                           .passwordStorage = passwords,
                                           .workers = std::shared_ptr<Workers>(&workers, [](Workers*) {})});
  }

  // Replaces the connections of the settings.
  void setConnections(std::vector<ExternalStorage> connections) {
    given([&](const QuilletSettings& s) { return s.withConnections(List<ExternalStorage>(std::move(connections))); });
  }

  // Waits until the condition holds, turning the manual clock and Qt's event
  // loop meanwhile; false after 20 s.
  bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
      if (clock.elapsed() > 20000) return false;
      scheduler.runDue();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
  }

  // Runs a task that may wait for settings saves: the manual clock and Qt's
  // event loop both turn until it ends.
  template <class T>
  T run(QCoro::Task<T> task) {
    TaskProbe<T> probe(std::move(task));
    QElapsedTimer clock;
    clock.start();
    while (!probe.done() && clock.elapsed() < 20000) {
      scheduler.runDue();
      turnEventLoop();
    }
    if (!probe.done()) throw std::runtime_error("the task did not finish");
    if (probe.failed()) std::rethrow_exception(probe.error());
    if constexpr (!std::is_void_v<T>) return *probe.value();
  }

  QString data;
  std::shared_ptr<InMemoryPasswordStorage> passwords;
  std::unique_ptr<QuilletFileSystem> fs;
};

}  // namespace quillet::test_support
