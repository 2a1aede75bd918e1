#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <QString>
#include <qcoro/qcorotask.h>

#include <async_state/async/completer.h>
#include <async_state/core/cancel_token.h>

namespace quillet {

// Thrown by a guarded await whose owner has gone meanwhile; it unwinds the
// coroutine without touching the owner, and boundaries end it quietly.
class OwnerGone : public Cancelled {
 public:
  const char* what() const noexcept override { return "owner gone"; }
};

// Tells whether the owner of a task scope still exists. Cheap to copy; a
// coroutine keeps one by value, since it must not ask its owner.
class LifetimeToken {
 public:
  LifetimeToken() = default;
  bool isAlive() const { return alive_ && *alive_; }
  void check() const {
    if (!isAlive()) {
      throw OwnerGone();
    }
  }

 private:
  friend class TaskScope;
  explicit LifetimeToken(std::shared_ptr<const bool> alive) : alive_(std::move(alive)) {}
  std::shared_ptr<const bool> alive_;
};

// Awaits a task and then checks that the owner still exists, throwing
// OwnerGone otherwise, so the code after the await never runs into a freed owner.
template <class T>
QCoro::Task<T> guarded(LifetimeToken owner, QCoro::Task<T> task) {
  if constexpr (std::is_void_v<T>) {
    co_await task;
    owner.check();
  } else {
    auto result = co_await task;
    owner.check();
    co_return result;
  }
}

// The coroutines of one owner. The owner starts them through spawn, which
// logs their failures, and awaits close() before it goes away. A coroutine
// still running when the scope is destroyed stops at its next guarded await.
class TaskScope {
 public:
  explicit TaskScope(QString owner);
  ~TaskScope();

  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;

  // Tracks a task that has already started (tasks are eager).
  void spawn(QCoro::Task<> task, QString what);

  // Completes once no tracked task runs.
  QCoro::Task<> waitIdle();
  // Marks the scope closed (owners stop starting work) and waits for what runs.
  QCoro::Task<> close();

  bool isClosed() const { return state_->closed; }
  std::size_t running() const { return state_->running; }
  LifetimeToken token() const { return LifetimeToken(alive_); }

 private:
  struct State {
    QString owner;
    std::size_t running = 0;
    bool closed = false;
    std::vector<Completer<>> idleWaiters;
  };

  static QCoro::Task<> track(std::shared_ptr<State> state, QCoro::Task<> task, QString what);

  std::shared_ptr<State> state_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillet
