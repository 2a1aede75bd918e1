#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

#include <async_state/async/completer.h>
#include <async_state/time/scheduler.h>

namespace quillet {

enum class CoalesceMode {
  // Runs the latest task `delay` after the last call.
  Debounce,
  // Runs the latest task `delay` after the first call of a quiet period,
  // and from then on at most once per `delay`.
  Throttle,
  // Runs the first task of a quiet period at once (on the next turn), and
  // from then on the latest at most once per `delay`: the first of a burst
  // shows without waiting, the rest coalesce.
  Leading,
};

// Runs only the most recently scheduled task, after a delay, never two at
// once. A task scheduled while one runs waits for that run. Superseded tasks
// never run; the futures of every call since the last run started complete
// when the run that replaced them ends, with its outcome. Errors never escape:
// they go to those futures and, since often nobody awaits them, to the log.
// UI thread only; the scheduler must outlive the runner.
class CoalescedAsyncRunner {
 public:
  using Job = std::function<QCoro::Task<>()>;

  CoalescedAsyncRunner(Scheduler& scheduler, Duration delay, CoalesceMode mode, QString name);
  // Disposes; a run in progress finishes on its own.
  ~CoalescedAsyncRunner();

  CoalescedAsyncRunner(const CoalescedAsyncRunner&) = delete;
  CoalescedAsyncRunner& operator=(const CoalescedAsyncRunner&) = delete;

  // The job never runs inside this call, even with a delay of 0. After
  // dispose, returns a completed task and the job never runs.
  QCoro::Task<> schedule(Job job);

  // Drops the timer and the pending job; the waiting futures complete
  // normally. A run in progress is not interrupted.
  void cancel();
  // Cancels and refuses later jobs.
  void dispose();
  // Disposes, then waits for a run in progress.
  QCoro::Task<> disposeAndWait();

  bool isRunning() const;
  bool hasPending() const;
  bool isDisposed() const;

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

}  // namespace quillet
