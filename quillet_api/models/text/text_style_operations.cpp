/*
 * Turns an optional font weight into an index from 0 to 8: none gives 3, 12 gives 8.
 */
#include <quillet_api/models/text/text_style.h>

#include <algorithm>

namespace quillet {

int DefinedSpanProperty::fontWeightIndex(const std::optional<std::int64_t>& weight) {
  if (!weight) return 3;
  return int(std::clamp<std::int64_t>(*weight, 0, 8));
}

}  // namespace quillet
