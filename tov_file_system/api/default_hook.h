#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

namespace quillet {

// The hook that creates a store's default content, run with the store; no
// hook does nothing.
template <class Store>
using DefaultHook = std::function<QCoro::Task<>(Store&)>;

template <class Store>
QCoro::Task<> runDefaultHook(DefaultHook<Store> hook, Store* store) {
  if (!hook) co_return;
  auto creating = hook(*store);
  co_await creating;
}

}  // namespace quillet
