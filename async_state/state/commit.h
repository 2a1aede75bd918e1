#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace quillet {

// What a handler's asynchronous prepare step hands back: a synchronous change
// applied to the state current at its turn, not to the state the handler
// started from, so edits that overlap in time never overwrite each other.
// `after` runs once the change was committed (the previous and new state are
// passed); the next commit waits for it, so follow-up work such as rebuilding
// renderers sees the states in order.
template <class S>
class Commit {
 public:
  // Returns the next state, or none to change nothing.
  using Apply = std::function<std::optional<S>(const S& current)>;
  using After = std::function<QCoro::Task<>(S previous, S next)>;

  // Changes nothing.
  Commit() = default;
  Commit(Apply apply, After after = {}) : apply_(std::move(apply)), after_(std::move(after)) {}

  static Commit none() { return {}; }

  std::optional<S> apply(const S& current) const { return apply_ ? apply_(current) : std::nullopt; }
  const After& after() const { return after_; }

 private:
  Apply apply_;
  After after_;
};

}  // namespace quillet
