/*
 * Runs queued jobs on a fixed number of threads that share one queue under mutex_. Closing refuses
 * new jobs, while those already queued are still run before the workers end.
 */
#include <onenote_reader/bridge/job_runner.h>

#include <atomic>

namespace quillet::onenote_reader {

JobRunner::JobRunner(unsigned workers) {
  // hardware_concurrency may return 0 when the number is unknown, and without a worker no job
  // would ever run.
  if (workers == 0) workers = 1;
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

JobRunner::~JobRunner() { close(); }

bool JobRunner::enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
  return true;
}

void JobRunner::close() {
  {
    std::lock_guard lock(mutex_);
    if (closed_ && workers_.empty()) return;
    closed_ = true;
  }
  ready_.notify_all();
  for (std::thread& worker : workers_) {
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
  }
  workers_.clear();
}

void JobRunner::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
      // An empty queue after the wait means closed_ is set; while jobs remain, a closed runner
      // keeps working.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs without the lock so that other workers can go on; an exception leaving the job would
    // end the process.
    job();
  }
}

namespace {

std::atomic<JobRunner*> sharedRunner{nullptr};
std::once_flag sharedRunnerMade;

}  // namespace

JobRunner& JobRunner::shared() {
  // Never destroyed: workers may still be posting while the process exits.
  std::call_once(sharedRunnerMade, [] { sharedRunner = new JobRunner(std::thread::hardware_concurrency()); });
  return *sharedRunner.load();
}

void JobRunner::closeShared() { shared().close(); }

}  // namespace quillet::onenote_reader
