#pragma once

#include <application/selections/properties/pen_property_selection.h>
#include <application/selections/tools/tool_selection.h>
#include <quillet_api/models/tool/drawing_tools.h>

namespace quillet {

// Pen tools: zoom dependence, combined paths, shape detection with its
// delay, and the pen property of new strokes.
class PenToolSelection : public ToolKindSelection<PenTool> {
 public:
  using ToolKindSelection::ToolKindSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;

 private:
  QWidget* buildShapeDetection(SelectionContext& context);
  PenPropertySelection property_;
};

}  // namespace quillet
