/*
 * Holds table sizes to the limits on both sides: checkTableSize tests the fields, and writeRows
 * tests rows and columns before any output.
 */
#include <quillet_api/models/table/table_limits.h>
#include <quillet_api/models/tool/table_tool.h>

#include <record_kit/json/json_write.h>

namespace quillet {

void TableTool::checkTableSize(const Fields& fields) { requireReadableTableSize(fields.rows, fields.columns); }

void TableTool::writeRows(JsonWriter& writer, std::int64_t rows) const {
  requireWritableTableSize(rows, columns());
  json::write(writer, rows);
}

}  // namespace quillet
