#include <async_state/runners/coalesced_async_runner.h>

#include <async_state/async/ready_task.h>
#include <async_state/core/failure.h>
#include <async_state/core/log_sink.h>

namespace quillet {

// Shared with the run in progress, so a run that ends after the runner was
// destroyed finds its state instead of freed memory.
struct CoalescedAsyncRunner::Core : std::enable_shared_from_this<Core> {
  Scheduler& scheduler;
  Duration delay;
  CoalesceMode mode;
  QString name;

  Timer timer;                         // the delay, or in throttle mode also the cool-down
  std::optional<Completer<>> running;  // completes when the current run ends
  Job pending;
  std::optional<Completer<>> completer;  // shared by every call since the last run started
  bool disposed = false;

  Core(Scheduler& scheduler, Duration delay, CoalesceMode mode, QString name)
      : scheduler(scheduler), delay(delay), mode(mode), name(std::move(name)) {}

  bool debounce() const { return mode == CoalesceMode::Debounce; }

  void startTimer(void (*onFire)(Core&), std::optional<Duration> after = std::nullopt) {
    std::weak_ptr<Core> weak = weak_from_this();
    timer = scheduler.start(after.value_or(delay), [weak, onFire] {
      if (auto core = weak.lock()) {
        onFire(*core);
      }
    });
  }

  static void fireDelay(Core& core) { core.runPending(); }

  static void fireCooldown(Core& core) {
    core.timer = {};
    if (!core.running && core.pending && !core.disposed) {
      core.runPending();
    }
  }

  void runPending() {
    timer = {};
    Job job = std::exchange(pending, {});
    std::optional<Completer<>> done = std::exchange(completer, std::nullopt);
    if (disposed || !job) {
      if (done) {
        done->complete();
      }
      return;
    }
    if (!debounce()) {
      // The cool-down counts from the start of the run.
      startTimer(&Core::fireCooldown);
    }
    running.emplace();
    run(shared_from_this(), std::move(job), std::move(*done));
  }

  static QCoro::Task<> run(std::shared_ptr<Core> core, Job job, Completer<> done) {
    std::exception_ptr error;
    try {
      co_await job();
    } catch (...) {
      error = std::current_exception();
    }
    if (error) {
      logLine(LogLevel::Error, core->name + QStringLiteral(" failed"), describeException(error));
      done.fail(error);
    } else {
      done.complete();
    }
    core->finishRun();
  }

  void finishRun() {
    auto ended = std::exchange(running, std::nullopt);
    if (pending && !disposed) {
      if (debounce()) {
        // The waiting job runs a full delay after this run ended.
        startTimer(&Core::fireDelay);
      } else if (!timer.isActive()) {
        runPending();  // the cool-down is over already
      }
    }
    ended->complete();
  }

  void cancel() {
    timer.cancel();
    pending = {};
    if (auto done = std::exchange(completer, std::nullopt)) {
      done->complete();
    }
  }
};

CoalescedAsyncRunner::CoalescedAsyncRunner(Scheduler& scheduler, Duration delay, CoalesceMode mode, QString name)
    : core_(std::make_shared<Core>(scheduler, delay, mode, std::move(name))) {}

CoalescedAsyncRunner::~CoalescedAsyncRunner() { dispose(); }

QCoro::Task<> CoalescedAsyncRunner::schedule(Job job) {
  Core& core = *core_;
  if (core.disposed) {
    return readyTask();
  }
  core.pending = std::move(job);
  if (!core.completer) {
    core.completer.emplace();
  }
  auto future = core.completer->wait();
  if (core.running || (!core.debounce() && core.timer.isActive())) {
    return future;
  }
  // Replaces, and so restarts, a running delay; the first of a quiet period
  // in leading mode waits for nothing.
  core.startTimer(&Core::fireDelay, core.mode == CoalesceMode::Leading ? std::optional(Duration(0)) : std::nullopt);
  return future;
}

void CoalescedAsyncRunner::cancel() { core_->cancel(); }

void CoalescedAsyncRunner::dispose() {
  core_->disposed = true;
  core_->cancel();
}

QCoro::Task<> CoalescedAsyncRunner::disposeAndWait() {
  dispose();
  return core_->running ? core_->running->wait() : readyTask();
}

bool CoalescedAsyncRunner::isRunning() const { return core_->running.has_value(); }

bool CoalescedAsyncRunner::hasPending() const { return static_cast<bool>(core_->pending); }

bool CoalescedAsyncRunner::isDisposed() const { return core_->disposed; }

}  // namespace quillet
