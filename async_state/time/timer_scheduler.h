#pragma once

#include <memory>

#include <async_state/time/scheduler.h>

namespace quillet {

// The application's scheduler on Qt timers of the thread that creates it (the
// UI thread). Delays below 100 ms use precise timers, since coarse ones may be
// off by 5 %, which a 16 ms throttle would notice.
class TimerScheduler final : public Scheduler {
 public:
  TimerScheduler();
  ~TimerScheduler() override;

  Duration now() const override;

 protected:
  void startTimer(TimerId id, Duration delay, std::function<void()> callback) override;
  void cancelTimer(TimerId id) override;

 private:
  class Driver;
  std::unique_ptr<Driver> driver_;
};

}  // namespace quillet
