/*
 * Builds the property rows of the selected grid and ruler tools and turns edits of those rows into
 * updates of the tools. The rows show the values of the first tool of the kind, while an edit goes
 * through updateKind to every selected tool of that kind and replaces just the edited fields, so
 * other differences between the tools survive. Typed sizes, offsets and widths are checked or
 * converted in the callbacks before they reach a tool. The callbacks keep the panel's pointer and
 * a reference to the context, so both must outlive the rows.
 */
#include <application/selections/tools/grid_tool_selection.h>

#include <application/handlers/table_panels.h>
#include <application/i18n/app_localizations.h>
#include <application/models/transform.h>
#include <application/selections/properties/color_rows.h>
#include <application/selections/selection_controls.h>
#include <material_vireo/widgets/offset_list_tile.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace quillet {

namespace {

constexpr double kMinimumGridGap = 2;

bool finiteOffset(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

OffsetListTile* gridOffsetRow(SelectionContext& context, const QString& objectName, const QString& title, QPointF value) {
  OffsetListTileOptions options;
  options.title = title;
  options.fractionDigits = 2;
  options.liveUpdate = false;
  auto* row = new OffsetListTile(value, options, context.parent);
  row->setObjectName(objectName);
  return row;
}

}  // namespace

// A zoom-dependent cell shrinks with the zoom, so the gap is divided by the smallest zoom: if that
// were 0.1, the limit would be 2 / 0.1 = 20 page units, which are 2 pixels again at that zoom.
double minimumGridSize(bool zoomDependent) {
  return zoomDependent ? kMinimumGridGap / CameraTransform::kMinZoom : kMinimumGridGap;
}

// The limit itself is accepted. Infinity would pass the comparison, so finiteness is tested as
// well.
bool acceptableGridSize(double size, bool zoomDependent) {
  return std::isfinite(size) && size >= minimumGridSize(zoomDependent);
}

std::vector<QWidget*> GridToolSelection::buildProperties(SelectionContext& context) {
  const AppLocalizations& texts = context.texts();
  std::vector<QWidget*> controls = ToolSelection::buildProperties(context);
  // first() takes the front of the list, so at least one grid tool must be selected when the rows
  // are built.
  const GridTool grid = first();
  const QPointF size(grid.xSize(), grid.ySize());
  OffsetListTile* sizeRow = gridOffsetRow(context, QStringLiteral("gridSize"), texts.size(), size);
  // The row is also the receiver of the connection, which therefore ends when the row is
  // destroyed. One bad side rejects the whole pair: with a minimum of 2, (40, 1) changes neither
  // width nor height.
  QObject::connect(sizeRow, &OffsetListTile::valueChanged, sizeRow,
                   [this, &context, sizeRow, size, zoomDependent = grid.zoomDependent()](QPointF next) {
                     // Tiny or endless cells would draw lines too dense to see or none at all.
                     if (!acceptableGridSize(next.x(), zoomDependent) || !acceptableGridSize(next.y(), zoomDependent)) {
                       // The tools were not touched, so the row goes back to the size it was built
                       // with instead of showing the refused one.
                       sizeRow->setValue(size);
                       context.host.showMessage(
                           context.texts().gridSizeTooSmall(QString::number(minimumGridSize(zoomDependent))));
                       return;
                     }
                     updateKind(context, [next](const GridTool& t) { return t.withXSize(next.x()).withYSize(next.y()); });
                   });
  controls.push_back(sizeRow);
  OffsetListTile* offset =
      gridOffsetRow(context, QStringLiteral("gridOffset"), texts.offset(), QPointF(grid.xOffset(), grid.yOffset()));
  QObject::connect(offset, &OffsetListTile::valueChanged, offset, [this, &context](QPointF next) {
    // Unlike a size, an offset has no lower limit: zero and negative values pass, and just NaN and
    // infinity are dropped.
    if (!finiteOffset(next)) return;
    updateKind(context, [next](const GridTool& t) { return t.withXOffset(next.x()).withYOffset(next.y()); });
  });
  controls.push_back(offset);
  ColorFieldOptions color;
  color.title = texts.fill();
  // The picker shows the colour without its transparency, which has its own slider below.
  color.value = opaque(grid.color());
  color.defaultColor = SRGBColor(0);
  color.leading = iconLabel(context.parent, iconGlyph("tool.grid"), false, 20);
  // Each grid keeps its own alpha with the picked colour.
  color.onChanged = [this, &context](SRGBColor picked) {
    updateKind(context, [picked](const GridTool& t) {
      // The top byte is the alpha and comes from the tool, the lower three bytes come from the
      // pick: 0x80112233 with a picked 0xFF445566 becomes 0x80445566.
      return t.withColor(SRGBColor((t.color().value() & 0xFF000000u) | (picked.value() & 0x00FFFFFFu)));
    });
  };
  controls.push_back(colorRow(context, QStringLiteral("gridColor"), std::move(color)));
  ExactSliderOptions alphaOptions = panelSliderOptions(texts.alpha(), 0, 255, 255, 1);
  alphaOptions.fractionDigits = 0;
  controls.push_back(panelSlider(context.parent, QStringLiteral("gridAlpha"), grid.color().a(), alphaOptions,
                                 [this, &context](double v) {
                                   // Each grid keeps its own colour; a typed alpha is held to one byte.
                                   updateKind(context, [v](const GridTool& t) {
                                     return t.withColor(tableColorWithAlpha(t.color(), v));
                                   });
                                 }));
  ExactSliderOptions strokeOptions = panelSliderOptions(texts.strokeWidth(), 0, 50, 0, 1);
  // panelSliderOptions takes a default value, so the 0 passed above is removed again and the
  // stroke slider has no default.
  strokeOptions.defaultValue.reset();
  controls.push_back(panelSlider(context.parent, QStringLiteral("gridStrokeWidth"), grid.stroke(), strokeOptions,
                                 [this, &context](double v) {
                                   // A NaN or infinite width leaves the tools as they are.
                                   if (!std::isfinite(v)) return;
                                   updateKind(context, [v](const GridTool& t) { return t.withStroke(v); });
                                 }));
  controls.push_back(panelCheck(context.parent, QStringLiteral("gridPositionDependent"), texts.positionDependent(),
                                grid.positionDependent(), [this, &context](bool value) {
                                  updateKind(context,
                                             [value](const GridTool& t) { return t.withPositionDependent(value); });
                                }));
  controls.push_back(panelCheck(context.parent, QStringLiteral("gridZoomDependent"), texts.zoomDependent(),
                                grid.zoomDependent(), [this, &context](bool value) {
                                  updateKind(context, [value](const GridTool& t) { return t.withZoomDependent(value); });
                                }));
  return controls;
}

// The order matters: NaN would pass through the clamp, and converting a double beyond the range of
// int is undefined, so the finite test and the clamp both come before the cast. 12.9 gives 12, -3
// gives 0 and 1e12 gives INT_MAX, but infinity gives 0.
int rulerSizeOf(double typed) {
  if (!std::isfinite(typed)) return 0;
  return int(std::clamp(std::trunc(typed), 0.0, double(INT_MAX)));
}

std::vector<QWidget*> RulerToolSelection::buildProperties(SelectionContext& context) {
  const AppLocalizations& texts = context.texts();
  std::vector<QWidget*> controls = ToolSelection::buildProperties(context);
  const RulerTool ruler = first();
  // Both ruler colours are optional: the second callback stores nullopt, which is distinct from
  // storing any picked colour.
  controls.push_back(optionalColorRow(
      context, QStringLiteral("rulerBackground"), texts.background(), ruler.color(),
      [this, &context](SRGBColor picked) {
        updateKind(context, [picked](const RulerTool& t) { return t.withColor(picked); });
      },
      [this, &context] { updateKind(context, [](const RulerTool& t) { return t.withColor(std::nullopt); }); }));
  controls.push_back(optionalColorRow(
      context, QStringLiteral("rulerForeground"), texts.foreground(), ruler.foreground(),
      [this, &context](SRGBColor picked) {
        updateKind(context, [picked](const RulerTool& t) { return t.withForeground(picked); });
      },
      [this, &context] { updateKind(context, [](const RulerTool& t) { return t.withForeground(std::nullopt); }); }));
  ExactSliderOptions sizeOptions = panelSliderOptions(texts.size(), 1, 500, 100, 1);
  sizeOptions.fractionDigits = 0;
  controls.push_back(panelSlider(context.parent, QStringLiteral("rulerSize"), ruler.size(), sizeOptions,
                                 [this, &context](double v) {
                                   // Converted once, before the update, so every selected ruler
                                   // gets the same whole number.
                                   const int size = rulerSizeOf(v);
                                   updateKind(context, [size](const RulerTool& t) { return t.withSize(size); });
                                 }));
  return controls;
}

}  // namespace quillet
