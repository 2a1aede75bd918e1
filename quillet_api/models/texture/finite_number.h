#pragma once

#include <string_view>

namespace quillet::json {
class In;
}  // namespace quillet::json

namespace quillet {

// Reads any JSON number as a double, like json::readDouble, but refuses NaN
// and infinities with a JsonRangeError: the spacings and sizes of patterns and
// tiles feed stepping loops, which such values would never end.
double readFiniteNumber(const json::In& value, std::string_view key);

}  // namespace quillet
