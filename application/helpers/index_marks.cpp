#include <application/helpers/index_marks.h>

#include <bit>

namespace quillet {

void IndexMarks::takeInto(std::vector<std::uint32_t>& out) {
  if (marks_ == 0) return;
  // Marks of the same index more than once reserve a little too much.
  out.reserve(out.size() + marks_);
  for (std::size_t word = lowest_; word <= highest_; ++word) {
    for (std::uint64_t bits = words_[word]; bits != 0; bits &= bits - 1)
      out.push_back(std::uint32_t(word * 64 + std::size_t(std::countr_zero(bits))));
    words_[word] = 0;
  }
  lowest_ = SIZE_MAX;
  highest_ = 0;
  marks_ = 0;
}

}  // namespace quillet
