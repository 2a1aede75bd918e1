#pragma once

#include <async_state/workers/workers.h>

namespace quillet {

// Runs every job at once on the calling thread: deterministic workers for tests.
class InlineWorkers final : public Workers {
 protected:
  QCoro::Task<> runJob(std::function<void()> job) override;
};

}  // namespace quillet
