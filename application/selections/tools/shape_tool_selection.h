#pragma once

#include <application/selections/tools/tool_selection.h>
#include <quillet_api/models/tool/shape_tools.h>

namespace quillet {

// Shape tools: drawing from the centre, the constrained size and ratio, the
// stroke, the shape and its fill, and zoom dependence. Width and paint
// change in each tool's own property; a stroke style or shape change gives
// every tool the first one's property with that change.
class ShapeToolSelection : public ToolKindSelection<ShapeTool> {
 public:
  using ToolKindSelection::ToolKindSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
  // Every selected tool gets the preset's ratio.
  void applyAspectRatioPreset(SelectionContext& context, AspectRatioPreset preset);
};

}  // namespace quillet
