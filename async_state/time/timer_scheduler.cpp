/*
 * Maps scheduler timers onto the timers of a single QObject, whose timerEvent looks up the
 * callback by Qt's id. Two maps, one for each direction, are filled and erased together, so an id
 * can be found from an event and from a cancel.
 */
#include <async_state/time/timer_scheduler.h>

#include <async_state/core/log_sink.h>

#include <unordered_map>

#include <QElapsedTimer>
#include <QObject>
#include <QTimerEvent>

namespace quillet {

// One QObject carries every timer, so cancelling is a killTimer and nothing
// needs deleting while Qt is delivering its events.
class TimerScheduler::Driver final : public QObject {
 public:
  Driver() { clock.start(); }

  struct Pending {
    TimerId id;
    std::function<void()> callback;
  };

  QElapsedTimer clock;
  std::unordered_map<int, Pending> byQtId;
  std::unordered_map<TimerId, int> qtIdOf;

 protected:
  void timerEvent(QTimerEvent* event) override {
    const auto found = byQtId.find(event->timerId());
    if (found == byQtId.end()) {
      return;
    }
    // Qt timers repeat until killed, so this makes it one-shot. Both entries go before the
    // callback runs, because it may start or cancel timers and so change the maps.
    killTimer(event->timerId());
    Pending pending = std::move(found->second);
    byQtId.erase(found);
    qtIdOf.erase(pending.id);
    pending.callback();
  }
};

TimerScheduler::TimerScheduler() : driver_(std::make_unique<Driver>()) {}

// Defined here, where Driver is a complete type, as unique_ptr needs to delete it.
TimerScheduler::~TimerScheduler() = default;

Duration TimerScheduler::now() const { return Duration(driver_->clock.elapsed()); }

void TimerScheduler::startTimer(TimerId id, Duration delay, std::function<void()> callback) {
  // A delay of 99 ms is precise, 100 ms is coarse.
  const auto type = delay < Duration(100) ? Qt::PreciseTimer : Qt::CoarseTimer;
  const int qtId = driver_->startTimer(delay, type);
  if (qtId == 0) {
    // Without an event dispatcher the callback could never run; say so.
    logLine(LogLevel::Error, QStringLiteral("Timer could not be started"));
    return;
  }
  driver_->byQtId.emplace(qtId, Driver::Pending{id, std::move(callback)});
  driver_->qtIdOf.emplace(id, qtId);
}

void TimerScheduler::cancelTimer(TimerId id) {
  const auto found = driver_->qtIdOf.find(id);
  if (found == driver_->qtIdOf.end()) {
    return;
  }
  driver_->killTimer(found->second);
  driver_->byQtId.erase(found->second);
  driver_->qtIdOf.erase(found);
}

}  // namespace quillet
