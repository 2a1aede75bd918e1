/*
 * Tracks one sender's counters as a highest value, a 64-bit history and an optional floor.
 * record() checks neither floor nor window, so admits() must have returned true for that counter
 * first.
 */
#include <netweave_crypto/replay_window.h>

namespace quillet {

bool ReplayWindow::admits(std::uint64_t counter) const {
  if (floor_ && counter <= *floor_) return false;
  if (!started_ || counter > highest_) return true;
  const std::uint64_t behind = highest_ - counter;
  if (behind >= size) return false;
  return !(seen_ & (std::uint64_t(1) << behind));
}

void ReplayWindow::record(std::uint64_t counter) {
  if (!started_) {
    started_ = true;
    highest_ = counter;
    seen_ = 1;
    return;
  }
  if (counter > highest_) {
    const std::uint64_t ahead = counter - highest_;
    seen_ = ahead >= size ? 0 : seen_ << ahead;
    seen_ |= 1;
    highest_ = counter;
    return;
  }
  // An admitted late counter is fewer than 64 behind, which keeps this shift defined: with
  // highest_ 69, counter 10 sets bit 59.
  seen_ |= std::uint64_t(1) << (highest_ - counter);
}

void ReplayWindow::raiseFloor(std::uint64_t floor) {
  if (!floor_ || floor > *floor_) floor_ = floor;
}

std::optional<std::uint64_t> ReplayWindow::highest() const {
  if (!started_) return std::nullopt;
  return highest_;
}

std::uint64_t ReplayWindow::top() const {
  std::uint64_t out = floor_.value_or(0);
  if (started_ && highest_ > out) out = highest_;
  return out;
}

}  // namespace quillet
