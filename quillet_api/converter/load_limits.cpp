/*
 * Counts the bytes that loads and reads set aside against one budget per thread. The outermost
 * Scope creates, installs and deletes that budget, and inner ones leave it alone. A Hold returns
 * what it still has when it ends, while bytes taken by spend stay taken. The current pointer is
 * thread-local, so worker threads must be handed the budget itself.
 */
#include <quillet_api/converter/load_limits.h>

#include <string>

namespace quillet {

namespace {

thread_local LoadBudget* currentBudget = nullptr;

// Rounded up, so that a size just past a limit never reads as the limit.
std::string mib(std::uint64_t bytes) {
  // 1025 bytes read as "2 KiB", and one byte over 1 MiB as "2 MiB".
  if (bytes < (std::uint64_t(1) << 20)) return std::to_string((bytes + 1023) >> 10) + " KiB";
  return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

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

bool LoadBudget::take(std::uint64_t bytes) {
  std::uint64_t left = left_.load(std::memory_order_relaxed);
  do {
    if (bytes > left) return false;
  } while (!left_.compare_exchange_weak(left, left - bytes, std::memory_order_relaxed));
  return true;
}

void LoadBudget::giveBack(std::uint64_t bytes) { left_.fetch_add(bytes, std::memory_order_relaxed); }

void LoadBudget::spend(std::uint64_t bytes, const QString& what) {
  if (!take(bytes))
    throw LoadBudgetError("Opening the document needs more than " + std::to_string(total_ >> 20) +
                          " MiB of memory (at the entry \"" + what.toStdString() + "\")");
}

LoadBudget::Hold::Hold(QString subject, std::uint64_t size) : subject_(std::move(subject)), size_(size) {
  // The scope has to exist before current() is read below, or budget_ would be null outside a
  // load.
  if (!current()) scope_.emplace(kDefaultBytes);
  budget_ = current();
}

LoadBudget::Hold::Hold(LoadBudget& budget, QString subject, std::uint64_t size)
    : budget_(&budget), subject_(std::move(subject)), size_(size) {}

// Runs before scope_ is destroyed, so a budget of the hold's own is still alive here.
LoadBudget::Hold::~Hold() { budget_->giveBack(held_.load()); }

bool LoadBudget::Hold::tryTake(std::uint64_t bytes) {
  if (!budget_->take(bytes)) return false;
  held_ += bytes;
  return true;
}

void LoadBudget::Hold::giveBack(std::uint64_t bytes) {
  held_ -= bytes;
  budget_->giveBack(bytes);
}

void LoadBudget::Hold::take(std::uint64_t bytes) {
  if (tryTake(bytes)) return;
  const std::uint64_t held = held_.load();
  const std::uint64_t need = held + bytes;
  // Adds back this read's own share: with 100 in total, 50 free and 10 held here, the message says
  // 60 are left.
  const std::uint64_t left = budget_->left() + held;
  std::string limit = "the " + mib(budget_->total()) + " of memory it may use";
  if (left < budget_->total()) limit = "the " + mib(left) + " left of " + limit;
  throw LoadBudgetError("Reading the " + subject_.toStdString() + " needs more than " +
                        limit + ": its " + mib(size_) + " take at least " + mib(need) + " to read");
}

}  // namespace quillet
