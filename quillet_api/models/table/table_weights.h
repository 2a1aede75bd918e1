#pragma once

// Row and column weights as the table operations read them.

#include <record_kit/core/list.h>

#include <cstdint>
#include <vector>

namespace quillet::table_weights {

// No operation makes a row or column thinner than this share of a weight-1 one.
inline constexpr double kMinWeight = 0.1;

// A count of rows or columns as the lookups build lists for it: negative
// counts give none, and counts beyond the limits are cut to them (only a
// table built in code can hold such counts; the reader refuses them).
std::int64_t boundedCount(std::int64_t count);

// count weights: the stored one where it is greater than 0, else 1.
List<double> normalized(const List<double>& stored, std::int64_t count);

double sum(const std::vector<double>& weights);

}  // namespace quillet::table_weights
