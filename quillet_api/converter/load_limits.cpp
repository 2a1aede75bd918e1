#include <quillet_api/converter/load_limits.h>

#include <string>

namespace quillet {

namespace {

thread_local LoadBudget* currentBudget = nullptr;

}  // namespace

LoadBudget* LoadBudget::current() { return currentBudget; }

LoadBudget::Scope::Scope(std::uint64_t bytes) {
  if (currentBudget) return;
  own_ = new LoadBudget(bytes);
  currentBudget = own_;
}

LoadBudget::Scope::~Scope() {
  if (!own_) return;
  currentBudget = nullptr;
  delete own_;
}

void LoadBudget::spend(std::uint64_t bytes, const QString& what) {
  std::uint64_t left = left_.load(std::memory_order_relaxed);
  do {
    if (bytes > left)
      throw LoadBudgetError("Opening the document needs more than " + std::to_string(total_ >> 20) +
                            " MiB of memory (at the entry \"" + what.toStdString() + "\")");
  } while (!left_.compare_exchange_weak(left, left - bytes, std::memory_order_relaxed));
}

}  // namespace quillet
