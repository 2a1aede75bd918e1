#pragma once

#include <netweave/pipe/delivery_queue.h>

#include <async_state/core/subscription.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quillet {

// How a stream hands an event to its listeners.
enum class StreamDelivery {
  // Through the delivery queue, after the adding call has returned: what
  // the application listens to.
  Queued,
  // At once, inside the adding call: the links between the pipes of one
  // stack, so a message goes down the stack in one synchronous step and a
  // listener's failure reaches the sender.
  Immediate,
};

// A broadcast stream: every listener present when an event is delivered
// receives it, in the order events were added; an event nobody listens to
// is lost. The owner is its only writer. Listeners end with their
// Subscription, which may outlive the stream.
template <class T>
class BroadcastStream {
 public:
  using Listener = std::function<void(const T&)>;

  explicit BroadcastStream(StreamDelivery delivery = StreamDelivery::Queued)
      : state_(std::make_shared<State>()), delivery_(delivery) {}
  BroadcastStream(const BroadcastStream&) = delete;
  BroadcastStream& operator=(const BroadcastStream&) = delete;
  ~BroadcastStream() {
    state_->closed = true;
    state_->listeners.clear();
  }

  [[nodiscard]] Subscription listen(Listener listener) {
    const auto id = ++state_->nextId;
    state_->listeners.push_back({id, std::make_shared<Listener>(std::move(listener))});
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id] {
      if (auto state = weak.lock()) state->remove(id);
    });
  }

  // Fails once the stream is closed.
  void add(T event) {
    if (state_->closed) throw std::logic_error("Cannot add an event to a closed stream");
    if (delivery_ == StreamDelivery::Immediate) {
      deliver(state_, event);
      return;
    }
    std::weak_ptr<State> weak = state_;
    postDelivery([weak, event = std::move(event)] {
      if (auto state = weak.lock()) deliver(state, event);
    });
  }

  // Ends the stream: nothing can be added any more; events already queued
  // still reach the listeners, which are then forgotten. Events still
  // queued when the stream is destroyed are dropped.
  void close() {
    if (state_->closed) return;
    state_->closed = true;
    if (delivery_ == StreamDelivery::Immediate) {
      state_->listeners.clear();
      return;
    }
    std::weak_ptr<State> weak = state_;
    postDelivery([weak] {
      if (auto state = weak.lock()) state->listeners.clear();
    });
  }

  bool isClosed() const { return state_->closed; }
  bool hasListener() const { return !state_->listeners.empty(); }

 private:
  struct Entry {
    std::uint64_t id;
    std::shared_ptr<Listener> listener;
  };
  struct State {
    std::vector<Entry> listeners;
    std::uint64_t nextId = 0;
    bool closed = false;
    void remove(std::uint64_t id) {
      std::erase_if(listeners, [id](const Entry& entry) { return entry.id == id; });
    }
    bool has(std::uint64_t id) const {
      for (const auto& entry : listeners)
        if (entry.id == id) return true;
      return false;
    }
  };

  // Over a copy, so a listener may subscribe or cancel while it runs; one
  // cancelled by an earlier listener of the same event is skipped. With
  // immediate delivery every listener runs and the first failure is passed
  // on after the last.
  static void deliver(const std::shared_ptr<State>& state, const T& event) {
    const auto listeners = state->listeners;
    std::exception_ptr failure;
    for (const auto& entry : listeners) {
      if (!state->has(entry.id)) continue;
      try {
        (*entry.listener)(event);
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);
  }

  std::shared_ptr<State> state_;
  StreamDelivery delivery_;
};

}  // namespace quillet
