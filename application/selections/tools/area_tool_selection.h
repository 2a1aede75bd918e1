#pragma once

#include <application/selections/tools/tool_selection.h>
#include <quillet_api/models/tool/drawing_tools.h>

namespace quillet {

// Area tools: the colour of new areas, whether to ask for a name, and the
// constraints of the drawn rectangle: a fixed width or height, or a ratio.
class AreaToolSelection : public ToolKindSelection<AreaTool> {
 public:
  using ToolKindSelection::ToolKindSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
};

// The tool with the ratio r (0: none). A ratio stands with at most one fixed
// side, and the width wins over the height.
AreaTool withAreaAspectRatio(const AreaTool& tool, double r);
// The tool after the size editor reports (w, h): a new size with both sides
// fixed leaves no room for a ratio.
AreaTool withAreaSize(const AreaTool& tool, QSizeF size);
// The first preset whose ratio lies within 0.01 of r; none for 0 or no match.
std::optional<AspectRatioPreset> matchingAspectRatioPreset(double r);

}  // namespace quillet
