/*
 * Counts an owner's running coroutines in a State that each tracking coroutine also holds, so the
 * count outlives the scope. spawn raises it, track lowers it, and reaching zero completes those
 * waiting through waitIdle or close. Destroying the scope stops nothing by itself; it flips the
 * flag its tokens read.
 */
#include <async_state/async/task_scope.h>

#include <async_state/async/detach.h>
#include <async_state/async/ready_task.h>
#include <async_state/core/log_sink.h>

namespace quillet {

TaskScope::TaskScope(QString owner) : state_(std::make_shared<State>()) { state_->owner = std::move(owner); }

TaskScope::~TaskScope() {
  *alive_ = false;
  if (state_->running > 0) {
    logLine(LogLevel::Warning, state_->owner + QStringLiteral(" destroyed with running tasks"),
            QString::number(state_->running));
  }
}

void TaskScope::spawn(QCoro::Task<> task, QString what) {
  if (state_->closed) {
    logLine(LogLevel::Warning, state_->owner + QStringLiteral(" started work after close"), what);
  }
  // Counted before track starts: with an already finished task, track runs to its end inside this
  // call, and decrementing from 0 would wrap.
  ++state_->running;
  // Dropping the wrapper's task object is fine: it runs on and counts itself out.
  track(state_, std::move(task), std::move(what));
}

QCoro::Task<> TaskScope::track(std::shared_ptr<State> state, QCoro::Task<> task, QString what) {
  auto guardedTask = guardAsync(state->owner + QStringLiteral(": ") + what, std::move(task), FailurePolicy::LogOnly);
  co_await guardedTask;
  if (--state->running == 0) {
    // Emptied first, so a waiter that resumes and calls waitIdle again cannot alter the vector
    // being looped over.
    auto waiters = std::exchange(state->idleWaiters, {});
    for (auto& waiter : waiters) {
      waiter.complete();
    }
  }
}

QCoro::Task<> TaskScope::waitIdle() {
  if (state_->running == 0) {
    return readyTask();
  }
  Completer<> waiter;
  state_->idleWaiters.push_back(waiter);
  return waiter.wait();
}

QCoro::Task<> TaskScope::close() {
  state_->closed = true;
  return waitIdle();
}

}  // namespace quillet
