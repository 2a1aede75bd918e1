#pragma once

// The work one file may ask of the reader. Every single read is checked
// against the bytes present, but a hostile file can name the same list,
// property set or id table over and over, so that work and output grow far
// beyond its size from a few bytes each. Each read of a list node, copy of an
// id table entry, declaration taken into an object space and property set
// decoded is charged here; a file that needs more than a fixed multiple of
// its size (with a floor for small files) is refused as a whole.

#include <onenote_reader/store/store_error.h>

#include <cstdint>

namespace quillet::onenote_reader {

class WorkBudget {
 public:
  // Work units a file may use per byte of its size, and at least.
  static constexpr std::uint64_t kPerFileByte = 32;
  static constexpr std::uint64_t kFloor = std::uint64_t{4} << 20;

  explicit WorkBudget(std::uint64_t fileSize)
      : limit_(fileSize > kFloor / kPerFileByte ? fileSize * kPerFileByte : kFloor) {}

  // Throws TooComplexError once the file has used up its budget.
  void charge(std::uint64_t units) const {
    if (units > limit_ - used_) {
      used_ = limit_;
      throw TooComplexError(
          "The file is too complex to read: it names the same content over and over, far beyond what its size "
          "holds");
    }
    used_ += units;
  }

  std::uint64_t used() const { return used_; }
  std::uint64_t limit() const { return limit_; }

 private:
  std::uint64_t limit_;
  mutable std::uint64_t used_ = 0;
};

}  // namespace quillet::onenote_reader
