#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <QString>
#include <qcoro/qcorotask.h>

#include <async_state/async/completer.h>
#include <async_state/async/detach.h>
#include <async_state/async/ready_task.h>
#include <async_state/async/task_scope.h>
#include <async_state/core/cancel_token.h>
#include <async_state/core/log_sink.h>
#include <async_state/core/type_name.h>
#include <async_state/state/commit.h>
#include <async_state/state/history.h>
#include <async_state/state/holder.h>
#include <async_state/state/transition.h>

namespace quillet {

// When a handler's prepare step starts. Commits always happen one at a time,
// in the order the events arrived, each on the state current at its turn.
enum class HandlerMode {
  // Prepares at once, from the state of the moment, overlapping other work.
  Concurrent,
  // Prepares once every earlier event has been committed, from the state
  // then; for structural edits whose preparation depends on earlier ones.
  Serial,
  // Like Concurrent, and a newer event of the same kind drops every older
  // one not yet committed: its token is cancelled and it never commits.
  Restartable,
};

namespace detail {

template <class E, class Variant>
struct VariantIndex;
template <class E, class... Ts>
struct VariantIndex<E, std::variant<Ts...>> {
  static constexpr std::size_t find() {
    constexpr bool matches[] = {std::is_same_v<E, Ts>...};
    std::size_t found = sizeof...(Ts);
    for (std::size_t i = 0; i < sizeof...(Ts); ++i) {
      if (matches[i]) {
        found = found == sizeof...(Ts) ? i : sizeof...(Ts) + 1;
      }
    }
    return found;
  }
  static constexpr std::size_t value = find();
  static_assert(value < sizeof...(Ts), "the event kind must occur exactly once in the event variant");
};

}  // namespace detail

// An event-driven state holder: one handler per kind of the Event variant.
// A handler has an asynchronous prepare step that returns a Commit, which is
// applied synchronously to the then-current state, in arrival order, so no
// edit is lost however the prepare steps overlap. Undo, redo and direct
// changes go through the same queue. UI thread only.
template <class S, class Event, class Equal = StateEquality<S>>
class Bloc {
 public:
  using TransitionType = Transition<S, Event>;
  using EventHook = std::function<void(const Event&)>;
  using TransitionHook = std::function<void(const TransitionType&)>;
  using Listener = typename Holder<S, Equal>::Listener;

  Bloc(QString name, S initial, Equal equal = {})
      : core_(std::make_shared<Core>(std::move(name), std::move(initial), std::move(equal))) {}
  // Drops queued events and cancels running prepares; prefer awaiting close().
  ~Bloc() { core_->shutDown(); }

  Bloc(const Bloc&) = delete;
  Bloc& operator=(const Bloc&) = delete;

  // prepare: (E event, S state, CancelToken token) -> QCoro::Task<Commit<S>>.
  // Write it as a function taking its parameters by value, not as a capturing
  // coroutine lambda. The token is cancelled when the event is dropped.
  template <class E, class Prepare>
  void on(HandlerMode mode, Prepare prepare) {
    Handler& handler = core_->template registerKind<E>(mode);
    handler.prepare = [prepare = std::move(prepare)](const Event& event, S state, CancelToken token) {
      return prepare(std::get<E>(event), std::move(state), std::move(token));
    };
  }

  // A handler without a prepare step: reduce(const E &, const S &current)
  // -> std::optional<S>, none for no change.
  template <class E, class Reduce>
  void onSync(HandlerMode mode, Reduce reduce) {
    Handler& handler = core_->template registerKind<E>(mode);
    handler.reduce = [reduce = std::move(reduce)](const Event& event, const S& current) {
      return std::optional<S>(reduce(std::get<E>(event), current));
    };
  }

  // Ignored, with a warning, after close. An event without a handler passes
  // the event hook and is then ignored.
  void add(Event event) { core_->add(std::move(event)); }
  // Events that make one edit together carry the same step, a number from
  // newStep(): the history records them as one change, one undo, as long
  // as no other change is recorded between them.
  void add(Event event, std::uint64_t step) { core_->add(std::move(event), step); }
  std::uint64_t newStep() { return ++core_->steps; }

  // A change outside any handler, committed in turn like an event.
  void post(typename Commit<S>::Apply apply) { core_->enqueue(TransitionCause::Direct, Commit<S>(std::move(apply))); }

  // Queued like events; at their turn they step the history if they can.
  // Undo and redo emit without recording.
  void undo() { core_->enqueueHistoryStep(TransitionCause::Undo); }
  void redo() { core_->enqueueHistoryStep(TransitionCause::Redo); }

  // From now on every committed state (by event or post) is recorded.
  void enableHistory(HistoryOptions<S> options = {}) { core_->history.emplace(std::move(options)); }
  bool canUndo() const { return core_->history && core_->history->canUndo(); }
  bool canRedo() const { return core_->history && core_->history->canRedo(); }
  std::size_t undoCount() const { return core_->history ? core_->history->undoCount() : 0; }
  std::size_t redoCount() const { return core_->history ? core_->history->redoCount() : 0; }
  void clearHistory() {
    if (core_->history) {
      core_->history->clear();
    }
  }

