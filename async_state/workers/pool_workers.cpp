#include <async_state/workers/pool_workers.h>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace quillet {

PoolWorkers::PoolWorkers(QThreadPool* pool) : pool_(pool ? pool : QThreadPool::globalInstance()) {}

QCoro::Task<> PoolWorkers::runJob(std::function<void()> job) {
  // QCoro watches the future from this thread, which resumes us here.
  auto future = QtConcurrent::run(pool_, std::move(job));
  co_await future;
}

}  // namespace quillet
