/*
 * Words the refusal of a table size once and throws it as a read or a write error, whichever side
 * asked.
 */
#include <quillet_api/models/table/table_limits.h>

#include <record_kit/core/errors.h>

#include <string>

namespace quillet {

std::string tableSizeError(std::int64_t rows, std::int64_t columns) {
  return "A table of " + std::to_string(rows) + " rows and " + std::to_string(columns) +
         " columns is outside the supported size (1 to " + std::to_string(kMaxTableRows) + " rows, 1 to " +
         std::to_string(kMaxTableColumns) + " columns, at most " + std::to_string(kMaxTableCells) + " cells)";
}

// Each count can pass alone and the size still fail: 1000 rows by 1000 columns exceeds the cell
// limit.
void requireReadableTableSize(std::int64_t rows, std::int64_t columns) {
  if (!tableSizeAllowed(rows, columns)) throw JsonRangeError(tableSizeError(rows, columns));
}

void requireWritableTableSize(std::int64_t rows, std::int64_t columns) {
  if (!tableSizeAllowed(rows, columns)) throw JsonWriteError(tableSizeError(rows, columns));
}

}  // namespace quillet
