#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace quillet {

template <class S>
struct HistoryOptions {
  // Most changes kept for undo; the oldest go first. 0 keeps all.
  std::size_t cap = 0;
  // States for which this holds are not recorded (view-only states, for example).
  std::function<bool(const S&)> exclude;
  // Changes for which this holds are not recorded, judged by both states
  // (leaving a view-only state for the one it came from, for example).
  std::function<bool(const S& before, const S& after)> excludeChange;
  // What a change holds on to, in any unit (the size of what it copied, for
  // example); the oldest changes go while the kept ones cost more than
  // `budget`, the newest one always stays. No cost function: no budget.
  std::function<std::size_t(const S& before, const S& after)> cost;
  std::size_t budget = 0;
};

// Undo and redo over whole states. Each recorded change keeps the state before
// and after it; states are shared handles, so nothing is deep-copied.
template <class S>
class History {
 public:
  explicit History(HistoryOptions<S> options = {}) : options_(std::move(options)) {}

  // Records a change unless `after` is excluded. A recorded change empties
  // the redo side; an excluded one leaves both sides as they are. Joined,
  // the change extends the newest recorded one instead (which then leads
  // from its own `before` to this `after`), so one undo takes back both.
  bool record(S before, S after, bool join = false) {
    if ((options_.exclude && options_.exclude(after)) ||
        (options_.excludeChange && options_.excludeChange(before, after))) {
      return false;
    }
    const std::size_t cost = options_.cost ? options_.cost(before, after) : 0;
    clearRedo();
    if (join && !undo_.empty()) {
      undo_.back().after = std::move(after);
      undo_.back().cost += cost;
    } else {
      undo_.push_back(Change{std::move(before), std::move(after), cost});
    }
    total_ += cost;
    trim();
    return true;
  }

  // The state to restore, or none when there is nothing to undo.
  std::optional<S> undo() {
    if (undo_.empty()) {
      return std::nullopt;
    }
    redo_.push_front(std::move(undo_.back()));
    undo_.pop_back();
    return redo_.front().before;
  }

  std::optional<S> redo() {
    if (redo_.empty()) {
      return std::nullopt;
    }
    undo_.push_back(std::move(redo_.front()));
    redo_.pop_front();
    return undo_.back().after;
  }

  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  std::size_t undoCount() const { return undo_.size(); }
  std::size_t redoCount() const { return redo_.size(); }

  // The summed cost of every kept change.
  std::size_t cost() const { return total_; }

  void clear() {
    undo_.clear();
    redo_.clear();
    total_ = 0;
  }

 private:
  struct Change {
    S before;
    S after;
    std::size_t cost = 0;
  };

  // Drops the oldest changes beyond the cap or the budget; the newest stays.
  void trim() {
    while (undo_.size() > 1 &&
           ((options_.cap > 0 && undo_.size() > options_.cap) || (options_.cost && total_ > options_.budget))) {
      total_ -= undo_.front().cost;
      undo_.pop_front();
    }
  }

  void clearRedo() {
    for (const auto& change : redo_) {
      total_ -= change.cost;
    }
    redo_.clear();
  }

  HistoryOptions<S> options_;
  std::deque<Change> undo_;  // oldest first
  std::deque<Change> redo_;  // next to redo first
  std::size_t total_ = 0;
};

}  // namespace quillet
