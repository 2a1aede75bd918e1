/*
 * Checks how a Holder passes state changes to its listeners. emitState() compares the new state
 * with the current one where the type allows it, then calls the listeners in order; an emission
 * made by a listener is queued until that round is over. A listener stays registered as long as
 * its Subscription lives and isn't cancelled, so the tests keep each one in a named variable. The
 * later tests cancel, destroy, throw or close at awkward moments.
 */
#include <async_state/state/holder.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log_capture.h"

namespace quillet {
namespace {

TEST(Holder, NotifiesListenersInSubscriptionOrderOnlyForDifferentStates) {
  Holder<int> holder(0);
  std::vector<std::string> calls;
  auto a = holder.subscribe([&](const int& s) { calls.push_back("a" + std::to_string(s)); });
  auto b = holder.subscribe([&](const int& s) { calls.push_back("b" + std::to_string(s)); });

  holder.emitState(1);
  holder.emitState(1);  // equal: nobody hears of it
  holder.emitState(2);

  EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "a2", "b2"}));
  EXPECT_EQ(holder.state(), 2);
}

TEST(Holder, TypeWithoutEqualityNotifiesEveryEmission) {
  // Has no operator==, so the holder can't tell that two states are equal and must treat each
  // emission as a change.
  struct Opaque {
    int value;
  };
  Holder<Opaque> holder(Opaque{0});
  int calls = 0;
  auto sub = holder.subscribe([&](const Opaque&) { ++calls; });
  holder.emitState(Opaque{0});
  holder.emitState(Opaque{0});
  EXPECT_EQ(calls, 2);
}

TEST(Holder, HandleStatesCompareByIdentity) {
  using Handle = std::shared_ptr<const int>;
  Holder<Handle> holder(std::make_shared<const int>(1));
  int calls = 0;
  auto sub = holder.subscribe([&](const Handle&) { ++calls; });
  holder.emitState(holder.state());                  // the same object
  // shared_ptr's == compares addresses, not the ints they point to.
  holder.emitState(std::make_shared<const int>(1));  // an equal value, another object
  EXPECT_EQ(calls, 1);
}

TEST(Holder, EmitDuringNotificationWaitsUntilTheRoundEnds) {
  Holder<int> holder(0);
  std::vector<std::string> calls;
  auto first = holder.subscribe([&](const int& s) {
    calls.push_back("first" + std::to_string(s));
    if (s == 1) {
      // Applied at once, 2 would reach both listeners before `second` had heard of 1.
      holder.emitState(2);
      holder.emitState(3);
      // Still in the round of 1: the queued states are not applied yet.
      EXPECT_EQ(holder.state(), 1);
    }
  });
  auto second = holder.subscribe([&](const int& s) { calls.push_back("second" + std::to_string(s)); });

  holder.emitState(1);

  // Every listener sees every state, in the same order.
  EXPECT_EQ(calls, (std::vector<std::string>{"first1", "second1", "first2", "second2", "first3", "second3"}));
  EXPECT_EQ(holder.state(), 3);
}

TEST(Holder, QueuedEmissionEqualToTheNewStateNotifiesNobody) {
  Holder<int> holder(0);
  int calls = 0;
  auto sub = holder.subscribe([&](const int& s) {
    ++calls;
    if (s == 1) {
      // The comparison happens when the queued state has its turn: 1 against 1, so the chain ends.
      // Without it this listener would re-emit forever.
      holder.emitState(1);
    }
  });
  holder.emitState(1);
  EXPECT_EQ(calls, 1);
}

TEST(Holder, SubscriptionEndsWithItsOwner) {
  Holder<int> holder(0);
  int calls = 0;
  {
    // Owner has no cleanup code of its own; destroying its member at the end of the block is what
    // unsubscribes.
    struct Owner {
      Subscription sub;
    } owner{holder.subscribe([&](const int&) { ++calls; })};
    holder.emitState(1);
    EXPECT_EQ(holder.listenerCount(), 1u);
  }
  holder.emitState(2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(holder.listenerCount(), 0u);
}

TEST(Holder, ListenerCancelledDuringTheRoundIsNotCalled) {
  Holder<int> holder(0);
  // Declared before `first`, whose listener captures it by reference, and filled in afterwards so
  // that it comes later in the round.
  Subscription second;
  int secondCalls = 0;
  auto first = holder.subscribe([&](const int&) { second.cancel(); });
  second = holder.subscribe([&](const int&) { ++secondCalls; });
  holder.emitState(1);
  EXPECT_EQ(secondCalls, 0);
}

TEST(Holder, SubscriptionMayOutliveTheHolder) {
  Subscription sub;
  {
    Holder<int> holder(0);
    sub = holder.subscribe([](const int&) {});
  }
  // The holder's end doesn't change the flag; only cancel() does here.
  EXPECT_TRUE(sub.isActive());
  sub.cancel();  // must not touch the destroyed holder
  EXPECT_FALSE(sub.isActive());
}

TEST(Holder, ListenerMayDestroyTheHolder) {
  auto holder = std::make_unique<Holder<int>>(0);
  int laterCalls = 0;
  // Destroys the holder while its own emitState() is still on the stack, so the round must end
  // without reading a member or calling `second`.
  auto first = holder->subscribe([&](const int&) { holder.reset(); });
  auto second = holder->subscribe([&](const int&) { ++laterCalls; });
  holder->emitState(1);
  EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(laterCalls, 0);
}

TEST(Holder, FailingListenerIsLoggedAndTheOthersStillHear) {
  test_support::LogCapture log;
  Holder<int> holder(0);
  int calls = 0;
  auto bad = holder.subscribe([](const int&) { throw std::runtime_error("listener broke"); });
  auto good = holder.subscribe([&](const int&) { ++calls; });
  // The exception stays inside emitState(); otherwise it would end this test before `good` is
  // checked.
  holder.emitState(1);
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(log.problems().size(), 1u);
  EXPECT_EQ(log.problems()[0].level, LogLevel::Error);
  EXPECT_EQ(log.problems()[0].detail, QStringLiteral("listener broke"));
}

TEST(Holder, CloseDropsListenersAndLaterEmissions) {
  Holder<int> holder(0);
  int calls = 0;
  auto sub = holder.subscribe([&](const int&) { ++calls; });
  holder.close();
  // Ignored entirely: the state stays 0, besides nobody being told.
  holder.emitState(5);
  EXPECT_EQ(holder.state(), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(holder.isClosed());
  // Subscribing to a closed holder is allowed but yields a subscription that is inactive from the
  // start.
  EXPECT_FALSE(holder.subscribe([](const int&) {}).isActive());
}

}  // namespace
}  // namespace quillet