  // Called for every accepted event before its handler runs.
  void setEventHook(EventHook hook) { core_->eventHook = std::move(hook); }
  // Called for every change of state, before listeners hear of it.
  void setTransitionHook(TransitionHook hook) { core_->transitionHook = std::move(hook); }

  const S& state() const { return core_->holder.state(); }
  [[nodiscard]] Subscription subscribe(Listener listener) { return core_->holder.subscribe(std::move(listener)); }
  const QString& name() const { return core_->name; }

  // Completes when nothing is queued, preparing or finishing a commit.
  QCoro::Task<> idle() { return core_->idle(); }

  // Stops intake, lets every accepted event finish, waits for dropped
  // prepares still running, then closes the state holder.
  QCoro::Task<> close() { return closeCore(core_); }
  bool isClosed() const { return core_->closing; }

 private:
  using Prepare = std::function<QCoro::Task<Commit<S>>(const Event&, S, CancelToken)>;
  using Reduce = std::function<std::optional<S>(const Event&, const S&)>;

  struct Handler {
    HandlerMode mode = HandlerMode::Concurrent;
    QString kind;
    Prepare prepare;
    Reduce reduce;
  };

  enum class Phase { Waiting, Preparing, Ready, Dropped };

  struct Entry {
    TransitionCause cause;
    std::optional<Event> event;
    std::size_t kind;
    QString label;  // for logs: "<bloc> <kind>"
    CancelToken token;
    Phase phase = Phase::Waiting;
    Commit<S> commit;
    // 0: a change of its own in the history.
    std::uint64_t step = 0;
  };

  static constexpr std::size_t noKind = std::variant_size_v<Event>;

  // Shared with the coroutines in flight, so they find their state even if
  // the bloc object has gone.
  struct Core : std::enable_shared_from_this<Core> {
    QString name;
    Equal equal;
    Holder<S, Equal> holder;
    std::vector<std::optional<Handler>> handlers;
    std::optional<History<S>> history;
    // The step of the change recorded last (0 for none), and the last step handed out.
    std::uint64_t recordedStep = 0;
    std::uint64_t steps = 0;
    EventHook eventHook;
    TransitionHook transitionHook;

    std::deque<std::shared_ptr<Entry>> queue;
    bool pumping = false;
    bool repump = false;
    bool afterRunning = false;
    bool closing = false;
    TaskScope scope;
    std::vector<Completer<>> idleWaiters;

    Core(QString name, S initial, Equal equal)
        : name(std::move(name)),
          equal(equal),
          holder(std::move(initial), std::move(equal)),
          handlers(std::variant_size_v<Event>),
          scope(this->name) {}

    template <class E>
    Handler& registerKind(HandlerMode mode) {
      auto& slot = handlers[detail::VariantIndex<E, Event>::value];
      if (slot) {
        throw std::logic_error("a bloc takes one handler per event kind");
      }
      slot.emplace();
      slot->mode = mode;
      slot->kind = kindNameOf<E>();
      return *slot;
    }

    static QString kindOf(const Event& event) {
      return std::visit([](const auto& e) { return kindNameOf<std::decay_t<decltype(e)>>(); }, event);
    }

    void add(Event event, std::uint64_t step = 0) {
      if (closing) {
        logLine(LogLevel::Warning, name + QStringLiteral(": event after close"), kindOf(event));
        return;
      }
      logLine(LogLevel::Verbose, name + QStringLiteral(": event"), kindOf(event));
      if (eventHook) {
        guard(
            name + QStringLiteral(" event hook"), [&] { eventHook(event); }, FailurePolicy::LogOnly);
      }
      const std::size_t kind = event.index();
      if (!handlers[kind]) {
        logLine(LogLevel::Debug, name + QStringLiteral(": no handler"), kindOf(event));
        return;
      }
      const Handler& handler = *handlers[kind];
      if (handler.mode == HandlerMode::Restartable) {
        for (const auto& older : queue) {
          if (older->kind == kind && older->phase != Phase::Dropped) {
            older->token.cancel();
            older->phase = Phase::Dropped;
          }
        }
      }
      auto entry = std::make_shared<Entry>(
          Entry{TransitionCause::Event, std::move(event), kind, name + QLatin1Char(' ') + handler.kind, {}});
      entry->step = step;
      queue.push_back(entry);
      if (handler.reduce) {
        entry->commit = Commit<S>([reduce = handler.reduce, entry = entry.get()](const S& current) {
          return reduce(*entry->event, current);
        });
        entry->phase = Phase::Ready;
      } else if (handler.mode != HandlerMode::Serial) {
        startPrepare(entry);
      }
      pump();
    }

    void enqueue(TransitionCause cause, Commit<S> commit) {
      if (closing) {
        logLine(LogLevel::Warning, name + QStringLiteral(": change after close"));
        return;
      }
      auto entry = std::make_shared<Entry>(Entry{cause, std::nullopt, noKind, name, {}});
      entry->commit = std::move(commit);
      entry->phase = Phase::Ready;
      queue.push_back(std::move(entry));
      pump();
    }

