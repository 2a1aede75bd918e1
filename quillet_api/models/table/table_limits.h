#pragma once

#include <cstdint>
#include <string>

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

// "A table of R rows and C columns is outside the supported size (...)".
std::string tableSizeError(std::int64_t rows, std::int64_t columns);

// Table tools are checked where they are read and where they are written, so
// that nothing writes a size its own reader refuses. Reading throws
// JsonRangeError, writing JsonWriteError, both with the same text. A table
// element outside the limits is kept as stored instead: one such table
// makes no page unreadable, and is shown as a placeholder.
void requireReadableTableSize(std::int64_t rows, std::int64_t columns);
void requireWritableTableSize(std::int64_t rows, std::int64_t columns);

}  // namespace quillet
