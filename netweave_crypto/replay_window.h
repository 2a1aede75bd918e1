#pragma once

#include <cstdint>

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

 private:
  bool started_ = false;
  std::uint64_t highest_ = 0;
  // Bit i: highest_ - i was seen.
  std::uint64_t seen_ = 0;
};

}  // namespace quillet
