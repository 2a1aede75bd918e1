#pragma once

#include <quillet_api/models/document/load_errors.h>

#include <QString>

#include <atomic>
#include <cstdint>

namespace quillet {

// The memory one load of stored bytes may spend on decoding its entries into
// trees, so that a small crafted file stops with a clear error before it
// takes the machine's memory. A load inside another (a stored pack opened by
// a migration) spends from the outer one's budget.
class LoadBudget {
 public:
  static constexpr std::uint64_t kDefaultBytes = std::uint64_t(2) << 30;
  // A decoded JSON tree takes about this many times the bytes of its text.
  static constexpr std::uint64_t kTreeFactor = 8;

  // The budget of the load running on this thread; none outside a load.
  static LoadBudget* current();

  // Makes a budget of bytes the current one until the scope ends, unless a
  // load on this thread has one already.
  class Scope {
   public:
    explicit Scope(std::uint64_t bytes = kDefaultBytes);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    LoadBudget* own_ = nullptr;
  };

  // Throws LoadBudgetError when bytes more would exceed the budget. Safe to
  // call from the threads a load hands its budget to.
  void spend(std::uint64_t bytes, const QString& what);

 private:
  explicit LoadBudget(std::uint64_t bytes) : left_(bytes), total_(bytes) {}
  std::atomic<std::uint64_t> left_;
  std::uint64_t total_;
};

}  // namespace quillet
