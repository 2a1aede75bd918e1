#pragma once

#include <application/selections/tools/tool_selection.h>
#include <quillet_api/models/tool/shape_tools.h>

namespace quillet {

// Laser tools: the trail's width, thinning and colour, how long it stays,
// how long it takes to vanish and how it vanishes.
class LaserToolSelection : public ToolKindSelection<LaserTool> {
 public:
  using ToolKindSelection::ToolKindSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
};

}  // namespace quillet
