/*
 * Drives a Bloc over a small document on a hand-moved clock and checks commit order, undo and
 * redo, failures, closing and destruction. Events enter through the fixture's add(); their prepare
 * coroutines sleep on the shared ManualScheduler and return a Commit, which is applied to the
 * state current at its turn. The transition hook and the prepares leave records in `causes` and
 * `seen`, which the tests compare alongside the state. Time moves only when a test advances the
 * scheduler, so results can be checked to the millisecond.
 */
#include <async_state/state/bloc.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <async_state/time/manual_scheduler.h>

#include "log_capture.h"
#include "task_probe.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;
using test_support::TaskProbe;
using Items = std::vector<std::string>;

// A small document: a list of items on a page.
struct Doc {
  Items items;
  int page = 0;
  // Value equality lets an edit that yields the same items and page count as no change, as the
  // equal-state test requires.
  bool operator==(const Doc&) const = default;
};

// Concurrent: prepares for `prepareMs`, then appends to whatever the list is then.
struct Append {
  // The close test expects this text as the detail of the warning for a refused Append.
  static constexpr const char* kindName = "append";
  std::string text;
  int prepareMs = 0;
};
// Serial: a structural edit whose preparation must see every earlier edit.
struct RemoveFirst {
  int prepareMs = 0;
};
// Restartable: only the latest page change counts.
struct ChangePage {
  int page;
  int prepareMs = 10;
};
// Synchronous: no prepare step.
struct Rename {
  std::string from;
  std::string to;
};
struct Fail {
  bool inPrepare;
};
struct Unhandled {};

using DocEvent = std::variant<Append, RemoveFirst, ChangePage, Rename, Fail, Unhandled>;
using DocBloc = Bloc<Doc, DocEvent>;

struct Seen {
  std::vector<Items> removeFirstSnapshots;
  std::vector<int> cancelledPages;
  std::vector<long> commitTimes;
};

// The event is taken by value so that it lives in the coroutine frame across the sleep; a
// reference could dangle once the handler's call has returned. With prepareMs 0 the coroutine
// doesn't sleep at all.
QCoro::Task<Commit<Doc>> prepareAppend(ManualScheduler* scheduler, Append event) {
  if (event.prepareMs > 0) {
    co_await scheduler->sleep(Duration(event.prepareMs));
  }
  // Owns a copy of the text, since the commit may be applied after this coroutine's frame is gone.
  co_return Commit<Doc>([text = event.text](const Doc& current) {
    Doc next = current;
    next.items.push_back(text);
    return next;
  });
}

QCoro::Task<Commit<Doc>> prepareRemoveFirst(ManualScheduler* scheduler, Seen* seen, RemoveFirst event, Doc state) {
  seen->removeFirstSnapshots.push_back(state.items);
  if (event.prepareMs > 0) {
    co_await scheduler->sleep(Duration(event.prepareMs));
  }
  // The return type is spelled out because the branches return different types. The empty check
  // comes first because erasing begin() of an empty vector is undefined.
  co_return Commit<Doc>([](const Doc& current) -> std::optional<Doc> {
    if (current.items.empty()) {
      return std::nullopt;
    }
    Doc next = current;
    next.items.erase(next.items.begin());
    return next;
  });
}

QCoro::Task<Commit<Doc>> prepareChangePage(ManualScheduler* scheduler, Seen* seen, ChangePage event,
                                           CancelToken token) {
  co_await scheduler->sleep(Duration(event.prepareMs));
  // Cancelling doesn't shorten the sleep: a superseded prepare wakes at its full time, notes its
  // page and still returns a commit, which the bloc is expected to drop.
  if (token.isCancelled()) {
    seen->cancelledPages.push_back(event.page);
  }
  co_return Commit<Doc>([page = event.page](const Doc& current) {
    Doc next = current;
    next.page = page;
    return next;
  });
}

QCoro::Task<Commit<Doc>> prepareFail(ManualScheduler* scheduler, Fail event) {
  // Sleeping first makes the failure surface on a later resumption instead of inside add(). The
  // two variants then throw at different stages: while preparing, or when the commit is applied.
  co_await scheduler->sleep(1ms);
  if (event.inPrepare) {
    throw std::runtime_error("prepare broke");
  }
  co_return Commit<Doc>([](const Doc&) -> std::optional<Doc> { throw std::runtime_error("commit broke"); });
}

