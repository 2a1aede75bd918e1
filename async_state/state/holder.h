#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <async_state/core/failure.h>
#include <async_state/core/subscription.h>
#include <async_state/state/state_equality.h>

namespace quillet {

// Owns one immutable state and notifies its listeners, synchronously and in
// subscription order, whenever a different state is emitted. Listeners run to
// completion: a state emitted while listeners are being notified is queued and
// applied after the round, so every listener sees every state in the same order.
// UI thread only.
template <class S, class Equal = StateEquality<S>>
class Holder {
 public:
  using Listener = std::function<void(const S& state)>;

  explicit Holder(S initial, Equal equal = {}) : state_(std::move(initial)), equal_(std::move(equal)) {}
  ~Holder() {
    core_->destroyed = true;
    close();
  }

  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  const S& state() const { return state_; }
  bool isClosed() const { return closed_; }

  // Ignored after close. An emission equal to the then-current state changes nothing.
  void emitState(S next) {
    if (closed_) {
      return;
    }
    if (notifying_) {
      queued_.push_back(std::move(next));
      return;
    }
    const auto core = core_;
    notifying_ = true;
    queued_.push_front(std::move(next));
    while (!queued_.empty()) {
      S item = std::move(queued_.front());
      queued_.pop_front();
      if (equal_(state_, item)) continue;
      state_ = std::move(item);
      notify(*core);
      if (core->destroyed) {
        return;  // a listener destroyed this holder
      }
    }
    notifying_ = false;
  }

  // The listener is not called for the current state, only for later ones.
  [[nodiscard]] Subscription subscribe(Listener listener) {
    if (closed_) {
      return {};
    }
    auto entry = std::make_shared<Entry>(Entry{std::move(listener), true});
    core_->listeners.push_back(entry);
    std::weak_ptr<Core> weakCore = core_;
    return Subscription([weakCore, entry] {
      entry->active = false;
      if (auto core = weakCore.lock()) {
        std::erase(core->listeners, entry);
      }
    });
  }

  std::size_t listenerCount() const { return core_->listeners.size(); }

  // Drops every listener and queued emission; later emissions are ignored.
  void close() {
    closed_ = true;
    queued_.clear();
    for (auto& entry : core_->listeners) {
      entry->active = false;
    }
    core_->listeners.clear();
  }

 private:
  struct Entry {
    Listener listener;
    bool active;
  };
  // Shared with subscriptions, which may outlive the holder.
  struct Core {
    std::vector<std::shared_ptr<Entry>> listeners;
    bool destroyed = false;
  };

  void notify(Core& core) {
    // A listener may subscribe or cancel others; iterate over a snapshot and
    // skip entries cancelled meanwhile.
    const auto snapshot = core.listeners;
    for (const auto& entry : snapshot) {
      if (!entry->active) {
        continue;
      }
      guard(
          QStringLiteral("State listener"), [&] { entry->listener(state_); }, FailurePolicy::LogOnly);
      if (core.destroyed) {
        return;
      }
    }
  }

  S state_;
  Equal equal_;
  std::shared_ptr<Core> core_ = std::make_shared<Core>();
  std::deque<S> queued_;
  bool notifying_ = false;
  bool closed_ = false;
};

}  // namespace quillet
