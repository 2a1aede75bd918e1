/*
 * Makes stored weights usable for arithmetic by giving every row or column a positive number.
 */
#include <quillet_api/models/table/table_limits.h>
#include <quillet_api/models/table/table_weights.h>

#include <algorithm>

namespace quillet::table_weights {

std::int64_t boundedCount(std::int64_t count) {
  return std::clamp<std::int64_t>(count, 0, std::max(kMaxTableRows, kMaxTableColumns));
}

// Stored 2, -1 with a count of 3 gives 2, 1, 1. An infinite weight passes, so callers check their
// results.
List<double> normalized(const List<double>& stored, std::int64_t count) {
  const auto n = std::size_t(boundedCount(count));
  std::vector<double> out;
  out.reserve(n);
  // A NaN is not greater than 0 either.
  for (std::size_t i = 0; i < n; ++i) out.push_back(i < stored.size() && stored[i] > 0 ? stored[i] : 1.0);
  return List<double>(std::move(out));
}

// An empty list sums to 0, which callers must allow for when dividing.
double sum(const std::vector<double>& weights) {
  double total = 0;
  for (double w : weights) total += w;
  return total;
}

}  // namespace quillet::table_weights