class BlocTest : public ::testing::Test {
 protected:
  BlocTest() {
    // The handlers that prepare are plain lambdas forwarding to free coroutines, so nothing that
    // runs after a suspension depends on a lambda's captures.
    bloc.on<Append>(HandlerMode::Concurrent,
                    [this](Append e, Doc, CancelToken) { return prepareAppend(&scheduler, std::move(e)); });
    bloc.on<RemoveFirst>(HandlerMode::Serial, [this](RemoveFirst e, Doc s, CancelToken) {
      return prepareRemoveFirst(&scheduler, &seen, e, std::move(s));
    });
    bloc.on<ChangePage>(HandlerMode::Restartable, [this](ChangePage e, Doc, CancelToken t) {
      return prepareChangePage(&scheduler, &seen, e, std::move(t));
    });
    bloc.onSync<Rename>(HandlerMode::Concurrent, [](const Rename& e, const Doc& current) -> std::optional<Doc> {
      Doc next = current;
      for (auto& item : next.items) {
        if (item == e.from) {
          item = e.to;
        }
      }
      return next;
    });
    bloc.on<Fail>(HandlerMode::Concurrent, [this](Fail e, Doc, CancelToken) { return prepareFail(&scheduler, e); });
    bloc.setTransitionHook([this](const DocBloc::TransitionType& t) {
      causes.push_back(t.cause);
      EXPECT_EQ(t.previous, bloc.state());  // the hook runs before the state changes
      seen.commitTimes.push_back(scheduler.now().count());
    });
  }

  void add(DocEvent event) { bloc.add(std::move(event)); }
  const Items& items() const { return bloc.state().items; }

  test_support::LogCapture log;
  ManualScheduler scheduler;
  Seen seen;
  std::vector<TransitionCause> causes;
  // Declared last and therefore destroyed first, while the scheduler and the records that its
  // handlers and hook reach through `this` still exist.
  DocBloc bloc{"DocBloc", Doc{}};
};

// "b" is ready at 10 ms and "c" at once, but all three appends commit at 30 ms. RemoveFirst then
// prepares until 35 ms, with "d" and the rename waiting behind it: {a, b, c} becomes {b, c}, then
// {b, c, d}, then {b, C, d}.
TEST_F(BlocTest, EventsCommitInArrivalOrderHoweverTheirPreparesOverlap) {
  add(Append{"a", 30});
  add(Append{"b", 10});
  add(Append{"c"});
  add(RemoveFirst{5});
  add(Append{"d", 1});
  add(Rename{"c", "C"});
  EXPECT_TRUE(items().empty());  // "a" holds up everything behind it

  scheduler.advance(30ms);
  EXPECT_EQ(items(), (Items{"a", "b", "c"}));
  // The serial edit started only once everything before it had committed.
  EXPECT_EQ(seen.removeFirstSnapshots, (std::vector<Items>{{"a", "b", "c"}}));

  scheduler.advance(5ms);
  EXPECT_EQ(items(), (Items{"b", "C", "d"}));
  EXPECT_EQ(seen.commitTimes, (std::vector<long>{30, 30, 30, 35, 35, 35}));
}

TEST_F(BlocTest, NoEditIsLostUnderABurst) {
  Items expected;
  for (int i = 0; i < 200; ++i) {
    const std::string text = std::to_string(i);
    // The delays run 0, 7, 1, 8, 2 and so on up to 12 ms, so prepares finish out of order. The
    // closing 20 ms advance outlasts the longest of them.
    add(Append{text, (i * 7) % 13});
    expected.push_back(text);
    if (i % 3 == 0) {
      scheduler.advance(1ms);  // some prepares finish while others start
    }
  }
  scheduler.advance(20ms);
  EXPECT_EQ(items(), expected);
  EXPECT_EQ(causes.size(), 200u);
}

// The page changes start at 0, 2 and 4 ms and would wake at 10, 12 and 14 ms. Only page 3 commits,
// which together with the append makes two transitions.
TEST_F(BlocTest, OnlyTheLatestOfQuickRestartableEventsCommits) {
  add(ChangePage{1});
  scheduler.advance(2ms);
  add(Append{"stroke"});  // another kind in between is unaffected
  add(ChangePage{2});
  scheduler.advance(2ms);
  add(ChangePage{3});
  scheduler.advance(20ms);

  EXPECT_EQ(bloc.state().page, 3);
  EXPECT_EQ(items(), Items{"stroke"});
  EXPECT_EQ(causes.size(), 2u);
  // The superseded handlers were told, so they can skip their remaining work.
  EXPECT_EQ(seen.cancelledPages, (std::vector<int>{1, 2}));
}

