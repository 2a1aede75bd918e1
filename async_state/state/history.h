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
    std::function<bool(const S &)> exclude;
    // Changes for which this holds are not recorded, judged by both states
    // (leaving a view-only state for the one it came from, for example).
    std::function<bool(const S &before, const S &after)> excludeChange;
};

// Undo and redo over whole states. Each recorded change keeps the state before
// and after it; states are shared handles, so nothing is deep-copied.
template <class S>
class History {
public:
    explicit History(HistoryOptions<S> options = {}) : options_(std::move(options)) {}

    // Records a change unless `after` is excluded. A recorded change empties
    // the redo side; an excluded one leaves both sides as they are.
    bool record(S before, S after)
    {
        if ((options_.exclude && options_.exclude(after)) ||
            (options_.excludeChange && options_.excludeChange(before, after))) {
            return false;
        }
        undo_.push_back(Change{std::move(before), std::move(after)});
        redo_.clear();
        if (options_.cap > 0 && undo_.size() > options_.cap) {
            undo_.pop_front();
        }
        return true;
    }

    // The state to restore, or none when there is nothing to undo.
    std::optional<S> undo()
    {
        if (undo_.empty()) {
            return std::nullopt;
        }
        redo_.push_front(std::move(undo_.back()));
        undo_.pop_back();
        return redo_.front().before;
    }

    std::optional<S> redo()
    {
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

    void clear()
    {
        undo_.clear();
        redo_.clear();
    }

private:
    struct Change {
        S before;
        S after;
    };

    HistoryOptions<S> options_;
    std::deque<Change> undo_; // oldest first
    std::deque<Change> redo_; // next to redo first
};

} // namespace quillet
