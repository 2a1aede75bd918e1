#pragma once

#include <cstdint>

namespace quillet {

// Tables may not grow beyond these: a document must not make a reader or an
// operation build lists of rows * columns entries without bound.
inline constexpr std::int64_t kMaxTableRows = 1000;
inline constexpr std::int64_t kMaxTableColumns = 1000;
inline constexpr std::int64_t kMaxTableCells = 100'000;

// Whether a table of that many rows and columns stays within the limits.
constexpr bool tableSizeAllowed(std::int64_t rows, std::int64_t columns) {
  return rows >= 1 && rows <= kMaxTableRows && columns >= 1 && columns <= kMaxTableColumns &&
         rows * columns <= kMaxTableCells;
}

// Tables and table tools are checked where they are read and where they are
// written, so that nothing writes a size its own reader refuses. Reading
// throws JsonRangeError, writing JsonWriteError, both with the same text.
void requireReadableTableSize(std::int64_t rows, std::int64_t columns);
void requireWritableTableSize(std::int64_t rows, std::int64_t columns);

}  // namespace quillet
