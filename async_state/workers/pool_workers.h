#pragma once

#include <async_state/workers/workers.h>

class QThreadPool;

namespace quillet {

// Runs jobs on a thread pool (the global one by default). The result comes
// back through the caller's event loop, so the caller resumes on its thread.
class PoolWorkers final : public Workers {
 public:
  explicit PoolWorkers(QThreadPool* pool = nullptr);

 protected:
  QCoro::Task<> runJob(std::function<void()> job) override;

 private:
  QThreadPool* pool_;
};

}  // namespace quillet
