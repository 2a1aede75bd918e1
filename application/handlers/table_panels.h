#pragma once

// The property panels of tables and table tools as descriptions: a whole
// table's counts, border and fill; a cell range's sizes, colour and borders;
// a line's or one segment's border; and the table tool's settings.

#include <application/handlers/property_panel.h>
#include <application/renderers/elements/table_renderer.h>
#include <quillet_api/models/tool/table_tool.h>

#include <memory>
#include <optional>

namespace quillet {

class AppLocalizations;

// The colour with its alpha replaced by a typed value: the fraction dropped
// and the value held to one byte, so no typed number spills into the other
// channels of the stored integer.
SRGBColor tableColorWithAlpha(SRGBColor color, double alpha);
// A picked colour keeps the alpha of the current one; for a fully
// transparent one it comes opaque.
SRGBColor tableColorWithRgb(SRGBColor current, SRGBColor picked);

// The table grown or shrunk to that many rows and columns (none: kept) at
// the end, one row or column at a time.
TableElement resizeTable(const TableElement& table, std::optional<std::int64_t> rows,
                         std::optional<std::int64_t> columns = std::nullopt);

// Colour field and alpha slider of a colour.
void appendTableColorControls(std::vector<PanelControl>& controls, const AppLocalizations& texts, const QString& title,
                              SRGBColor color, std::function<void(SRGBColor)> onChanged);
// Colour, width, style and, for a dotted style, dash and gap of a border.
void appendTableBorderControls(std::vector<PanelControl>& controls, const AppLocalizations& texts, const QString& title,
                               const TableBorderProperty& border, std::function<void(TableBorderProperty)> onChanged);

// A change of a table, as a function of the table it is made to.
using TableEdit = std::function<TableElement(const TableElement&)>;

// The panel of a table (target none), of a cell range from the target cell to
// the range end, of a line or of one border segment; it shows the values of
// `table`. Every change hands `apply` the edit, which the owner makes to the
// tables it edits. A target outside the table shows no rows.
std::shared_ptr<PropertyPanel> tableElementPanel(const AppLocalizations& texts, const TableElement& table,
                                                 std::optional<TableHitTarget> target,
                                                 std::optional<TableCellTarget> rangeEnd,
                                                 std::function<void(const TableEdit&)> apply);

// The panel of table tools; every change hands all of them, changed, to `apply`.
std::shared_ptr<PropertyPanel> tableToolPanel(const AppLocalizations& texts, const std::vector<TableTool>& tools,
                                              std::function<void(const std::vector<TableTool>&)> apply);

}  // namespace quillet
