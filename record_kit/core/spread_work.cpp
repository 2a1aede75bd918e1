#include <record_kit/core/spread_work.h>

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace quillet {

namespace {

// Helpers come from a pool of their own, so that they keep what they set up
// for themselves (parsers, buffers) from one large job to the next, and a
// busy application pool never holds a job up: a helper that starts late
// finds the job done and leaves.
QThreadPool& helperPool() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool;  // kept to the end: helpers may outlive statics
    made->setMaxThreadCount(int(std::max<std::size_t>(spareCores(), 1)));
    return made;
  }();
  return *pool;
}

struct Job {
  Job(std::size_t count, const std::function<void(std::size_t)>& work) : count(count), work(work) {}

  // Takes indices until none are left or one failed.
  void run() {
    while (!failed.load()) {
      const std::size_t i = next.fetch_add(1);
      if (i >= count) break;
      try {
        work(i);
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
        failed = true;
      }
    }
  }

  const std::size_t count;
  // Valid while the caller waits; a helper calls it only for an index it took
  // before the caller saw every index taken and every helper out.
  const std::function<void(std::size_t)>& work;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::atomic<int> inside{0};
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable left;
};

}  // namespace

std::size_t spareCores() {
  static const std::size_t spare = [] {
    // The cores this process may run on, not all the machine has: a process
    // held to two of eight (as a measurement pins it) starts one helper, not seven.
    const int cores = QThread::idealThreadCount();
    return cores > 1 ? std::size_t(cores - 1) : 0;
  }();
  return spare;
}

void spreadWork(std::size_t count, std::size_t helpers, const std::function<void(std::size_t)>& work) {
  helpers = std::min(helpers, count > 0 ? count - 1 : 0);
  if (helpers == 0) {
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }
  auto job = std::make_shared<Job>(count, work);
  for (std::size_t t = 0; t < helpers; ++t) {
    helperPool().start([job] {
      // Counted in before taking an index: the caller then waits for it.
      ++job->inside;
      job->run();
      std::lock_guard lock(job->mutex);
      if (--job->inside == 0) job->left.notify_all();
    });
  }
  job->run();
  std::unique_lock lock(job->mutex);
  job->left.wait(lock, [&] { return job->inside.load() == 0; });
  if (job->failure) std::rethrow_exception(job->failure);
}

}  // namespace quillet
