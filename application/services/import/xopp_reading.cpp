#include <application/services/import/xopp_reading.h>

#include <quillet_api/converter/xopp_import.h>

#include <async_state/workers/pool_workers.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace quillet {

namespace {

// Threads of their own: the import builds its pages on the global pool and
// waits for them, so it must not take a place there itself.
Workers& readingWorkers() {
  static QThreadPool pool;
  static PoolWorkers workers(&pool);
  return workers;
}

// Whether the reading is to stop, and whether it has ended.
struct ReadingState {
  std::atomic<bool> stop = false;
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
};

}  // namespace

QCoro::Task<NoteData> readXoppInBackground(QByteArray bytes, XoppReadingHooks hooks, XoppLimits limits) {
  auto state = std::make_shared<ReadingState>();
  std::shared_ptr<std::atomic<bool>> stop(state, &state->stop);
  // What the reading sends is delivered to this object, on this thread; it
  // goes once the reading has ended, and whatever is still on its way with it.
  auto receiver = std::make_unique<QObject>();
  QObject* to = receiver.get();
  // A program that quits stops the reading and lets it end first: it builds
  // its pages on the application's pool, which goes with the application.
  if (QCoreApplication* application = QCoreApplication::instance()) {
    QObject::connect(application, &QCoreApplication::aboutToQuit, to, [state] {
      state->stop = true;
      std::unique_lock lock(state->mutex);
      state->changed.wait(lock, [&] { return state->ended; });
    });
  }

  XoppImportWatch watch;
  watch.cancelled = [stop] { return stop->load(); };
  watch.progress = [to, stop, progress = hooks.progress, wanted = hooks.wanted](double share) {
    QMetaObject::invokeMethod(
        to,
        [stop, progress, wanted, share] {
          if (wanted && !wanted()) {
            *stop = true;
          } else if (progress) {
            progress(share);
          }
        },
        Qt::QueuedConnection);
  };
  if (hooks.firstPage) {
    watch.firstPage = [to, stop, firstPage = hooks.firstPage, wanted = hooks.wanted](NoteData page) {
      QMetaObject::invokeMethod(
          to,
          [stop, firstPage, wanted, page] {
            if (!*stop && (!wanted || wanted())) firstPage(page);
          },
          Qt::QueuedConnection);
    };
  }
  auto reading = readingWorkers().run([bytes = std::move(bytes), watch, limits, state] {
    struct Ended {
      ReadingState& state;
      ~Ended() {
        const std::lock_guard lock(state.mutex);
        state.ended = true;
        state.changed.notify_all();
      }
    } ended{*state};
    return xoppMigrator(bytes, limits, watch);
  });
  // What is still on its way when it ends is dropped with the receiver: the
  // whole document is here, or the reading failed.
  co_return co_await reading;
}

}  // namespace quillet
