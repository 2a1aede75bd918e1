// Which panel shows which items. A kind of element or tool gets its own
// panel when every selected item is of that kind; mixed items get the
// plain panel of elements or tools. New panels add a line to a table.

#include <application/selections/selection.h>

#include <application/selections/elements/element_selection.h>
#include <application/selections/elements/media_element_selections.h>
#include <application/selections/elements/shape_element_selection.h>
#include <application/selections/elements/pen_element_selection.h>
#include <application/selections/elements/polygon_element_selection.h>
#include <application/selections/elements/table_element_selection.h>
#include <application/selections/tools/area_tool_selection.h>
#include <application/selections/tools/eraser_tool_selection.h>
#include <application/selections/tools/grid_tool_selection.h>
#include <application/selections/tools/laser_tool_selection.h>
#include <application/selections/tools/placing_tool_selections.h>
#include <application/selections/tools/label_tool_selection.h>
#include <application/selections/tools/pen_tool_selection.h>
#include <application/selections/tools/polygon_tool_selection.h>
#include <application/selections/tools/select_tool_selection.h>
#include <application/selections/tools/table_tool_selection.h>
#include <application/selections/tools/shape_tool_selection.h>
#include <application/selections/tools/tool_selection.h>

#include <functional>
#include <string_view>
#include <utility>

namespace quillet {

namespace {

using PanelFactory = std::function<std::unique_ptr<SelectionPanel>(const Selection&)>;

// A panel class needs a constructor that takes a Selection to stand in a table. The factory holds
// no state, so one entry can build a panel again and again.
template <class P>
PanelFactory make() {
  return [](const Selection& selection) { return std::make_unique<P>(selection); };
}

// By the element kind's type value ("pen"); Markdown labels count as "text".
const std::vector<std::pair<std::string_view, PanelFactory>>& elementPanels() {
  // Built at the first call and shared from then on, which keeps the pointers that find hands out
  // valid. A kind without a line here still gets a panel, the plain one of elements.
  static const std::vector<std::pair<std::string_view, PanelFactory>> table = {
      {"pen", make<PenElementSelection>()},
      {"polygon", make<PolygonElementSelection>()},
      {"table", make<TableElementSelection>()},
      {"shape", make<ShapeElementSelection>()},
      {"image", make<ImageElementSelection>()},
      {"svg", make<SvgElementSelection>()},
      {"pdf", make<PdfElementSelection>()},
      {"text", make<LabelElementSelection>()},
  };
  return table;
}

// By the tool kind's type value ("pen").
const std::vector<std::pair<std::string_view, PanelFactory>>& toolPanels() {
  // Some kinds, such as "pen" and "table", stand in both tables with different panels, so a kind
  // must be looked up in the table of its own sort. Labels differ even in their key: "label" for
  // the tool, "text" for the element.
  static const std::vector<std::pair<std::string_view, PanelFactory>> table = {
      {"pen", make<PenToolSelection>()},
      {"eraser", make<EraserToolSelection>()},
      {"polygon", make<PolygonToolSelection>()},
      {"select", make<SelectToolSelection>()},
      {"label", make<LabelToolSelection>()},
      {"table", make<TableToolSelection>()},
      {"shape", make<ShapeToolSelection>()},
      {"grid", make<GridToolSelection>()},
      {"ruler", make<RulerToolSelection>()},
      {"laser", make<LaserToolSelection>()},
      {"area", make<AreaToolSelection>()},
      {"texture", make<TextureToolSelection>()},
      {"barcode", make<BarcodeToolSelection>()},
      {"spacer", make<SpacerToolSelection>()},
      {"stamp", make<StampToolSelection>()},
      {"asset", make<AssetToolSelection>()},
  };
  return table;
}

// Compares the kinds exactly and returns the first match, so a second line for the same kind would
// not be reached. Null means that the kind has no panel of its own, and the callers then use their
// plain one.
const PanelFactory* find(const std::vector<std::pair<std::string_view, PanelFactory>>& table, std::string_view kind) {
  for (const auto& entry : table)
    if (entry.first == kind) return &entry.second;
  return nullptr;
}

// Text and Markdown labels share one panel.
std::string_view panelKind(const PadElement& element) {
  const std::string_view kind = element.typeValue();
  return kind == "markdown" ? std::string_view("text") : kind;
}

// Goes through the items until one breaks the common kind. A text label followed by a Markdown
// label gives "text" twice and so the label panel; a pen stroke followed by a polygon ends the
// loop at the second item with the plain panel.
std::unique_ptr<SelectionPanel> elementPanel(const Selection& selection) {
  std::optional<std::string_view> kind;
  for (const SelectionItem& item : selection.selected()) {
    const auto* renderer = std::get_if<std::shared_ptr<RendererBase>>(&item);
    const std::optional<PadElement> element = renderer && *renderer ? elementOf(**renderer) : std::nullopt;
    // An item that is no renderer, or whose renderer has no element, has no kind to compare, so
    // even a single one leads to the plain panel.
    if (!element) return std::make_unique<ElementSelection>(selection);
    if (kind && *kind != panelKind(*element)) return std::make_unique<ElementSelection>(selection);
    kind = panelKind(*element);
  }
  // The kind stays unset if there were no items; the lookup is skipped then, as reading it would
  // be invalid.
  if (const PanelFactory* factory = kind ? find(elementPanels(), *kind) : nullptr) return (*factory)(selection);
  return std::make_unique<ElementSelection>(selection);
}

// Follows the same rule as elementPanel, with the tools' type values compared as they are.
std::unique_ptr<SelectionPanel> toolPanel(const Selection& selection) {
  std::optional<std::string_view> kind;
  for (const SelectionItem& item : selection.selected()) {
    const Tool* tool = std::get_if<Tool>(&item);
    // The test for a tool has to come first, since the type value is read through that pointer. An
    // item of another sort among the tools gives the plain tool panel.
    if (!tool || (kind && *kind != tool->typeValue())) return std::make_unique<ToolSelection>(selection);
    kind = tool->typeValue();
  }
  if (const PanelFactory* factory = kind ? find(toolPanels(), *kind) : nullptr) return (*factory)(selection);
  return std::make_unique<ToolSelection>(selection);
}

}  // namespace

// The selection must not be empty, because the first item is read without a check. That item alone
// picks the branch; elementPanel and toolPanel then look at the rest, so a tool followed by an
// element still ends in the plain tool panel.
std::unique_ptr<SelectionPanel> SelectionPanel::from(const Selection& selection) {
  const SelectionItem& first = selection.selected().front();
  if (std::holds_alternative<std::shared_ptr<RendererBase>>(first)) return elementPanel(selection);
  if (std::holds_alternative<Tool>(first)) return toolPanel(selection);
  // For an area the other items are not looked at here; the panel receives the whole selection.
  if (std::holds_alternative<Area>(first)) return std::make_unique<AreaSelection>(selection);
  return std::make_unique<DocumentSelection>(selection);
}

}  // namespace quillet
