/*
 * Keeps a per-thread queue of callbacks and runs them later, in the order they were posted.
 * postDelivery() queues one and, when an application object exists, schedules a drain through its
 * event loop unless one is already pending; runPendingDeliveries() can also be called directly.
 */
#include <netweave/pipe/delivery_queue.h>

#include <async_state/core/failure.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <deque>
#include <exception>
#include <utility>

namespace quillet {

namespace {

struct NetweaveDeliveryQueue {
  std::deque<std::function<void()>> pending;
  bool drainPosted = false;
};

NetweaveDeliveryQueue& netweaveDeliveries() {
  thread_local NetweaveDeliveryQueue queue;
  return queue;
}

void drainNetweaveDeliveries() {
  auto& queue = netweaveDeliveries();
  // Cleared before running, so a delivery that posts more can schedule a new drain.
  queue.drainPosted = false;
  runPendingDeliveries();
}

}  // namespace

void postDelivery(std::function<void()> delivery) {
  auto& queue = netweaveDeliveries();
  queue.pending.push_back(std::move(delivery));
  if (queue.drainPosted) return;
  auto* app = QCoreApplication::instance();
  if (!app) return;  // runPendingDeliveries drains it
  queue.drainPosted = true;
  QMetaObject::invokeMethod(app, &drainNetweaveDeliveries, Qt::QueuedConnection);
}

int runPendingDeliveries() {
  auto& queue = netweaveDeliveries();
  int ran = 0;
  // One at a time from the front: a delivery may queue more, which then run
  // after those queued before them.
  while (!queue.pending.empty()) {
    auto delivery = std::move(queue.pending.front());
    // Removed before it runs, so a nested call to runPendingDeliveries() does not run it twice.
    queue.pending.pop_front();
    ++ran;
    try {
      delivery();
    } catch (...) {
      // Caught for each delivery, so one that throws does not stop those behind it.
      handleFailure("Handling a collaboration message", std::current_exception(), FailurePolicy::LogOnly);
    }
  }
  return ran;
}

}  // namespace quillet
