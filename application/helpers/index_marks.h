#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillet {

// Indices below a bound gathered from several lists, given back each once in
// increasing order: a bit per index, so the cost is the indices marked and
// the words between the lowest and the highest, where a sort of them costs
// a logarithm more per index (lists of a dense page's renderers gathered from
// the cells of a grid, each renderer in several cells).
class IndexMarks {
 public:
  explicit IndexMarks(std::size_t bound) : bound_(bound), words_(bound / 64 + 1, 0) {}

  // An index at or past the bound is not kept.
  void mark(std::uint32_t index) {
    if (index >= bound_) return;
    const std::size_t word = index / 64;
    words_[word] |= std::uint64_t(1) << (index % 64);
    if (word < lowest_) lowest_ = word;
    if (word > highest_) highest_ = word;
    ++marks_;
  }
  // The marked indices in increasing order, appended to `out`; none is
  // marked afterwards.
  void takeInto(std::vector<std::uint32_t>& out);

 private:
  std::size_t bound_;
  std::vector<std::uint64_t> words_;
  std::size_t lowest_ = SIZE_MAX, highest_ = 0, marks_ = 0;
};

}  // namespace quillet
