#pragma once

#include <QStringView>

#include <optional>
#include <span>
#include <utility>

namespace quillet {

// An enumeration's values with their declared names, as the stored forms use them.
template <class E>
using EnumNames = std::span<const std::pair<E, const char*>>;

// The value whose name matches exactly (case-sensitive), or none.
template <class E>
std::optional<E> byNameOrNull(EnumNames<E> names, QStringView name) {
  for (const auto& [value, text] : names) {
    if (name == QLatin1String(text)) return value;
  }
  return std::nullopt;
}

}  // namespace quillet
