/*
 * Reads and rewrites the colour and stroke width of tool records, builds the option bar that edits
 * them, and does the pointer snapping and grid drawing. A record is not changed in place: the
 * setters return a new one, which ColoredHandler hands to Handler::changeTool, and an empty result
 * leaves the tool as it is. The colour reader and the colour writer test the same six kinds, so a
 * kind added to one belongs in the other. Pointer positions come in and go out in view
 * coordinates, while snapping is worked out in document coordinates.
 */
#include <application/handlers/handler_mixins.h>

#include <application/cubits/settings/quillet_settings.h>
#include <application/handlers/tool_handlers.h>
#include <application/models/default_tool_colors.h>
#include <application/renderers/foregrounds/grid_renderer.h>
#include <quillet_api/models/background/background.h>
#include <quillet_api/models/page/document_page.h>
#include <quillet_api/models/tool/canvas_tools.h>
#include <quillet_api/models/tool/drawing_tools.h>
#include <quillet_api/models/tool/shape_tools.h>
#include <quillet_api/models/tool/table_tool.h>

#include <cmath>

namespace quillet {

namespace {

// The colour with the alpha byte of another, over the solid paint's blur.
ElementPaint solidKeepingAlpha(const ElementPaint& current, SRGBColor color) {
  // Only the alpha argument is filled, so red, green and blue stay those of the new colour. With a
  // current alpha of 128, picking an opaque red gives a red of alpha 128. The result is solid
  // whatever kind of paint was there before.
  return SolidElementPaint(
      {.color = color.withValues({}, {}, {}, int(current.previewColor().a())), .blur = current.blur()});
}

// Halves away from zero, as grid snapping rounds.
double roundAway(double v) { return std::round(v); }

}  // namespace

// The callbacks take no part, since std::function objects cannot be compared. Two bars that show
// the same values therefore count as the same even when their callbacks differ.
bool ColorToolbar::sameAs(const HandlerToolbar& other) const {
  const auto* bar = dynamic_cast<const ColorToolbar*>(&other);
  return bar && bar->color == color && bar->strokeWidth == strokeWidth && bar->actions == actions;
}

PenTool penToolWithColor(const PenTool& tool, SRGBColor color) {
  return tool.withProperty(tool.property().withPaint(solidKeepingAlpha(tool.property().paint(), color)));
}

ShapeTool shapeToolWithColor(const ShapeTool& tool, SRGBColor color) {
  return tool.withProperty(tool.property().withPaint(solidKeepingAlpha(tool.property().paint(), color)));
}

PolygonTool polygonToolWithColor(const PolygonTool& tool, SRGBColor color) {
  const ElementPaint& current = tool.property().paint();
  return tool.withProperty(tool.property().withPaint(SolidElementPaint({.color = color, .blur = current.blur()})));
}

std::optional<Tool> toolWithColor(const Tool& tool, SRGBColor color) {
  if (auto t = tool.as<PenTool>()) return penToolWithColor(*t, color);
  if (auto t = tool.as<ShapeTool>()) return shapeToolWithColor(*t, color);
  if (auto t = tool.as<PolygonTool>()) return polygonToolWithColor(*t, color);
  if (auto t = tool.as<LaserTool>()) return t->withColor(color);
  if (auto t = tool.as<BarcodeTool>()) return t->withColor(color);
  if (auto t = tool.as<TableTool>()) return t->withBorder(t->border().withColor(color));
  return std::nullopt;
}

std::optional<Tool> toolWithStrokeWidth(const Tool& tool, double width) {
  // A typed width that is not a number never reaches a record; a table
  // border of 0 is a border not drawn, other strokes need a width.
  if (!std::isfinite(width) || width < 0) return std::nullopt;
  // Tables and barcodes pass with 0: the table stores it on its border, the barcode ignores any
  // width. For a pen the result is none, and the handler keeps its old record.
  if (width == 0 && !tool.is<TableTool>() && !tool.is<BarcodeTool>()) return std::nullopt;
  if (auto t = tool.as<PenTool>()) return t->withProperty(t->property().withStrokeWidth(width));
  if (auto t = tool.as<ShapeTool>()) return t->withProperty(t->property().withStrokeWidth(width));
  if (auto t = tool.as<PolygonTool>()) return t->withProperty(t->property().withStrokeWidth(width));
  if (auto t = tool.as<LaserTool>()) return t->withStrokeWidth(width);
  if (auto t = tool.as<TableTool>()) return t->withBorder(t->border().withWidth(width));
  // The same record rather than none, so the caller still goes through changeTool with it.
  if (tool.as<BarcodeTool>()) return tool;
  return std::nullopt;
}

std::optional<SRGBColor> toolColor(const Tool& tool) {
  // The preview colour is also where solidKeepingAlpha takes its alpha from, so the bar shows the
  // opacity that the next pick will keep.
  if (auto t = tool.as<PenTool>()) return t->property().paint().previewColor();
  if (auto t = tool.as<ShapeTool>()) return t->property().paint().previewColor();
  if (auto t = tool.as<PolygonTool>()) return t->property().paint().previewColor();
  if (auto t = tool.as<LaserTool>()) return t->color();
  if (auto t = tool.as<BarcodeTool>()) return t->color();
  if (auto t = tool.as<TableTool>()) return t->border().color();
  return std::nullopt;
}

std::optional<double> toolStrokeWidth(const Tool& tool) {
  if (auto t = tool.as<PenTool>()) return t->property().strokeWidth();
  if (auto t = tool.as<ShapeTool>()) return t->property().strokeWidth();
  if (auto t = tool.as<PolygonTool>()) return t->property().strokeWidth();
  if (auto t = tool.as<LaserTool>()) return t->strokeWidth();
  if (auto t = tool.as<TableTool>()) return t->border().width();
  return std::nullopt;
}

// Null means no bar. Under the temporary setting the bar goes once drawing has started:
// changeStartedDrawing sets the flag and refreshes the tool bar, and the next call made with that
// flag returns null here. The eye dropper callback holds the host by reference, so the bar must
// not outlive the host.
std::shared_ptr<ColorToolbar> makeColorToolbar(HandlerHost& host, const Tool& tool, bool startedDrawing,
                                               std::function<void(SRGBColor)> onColor,
                                               std::function<void(double)> onStrokeWidth) {
  const SimpleToolbarVisibility visibility = host.settings().simpleToolbarVisibility();
  if (visibility == SimpleToolbarVisibility::hide) return nullptr;
  if (visibility == SimpleToolbarVisibility::temporary && startedDrawing) return nullptr;
  auto bar = std::make_shared<ColorToolbar>();
  // A kind without a colour shows opaque black, because the bar's colour field cannot be empty. A
  // missing width does stay empty, which leaves out the width field.
  bar->color = toolColor(tool).value_or(SRGBColor(0xFF000000));
  bar->strokeWidth = toolStrokeWidth(tool);
  bar->onColorChanged = std::move(onColor);
  bar->onStrokeWidthChanged = std::move(onStrokeWidth);
  // The eye dropper ends when the pointer is released.
  bar->onEyeDropper = [&host] {
    host.changeTemporaryHandler(EyeDropperTool({.name = "", .displayIcon = ""}), TemporaryState::removeAfterRelease);
  };
  return bar;
}

QPointF PointerManipulationHandler::calculatePointerPosition(const std::vector<const Handler*>& toggled,
                                                             QPointF position, QSizeF viewportSize,
                                                             const CameraTransform& transform) {
  // Each result is the input of the next handler, so with A before B the outcome is
  // B(A(position)). Handlers of other kinds are passed over, and an empty list gives the position
  // back unchanged.
  for (const Handler* handler : toggled)
    if (auto manipulating = dynamic_cast<const PointerManipulationHandler*>(handler))
      position = manipulating->getPointerPosition(position, viewportSize, transform);
  return position;
}

// Each axis is measured from the grid's origin in steps, rounded and turned back. With origin 5
// and step 20, x = 37 gives 1.6, rounds to 2 and lands on 45; x = -25 gives -1.5, rounds to -2 and
// lands on -35.
QPointF snapToGrid(const GridTool& grid, QPointF position, const CameraTransform& transform) {
  QPointF global = transform.localToGlobal(position);
  const auto [origin, step] = gridGeometry(grid, transform);
  // A spacing that is not a finite number above 0 leaves its axis alone,
  // as does an origin that is not a number.
  if (usableGridSpacing(step.x()) && std::isfinite(origin.x()))
    global.setX(roundAway((global.x() - origin.x()) / step.x()) * step.x() + origin.x());
  if (usableGridSpacing(step.y()) && std::isfinite(origin.y()))
    global.setY(roundAway((global.y() - origin.y()) / step.y()) * step.y() + origin.y());
  return transform.globalToLocal(global);
}

// The line colour is worked out from the tool's colour and the ground it lies on, and goes into a
// copy of the record, so the stored grid tool keeps the colour the user chose.
Renderers GridHandler::createForegrounds(HandlerHost& host, const DocumentPage& page, const std::optional<Area>& area) {
  (void)host, (void)area;
  // The page's own colour, as its texture paints it; white without one.
  SRGBColor ground(0xFFFFFFFF);
  for (const Background& background : page.backgrounds())
    if (const auto* texture = background.as<TextureBackground>()) {
      ground = texture->texture().pattern().boxColor();
      // The first texture background decides; later ones are not looked at.
      break;
    }
  return {std::make_shared<GridRenderer>(data().withColor(gridLineColor(data().color(), ground)))};
}

}  // namespace quillet
