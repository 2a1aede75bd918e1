#pragma once

#include <application/selections/tools/tool_selection.h>
#include <quillet_api/models/tool/table_tool.h>

namespace quillet {

// Table tools: rows and columns, a fixed width or height, the border, the
// fill and the zoom dependence of the tables they draw.
class TableToolSelection : public ToolKindSelection<TableTool> {
 public:
  using ToolKindSelection::ToolKindSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
};

}  // namespace quillet
