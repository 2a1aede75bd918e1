#pragma once

// The library's thread pool: as many workers as the system reports logical
// processors, jobs run in the order queued. It is created on first use and
// lives until the process ends, unless the application's shutdown function
// closes it: queued jobs still run, later ones are refused.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillet::onenote_reader {

class JobRunner {
 public:
  explicit JobRunner(unsigned workers);
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // False once closed; the job is then not run.
  bool enqueue(std::function<void()> job);
  // Refuses new jobs, lets the queued ones finish and joins the workers.
  void close();

  // The process-wide runner, made on first call under a once-guard.
  static JobRunner& shared();
  // Closes the process-wide runner, made first if need be, so no call
  // after the shutdown runs.
  static void closeShared();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  bool closed_ = false;
};

}  // namespace quillet::onenote_reader
