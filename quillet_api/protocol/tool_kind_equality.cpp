/*
 * Reduces each tool to its kind, for which the hash takes the variant's index, and extends both
 * operations to lists in order.
 */
#include <quillet_api/protocol/tool_kind_equality.h>

#include <quillet_api/models/tool/tool.h>

#include <record_kit/core/value_ops.h>

#include <algorithm>
#include <functional>

namespace quillet {

bool sameToolKinds(const Tool& a, const Tool& b) { return a.sameKind(b); }

bool sameToolKinds(const List<Tool>& a, const List<Tool>& b) {
  // The sizes are compared first because std::equal would read past the end of a shorter b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const Tool& x, const Tool& y) { return x.sameKind(y); });
}

std::size_t toolKindsHash(const Tool& tool) { return std::hash<std::size_t>{}(tool.variant().index()); }

std::size_t toolKindsHash(const List<Tool>& tools) {
  std::size_t seed = tools.size();
  for (const Tool& tool : tools) seed = hashCombine(seed, toolKindsHash(tool));
  return seed;
}

}  // namespace quillet
