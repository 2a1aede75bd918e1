#pragma once

// Events compare the tools they carry by kind: two tools of the same kind are
// equal whatever their fields, unlike Tool's own == (identity). The hashes
// match that equality.

#include <record_kit/core/list.h>

#include <cstddef>

namespace quillet {

class Tool;

bool sameToolKinds(const Tool& a, const Tool& b);
bool sameToolKinds(const List<Tool>& a, const List<Tool>& b);
std::size_t toolKindsHash(const Tool& tool);
std::size_t toolKindsHash(const List<Tool>& tools);

}  // namespace quillet
