#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <utility>

#include <async_state/time/scheduler.h>

namespace quillet {

// A scheduler for tests: time stands still until advanced, and advancing fires
// every timer that falls due, in order of due time (then of starting), with
// the clock set to each timer's due time while it runs. Instant and deterministic.
class ManualScheduler final : public Scheduler {
 public:
  explicit ManualScheduler(Duration start = Duration::zero()) : now_(start) {}

  Duration now() const override { return now_; }

  // Timers started by callbacks also fire within this call when they fall due.
  void advance(Duration by) { advanceTo(now_ + by); }
  void advanceTo(Duration time);
  // Fires what is due now, such as zero-delay timers.
  void runDue() { advanceTo(now_); }

  std::size_t pendingCount() const { return timers_.size(); }
  std::optional<Duration> nextDue() const;

 protected:
  void startTimer(TimerId id, Duration delay, std::function<void()> callback) override;
  void cancelTimer(TimerId id) override;

 private:
  Duration now_;
  // Ordered by due time; the id breaks ties in starting order.
  std::map<std::pair<Duration, TimerId>, std::function<void()>> timers_;
};

}  // namespace quillet
