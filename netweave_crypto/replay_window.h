#pragma once

#include <cstdint>
#include <optional>

namespace quillet {

// The counters already seen from one sender: the highest, and which of the
// 64 below it. A counter at or below the window, or one seen before, is a
// replay. Messages may arrive out of order within the window.
class ReplayWindow {
 public:
  static constexpr std::uint64_t size = 64;

  // Whether the counter would be new; changes nothing.
  bool admits(std::uint64_t counter) const;
  // Records an admitted counter (call only after the message verified).
  void record(std::uint64_t counter);
  // Refuses every counter up to `floor` from now on: what a late joiner
  // learns from the host's snapshot, so older boxes of the room stay out.
  void raiseFloor(std::uint64_t floor);
  // The highest counter recorded; none before the first.
  std::optional<std::uint64_t> highest() const;
  // The highest counter recorded or refused by the floor; 0 for neither.
  std::uint64_t top() const;

 private:
  bool started_ = false;
  std::optional<std::uint64_t> floor_;
  std::uint64_t highest_ = 0;
  // Bit i: highest_ - i was seen.
  std::uint64_t seen_ = 0;
};

}  // namespace quillet
