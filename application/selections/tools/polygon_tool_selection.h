#pragma once

#include <application/selections/properties/polygon_property_selection.h>
#include <application/selections/tools/tool_selection.h>
#include <quillet_api/models/tool/canvas_tools.h>

namespace quillet {

// Polygon tools: the polygon property of new polygons.
class PolygonToolSelection : public ToolKindSelection<PolygonTool> {
 public:
  using ToolKindSelection::ToolKindSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;

 private:
  PolygonPropertySelection property_;
};

}  // namespace quillet
