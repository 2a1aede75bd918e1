#pragma once

// The streams a remote store publishes on: listeners are called in order,
// on the publishing thread. A replaying stream hands its latest value to a
// new listener at once; a broadcast stream only what comes later.

#include <async_state/core/subscription.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quillet {

template <class T>
class SyncStream {
 public:
  using Listener = std::function<void(const T&)>;

  explicit SyncStream(bool replay, std::optional<T> initial = std::nullopt)
      : state_(std::make_shared<State>()), replay_(replay) {
    state_->latest = std::move(initial);
  }

  // Ends when the subscription goes; the stream may go first.
  [[nodiscard]] Subscription listen(Listener listener) {
    const std::uint64_t id = state_->nextId++;
    state_->listeners.emplace(id, std::move(listener));
    if (replay_ && state_->latest) state_->listeners.at(id)(*state_->latest);
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id] {
      if (auto state = weak.lock()) state->listeners.erase(id);
    });
  }

  void add(const T& value) {
    state_->latest = value;
    // A listener may cancel itself or others while it runs.
    const auto state = state_;
    std::uint64_t next = 0;
    while (true) {
      auto it = state->listeners.lower_bound(next);
      if (it == state->listeners.end()) break;
      next = it->first + 1;
      Listener copy = it->second;
      copy(value);
    }
  }

  const std::optional<T>& latest() const { return state_->latest; }

 private:
  struct State {
    std::optional<T> latest;
    std::map<std::uint64_t, Listener> listeners;
    std::uint64_t nextId = 0;
  };
  std::shared_ptr<State> state_;
  bool replay_;
};

}  // namespace quillet