    void enqueueHistoryStep(TransitionCause cause) {
      enqueue(cause, Commit<S>([this, cause](const S&) -> std::optional<S> {
                if (!history) {
                  return std::nullopt;
                }
                return cause == TransitionCause::Undo ? history->undo() : history->redo();
              }));
    }

    void startPrepare(const std::shared_ptr<Entry>& entry) {
      entry->phase = Phase::Preparing;
      scope.spawn(runPrepare(this->shared_from_this(), entry, handlers[entry->kind]->prepare, holder.state()),
                  entry->label);
    }

    static QCoro::Task<> runPrepare(std::shared_ptr<Core> core, std::shared_ptr<Entry> entry, Prepare prepare,
                                    S state) {
      std::optional<Commit<S>> commit;
      std::exception_ptr error;
      try {
        auto prepared = prepare(*entry->event, std::move(state), entry->token);
        commit.emplace(co_await prepared);
      } catch (...) {
        error = std::current_exception();
      }
      if (entry->phase == Phase::Dropped) {
        co_return;  // superseded or shut down: the outcome no longer matters
      }
      if (error) {
        handleFailure(entry->label, error, FailurePolicy::LogOnly);
        entry->phase = Phase::Dropped;
      } else {
        entry->commit = std::move(*commit);
        entry->phase = Phase::Ready;
      }
      core->pump();
    }

    // Commits ready entries from the front of the queue. Re-entrant calls
    // (a prepare finishing synchronously, a listener adding an event) only
    // ask the running loop to look again.
    void pump() {
      if (pumping) {
        repump = true;
        return;
      }
      pumping = true;
      do {
        repump = false;
        while (!queue.empty() && !afterRunning) {
          const auto entry = queue.front();
          if (entry->phase == Phase::Dropped) {
            queue.pop_front();
          } else if (entry->phase == Phase::Waiting) {
            startPrepare(entry);
          } else if (entry->phase == Phase::Preparing) {
            break;
          } else {
            queue.pop_front();
            commitEntry(*entry);
          }
        }
      } while (repump);
      pumping = false;
      if (queue.empty() && !afterRunning) {
        for (auto& waiter : std::exchange(idleWaiters, {})) {
          waiter.complete();
        }
      }
    }

    void commitEntry(Entry& entry) {
      const S previous = holder.state();
      std::optional<S> next;
      if (!guard(
              entry.label, [&] { next = entry.commit.apply(previous); }, FailurePolicy::LogOnly) ||
          !next || equal(previous, *next)) {
        return;
      }
      logLine(LogLevel::Verbose, name + QStringLiteral(": transition"), entry.label);
      if (transitionHook) {
        const TransitionType transition{entry.cause, entry.event ? &*entry.event : nullptr, previous, *next};
        guard(
            name + QStringLiteral(" transition hook"), [&] { transitionHook(transition); }, FailurePolicy::LogOnly);
      }
      const bool recorded = entry.cause == TransitionCause::Event || entry.cause == TransitionCause::Direct;
      if (history && recorded) {
        const bool join = entry.step != 0 && entry.step == recordedStep;
        recordedStep = history->record(previous, *next, join) ? entry.step : 0;
      } else if (history) {
        recordedStep = 0;
      }
      holder.emitState(*next);
      if (const auto& after = entry.commit.after()) {
        afterRunning = true;
        scope.spawn(runAfter(this->shared_from_this(), after, previous, *next, entry.label), entry.label);
      }
    }

    static QCoro::Task<> callAfter(typename Commit<S>::After after, S previous, S next) {
      auto task = after(std::move(previous), std::move(next));
      co_await task;
    }

    static QCoro::Task<> runAfter(std::shared_ptr<Core> core, typename Commit<S>::After after, S previous, S next,
                                  QString label) {
      auto task =
          guardAsync(label, callAfter(std::move(after), std::move(previous), std::move(next)), FailurePolicy::LogOnly);
      co_await task;
      core->afterRunning = false;
      core->pump();
    }

    QCoro::Task<> idle() {
      if (queue.empty() && !afterRunning) {
        return readyTask();
      }
      Completer<> waiter;
      idleWaiters.push_back(waiter);
      return waiter.wait();
    }

    void shutDown() {
      closing = true;
      for (const auto& entry : queue) {
        entry->token.cancel();
        entry->phase = Phase::Dropped;
      }
      queue.clear();
      for (auto& waiter : std::exchange(idleWaiters, {})) {
        waiter.complete();
      }
      holder.close();
    }
  };

  static QCoro::Task<> closeCore(std::shared_ptr<Core> core) {
    core->closing = true;
    auto idle = core->idle();
    co_await idle;
    auto scopeClosed = core->scope.close();
    co_await scopeClosed;
    core->holder.close();
  }

  std::shared_ptr<Core> core_;
};

}  // namespace quillet
