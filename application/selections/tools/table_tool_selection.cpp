/*
 * Builds the table tools' rows from the panel description that tableToolPanel makes out of the
 * selected table tools, and sends the changed tools back through update.
 */
#include <application/selections/tools/table_tool_selection.h>

#include <application/handlers/handler_host.h>
#include <application/handlers/table_panels.h>
#include <application/selections/properties/panel_description_rows.h>

namespace quillet {

std::vector<QWidget*> TableToolSelection::buildProperties(SelectionContext& context) {
  std::vector<QWidget*> rows = ToolSelection::buildProperties(context);
  // Outside editing the panel keeps the common rows alone.
  if (!context.host.state()) return rows;
  // The panel hands back finished tools, not an edit function, so they are wrapped as Tool and
  // passed to update without going through updateKind.
  const auto panel = tableToolPanel(context.texts(), kindTools(), [this, &context](const std::vector<TableTool>& changed) {
    std::vector<Tool> next;
    next.reserve(changed.size());
    for (const TableTool& tool : changed) next.emplace_back(tool);
    update(context, std::move(next));
  });
  for (QWidget* row : panelDescriptionRows(context, QStringLiteral("tableToolRow"), panel->controls)) rows.push_back(row);
  return rows;
}

}  // namespace quillet
