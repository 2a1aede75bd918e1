#pragma once

#include <quillet_api/models/document/load_errors.h>

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quillet {

// The elements one page may hold. What the editor builds of each (its
// renderer, its outline, its place in the spatial index) takes several times
// its record: a page of two million tiny strokes, a 1.4 MB file that reads
// well within the budget below, took 3.3 GB to show. A page beyond it is
// refused as it is read, before its elements are made.
inline constexpr std::size_t kMaxPageElements = 500000;

// The memory one load of stored bytes, or one read of an entry outside a
// load, may spend on decoding entries, so that a small crafted file stops
// with a clear error before it takes the machine's memory. A load inside
// another (a stored pack opened by a migration) spends from the outer one's
// budget.
class LoadBudget {
 public:
  static constexpr std::uint64_t kDefaultBytes = std::uint64_t(2) << 30;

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

  // Memory set aside for one read, from the current budget or, outside a
  // load, from a budget of the default size of its own, and given back when
  // the hold ends: what a read needs only while it runs.
  class Hold {
   public:
    // subject names what is read in errors ('page "QLET/pages/0.a.json"');
    // size is its size, for them too.
    Hold(QString subject, std::uint64_t size);
    // The same from a given budget, for the threads a load hands work to.
    Hold(LoadBudget& budget, QString subject, std::uint64_t size);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    // Sets bytes more aside; throws LoadBudgetError, naming the subject, the
    // budget and the subject's size, when the budget lacks them. Safe to call
    // from the threads a read hands work to, as are tryTake and giveBack.
    void take(std::uint64_t bytes);
    // Sets bytes more aside when the budget has them; false otherwise.
    bool tryTake(std::uint64_t bytes);
    // Gives back bytes of what the read set aside, before the hold ends.
    void giveBack(std::uint64_t bytes);
    // What the read has set aside so far.
    std::uint64_t held() const { return held_.load(std::memory_order_relaxed); }

   private:
    std::optional<Scope> scope_;
    LoadBudget* budget_;
    QString subject_;
    std::uint64_t size_;
    std::atomic<std::uint64_t> held_ = 0;
  };

  // Throws LoadBudgetError when bytes more would exceed the budget. Safe to
  // call from the threads a load hands its budget to.
  void spend(std::uint64_t bytes, const QString& what);
  // Takes bytes when that many are left; false (taking nothing) otherwise.
  bool take(std::uint64_t bytes);
  void giveBack(std::uint64_t bytes);
  std::uint64_t total() const { return total_; }
  std::uint64_t left() const { return left_.load(std::memory_order_relaxed); }

 private:
  explicit LoadBudget(std::uint64_t bytes) : left_(bytes), total_(bytes) {}
  std::atomic<std::uint64_t> left_;
  std::uint64_t total_;
};

}  // namespace quillet
