#pragma once

// What every reader fuzz target checks: any bytes give a record or a read
// error, never a crash; a record that was read writes and reads back equal
// (by sameFields where == is identity).

#include <record_kit/core/errors.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace quillet::fuzz {

template <class T>
bool sameValue(const T& a, const T& b) {
  if constexpr (requires { a.sameFields(b); })
    return a.sameFields(b);
  else
    return a == b;
}

template <class T>
int readWriteRead(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const T record = T::fromJsonText(text);
    const std::string written = record.toJsonText();
    const T again = T::fromJsonText(written);
    if (!sameValue(again, record) || again.toJsonText() != written) std::abort();
    (void)record.toString();
  } catch (const JsonReadError&) {
  }
  return 0;
}

}  // namespace quillet::fuzz
