/*
 * Keeps pending callbacks in a map sorted by due time and id, and fires them from the front as the
 * clock advances.
 */
#include <async_state/time/manual_scheduler.h>

#include <algorithm>

namespace quillet {

void ManualScheduler::advanceTo(Duration time) {
  while (!timers_.empty() && timers_.begin()->first.first <= time) {
    // Taken out of the map before it runs, since the callback may itself start or cancel timers.
    auto node = timers_.extract(timers_.begin());
    now_ = std::max(now_, node.key().first);
    node.mapped()();
  }
  now_ = std::max(now_, time);
}

std::optional<Duration> ManualScheduler::nextDue() const {
  if (timers_.empty()) {
    return std::nullopt;
  }
  return timers_.begin()->first.first;
}

void ManualScheduler::startTimer(TimerId id, Duration delay, std::function<void()> callback) {
  timers_.emplace(std::pair{now_ + delay, id}, std::move(callback));
}

void ManualScheduler::cancelTimer(TimerId id) {
  std::erase_if(timers_, [id](const auto& entry) { return entry.first.second == id; });
}

}  // namespace quillet