TEST_F(BlocTest, UndoAndRedoRestoreWholeStatesInQueueOrder) {
  bloc.enableHistory();
  add(Append{"a"});
  add(ChangePage{2});
  add(Append{"b", 10});
  bloc.undo();  // waits for "b", then undoes it
  scheduler.advance(10ms);
  EXPECT_EQ(bloc.state(), (Doc{{"a"}, 2}));

  bloc.undo();
  EXPECT_EQ(bloc.state(), (Doc{{"a"}, 0}));
  bloc.undo();
  bloc.undo();  // nothing left: no transition
  EXPECT_EQ(bloc.state(), Doc{});
  EXPECT_FALSE(bloc.canUndo());

  bloc.redo();
  bloc.redo();
  EXPECT_EQ(bloc.state(), (Doc{{"a"}, 2}));
  // Three changes were undone and two redone, so "b" is still waiting on the redo side.
  EXPECT_TRUE(bloc.canRedo());

  // A new edit drops what could have been redone.
  add(Append{"c"});
  EXPECT_FALSE(bloc.canRedo());
  EXPECT_EQ(items(), (Items{"a", "c"}));

  using C = TransitionCause;
  // The fourth undo found nothing to restore and so has no entry here.
  EXPECT_EQ(causes,
            (std::vector<C>{C::Event, C::Event, C::Event, C::Undo, C::Undo, C::Undo, C::Redo, C::Redo, C::Event}));
}

TEST_F(BlocTest, EventsOfOneStepAreOneUndoUnlessAnotherChangeComesBetween) {
  bloc.enableHistory();
  add(Append{"before"});
  const std::uint64_t step = bloc.newStep();
  bloc.add(Append{"a", 5}, step);
  bloc.add(ChangePage{3}, step);
  bloc.add(Rename{"a", "A"}, step);
  // Covers the slowest event of the step, the page change with its default 10 ms; the rename has
  // to wait for it.
  scheduler.advance(10ms);
  EXPECT_EQ(bloc.undoCount(), 2u);
  bloc.undo();
  EXPECT_EQ(bloc.state(), (Doc{{"before"}, 0})) << "the whole step at once";
  bloc.redo();
  EXPECT_EQ(bloc.state(), (Doc{{"before", "A"}, 3}));

  // A change of its own between two events of a step splits it; a step
  // never joins the change of another one.
  const std::uint64_t next = bloc.newStep();
  bloc.add(Append{"b"}, next);
  add(Append{"other"});
  bloc.add(Append{"c"}, next);
  bloc.add(Append{"d"}, bloc.newStep());
  // Two changes were kept from above, and "b", "other", "c" and "d" add one each: "c" can't join
  // "b" across "other", and "d" has a step of its own.
  EXPECT_EQ(bloc.undoCount(), 6u);
}

TEST_F(BlocTest, EqualStateIsNeitherATransitionNorRecordedNorHeard) {
  bloc.enableHistory();
  int heard = 0;
  auto sub = bloc.subscribe([&](const Doc&) { ++heard; });
  add(Rename{"x", "y"});  // changes nothing
  add(RemoveFirst{});     // on an empty list: no change
  bloc.post([](const Doc& current) { return current; });
  EXPECT_TRUE(causes.empty());
  EXPECT_FALSE(bloc.canUndo());
  EXPECT_EQ(heard, 0);

  // A direct change that does differ is applied within the call, heard once and recorded for undo
  // like an event's.
  bloc.post([](const Doc& current) {
    Doc next = current;
    next.page = 9;
    return next;
  });
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(causes, std::vector<TransitionCause>{TransitionCause::Direct});
  EXPECT_TRUE(bloc.canUndo());
}

// The append has nothing to prepare but stands behind both failures, so its commit shows that a
// failed event gives up its turn in the queue.
TEST_F(BlocTest, FailingHandlersAreLoggedAndDoNotStopTheQueue) {
  add(Fail{true});
  add(Fail{false});
  add(Append{"after"});
  scheduler.advance(1ms);

  EXPECT_EQ(items(), Items{"after"});
  const auto problems = log.problems();
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].detail, QStringLiteral("prepare broke"));
  EXPECT_EQ(problems[1].detail, QStringLiteral("commit broke"));
  EXPECT_TRUE(problems[0].message.contains(QStringLiteral("DocBloc")));
}

QCoro::Task<> slowFollowUp(ManualScheduler* scheduler, std::vector<std::string>* log, Doc next) {
  log->push_back("after start " + next.items.back());
  co_await scheduler->sleep(20ms);
  log->push_back("after end " + next.items.back());
}

