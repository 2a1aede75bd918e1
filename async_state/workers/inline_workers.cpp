/*
 * Runs the job before returning, so the task is already finished.
 */
#include <async_state/workers/inline_workers.h>

namespace quillet {

QCoro::Task<> InlineWorkers::runJob(std::function<void()> job) {
  job();
  co_return;
}

}  // namespace quillet
