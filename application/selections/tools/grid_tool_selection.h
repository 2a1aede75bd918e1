#pragma once

#include <application/selections/tools/tool_selection.h>
#include <quillet_api/models/tool/canvas_tools.h>

namespace quillet {

// Grid tools: cell size, offset, colour with its alpha, line width and
// whether the grid follows the page and the zoom.
class GridToolSelection : public ToolKindSelection<GridTool> {
 public:
  using ToolKindSelection::ToolKindSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
};

// The smallest cell size the panel stores: lines at least about 2 pixels
// apart at the smallest zoom (sizes of a zoom-dependent grid are page
// units, scaled by the zoom; the others are pixels already).
double minimumGridSize(bool zoomDependent);
bool acceptableGridSize(double size, bool zoomDependent);

// Ruler tools: background and foreground colours (each may be unset) and
// the thickness.
class RulerToolSelection : public ToolKindSelection<RulerTool> {
 public:
  using ToolKindSelection::ToolKindSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
};

// A typed ruler thickness as stored: its fraction dropped, held to what an
// int holds and not below 0.
int rulerSizeOf(double typed);

}  // namespace quillet