TEST_F(BlocTest, NextCommitWaitsForTheFollowUpOfThePreviousOne) {
  std::vector<std::string> steps;
  // A commit with a follow-up, such as rebuilding renderers for the new state.
  DocBloc followed{"Followed", Doc{}};
  followed.on<Append>(HandlerMode::Concurrent, [&](Append e, Doc, CancelToken) -> QCoro::Task<Commit<Doc>> {
    // The inner lambda is the coroutine and captures nothing: its closure is a temporary that dies
    // with this statement, while parameters are kept in the coroutine frame.
    return [](Append e, ManualScheduler* scheduler, std::vector<std::string>* steps) -> QCoro::Task<Commit<Doc>> {
      co_return Commit<Doc>(
          [text = e.text](const Doc& current) {
            Doc next = current;
            next.items.push_back(text);
            return next;
          },
          [scheduler, steps](Doc, Doc next) { return slowFollowUp(scheduler, steps, std::move(next)); });
    }(std::move(e), &scheduler, &steps);
  });
  auto sub = followed.subscribe([&](const Doc& d) { steps.push_back("commit " + d.items.back()); });

  followed.add(Append{"1"});
  followed.add(Append{"2"});
  TaskProbe<void> idle(followed.idle());
  EXPECT_EQ(steps, (std::vector<std::string>{"commit 1", "after start 1"}));
  scheduler.advance(20ms);
  EXPECT_EQ(steps, (std::vector<std::string>{"commit 1", "after start 1", "after end 1", "commit 2", "after start 2"}));
  // The second follow-up began at 20 ms and ends at 40 ms; idle() covers follow-ups too, so it is
  // still open here.
  EXPECT_FALSE(idle.done());
  scheduler.advance(20ms);
  EXPECT_TRUE(idle.done());
}

TEST_F(BlocTest, EveryAcceptedEventPassesTheEventHookEvenWithoutAHandler) {
  std::vector<std::size_t> hooked;
  bloc.setEventHook([&](const DocEvent& e) { hooked.push_back(e.index()); });
  add(Unhandled{});
  add(Rename{"a", "b"});
  // These are the positions of Unhandled and Rename in DocEvent. The rename matches no item, yet
  // the hook sees it, because it reports events and not changes.
  EXPECT_EQ(hooked, (std::vector<std::size_t>{5, 3}));
  EXPECT_TRUE(log.problems().empty());
  // The fixture has already registered a Rename handler, and a second one for the same event type
  // is refused.
  EXPECT_THROW(bloc.onSync<Rename>(HandlerMode::Serial, [](const Rename&, const Doc& d) { return d; }),
               std::logic_error);
}

TEST_F(BlocTest, CloseStopsIntakeFinishesAcceptedWorkAndWaitsForDroppedPrepares) {
  int heard = 0;
  auto sub = bloc.subscribe([&](const Doc&) { ++heard; });
  add(ChangePage{1, 30});
  add(ChangePage{2, 5});  // drops page 1, whose prepare still runs until 30 ms
  add(Append{"last", 10});
  TaskProbe<void> closed(bloc.close());
  add(Append{"too late"});
  EXPECT_TRUE(bloc.isClosed());

  scheduler.advance(10ms);
  EXPECT_EQ(bloc.state(), (Doc{{"last"}, 2}));
  EXPECT_FALSE(closed.done());  // the dropped prepare of page 1 still runs
  scheduler.advance(20ms);
  EXPECT_TRUE(closed.done());
  // Page 2 and "last" are the two changes heard; the dropped page 1 and the refused append notify
  // nobody.
  EXPECT_EQ(heard, 2);

  const auto problems = log.problems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].level, LogLevel::Warning);
  EXPECT_EQ(problems[0].detail, QStringLiteral("append"));
}

TEST_F(BlocTest, DestroyingABlocWithWorkInFlightIsSafe) {
  auto doomed = std::make_unique<DocBloc>("Doomed", Doc{});
  doomed->on<Append>(HandlerMode::Concurrent,
                     [this](Append e, Doc, CancelToken) { return prepareAppend(&scheduler, std::move(e)); });
  // The prepare holds its own copy of the event and a pointer to the fixture's scheduler, so it
  // can still wake at 10 ms without the bloc.
  doomed->add(Append{"in flight", 10});
  doomed.reset();
  scheduler.advance(10ms);  // the prepare ends into the bloc's orphaned state, which drops it
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

}  // namespace
}  // namespace quillet
