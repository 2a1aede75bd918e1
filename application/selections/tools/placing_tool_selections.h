#pragma once

// The small panels of the texture, barcode, spacer, stamp and asset tools.

#include <application/selections/tools/tool_selection.h>
#include <quillet_api/models/tool/canvas_tools.h>
#include <quillet_api/models/tool/placing_tools.h>

namespace quillet {

// Texture tools: one of the fourteen templates, or the texture in detail.
class TextureToolSelection : public ToolKindSelection<TextureTool> {
 public:
  using ToolKindSelection::ToolKindSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
  // Every selected tool gets the texture.
  void changeTexture(SelectionContext& context, const SurfaceTexture& texture);
};

// Barcode tools: the symbology and the colour.
class BarcodeToolSelection : public ToolKindSelection<BarcodeTool> {
 public:
  using ToolKindSelection::ToolKindSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
};

// Spacer tools: the direction in which space opens or closes.
class SpacerToolSelection : public ToolKindSelection<SpacerTool> {
 public:
  using ToolKindSelection::ToolKindSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
};

// Stamp tools: the component they place, which the panel can clear (it is
// chosen where components are placed).
class StampToolSelection : public ToolKindSelection<StampTool> {
 public:
  using ToolKindSelection::ToolKindSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
};

// Asset tools: the kind of file they import.
class AssetToolSelection : public ToolKindSelection<AssetTool> {
 public:
  using ToolKindSelection::ToolKindSelection;
  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
};

}  // namespace quillet
