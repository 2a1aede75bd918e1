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
  if (bytes > left_)
    throw LoadBudgetError("Opening the document needs more than " + std::to_string(total_ >> 20) +
                                  " MiB of memory (at the entry \"" + what.toStdString() + "\")");
  left_ -= bytes;
}

}  // namespace quillet
