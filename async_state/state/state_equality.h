#pragma once

#include <concepts>

namespace quillet {

// Whether an emitted state counts as "the same" as the current one, in which
// case nobody is notified. Value equality where the type has operator==;
// otherwise identity, which for a copied value never holds, so every emission
// notifies. Handle types (shared pointers) compare by identity through their own ==.
template <class S>
struct StateEquality {
  bool operator()(const S& a, const S& b) const {
    if constexpr (std::equality_comparable<S>) {
      return a == b;
    } else {
      return false;
    }
  }
};

}  // namespace quillet
