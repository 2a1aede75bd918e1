/*
 * Builds the panel of the shape tools, from drawing options and constraints down to stroke,
 * colour, shape and zoom dependence. Rows show the first shape tool, which must exist, as it was
 * when the rows were built. Plain fields are replaced directly on the tool; stroke and fill sit
 * one level deeper in its ShapeProperty, so those edits rebuild the property and then the tool.
 * The handlers keep a reference to the context, which must outlive the widgets.
 */
#include <application/selections/tools/shape_tool_selection.h>

#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/enum_visualizers.h>
#include <application/selections/properties/paint_rows.h>
#include <application/selections/properties/shape_view.h>
#include <application/selections/selection_controls.h>
#include <material_vireo/l10n/vireo_localizations.h>

#include <QMenu>
#include <QToolButton>

namespace quillet {

// The preset is turned into a plain number once, and that number is stored. The tool keeps no
// trace of the preset, so a ratio set here and the same ratio set by the slider are alike.
void ShapeToolSelection::applyAspectRatioPreset(SelectionContext& context, AspectRatioPreset preset) {
  const double r = ratio(preset);
  updateKind(context, [r](const ShapeTool& t) { return t.withConstrainedAspectRatio(r); });
}

std::vector<QWidget*> ShapeToolSelection::buildProperties(SelectionContext& context) {
  const AppLocalizations& texts = context.texts();
  std::vector<QWidget*> controls = ToolSelection::buildProperties(context);
  // Copies, not references: first() returns a temporary, and the rows below read from these two
  // values several times.
  const ShapeTool shape = first();
  const ShapeProperty property = shape.property();
  controls.push_back(panelCheck(context.parent, QStringLiteral("shapeCenter"), texts.center(), shape.drawFromCenter(),
                                [this, &context](bool value) {
                                  updateKind(context, [value](const ShapeTool& t) { return t.withDrawFromCenter(value); });
                                }));
  controls.push_back(panelCheck(context.parent, QStringLiteral("shapeConstrain"), texts.constraint(),
                                shape.constrain(), [this, &context](bool value) {
                                  updateKind(context, [value](const ShapeTool& t) { return t.withConstrain(value); });
                                }));
  controls.push_back(panelSlider(context.parent, QStringLiteral("shapeWidth"), shape.constrainedWidth(),
                                 panelSliderOptions(texts.width(), 0, 500, 0, 1), [this, &context](double v) {
                                   updateKind(context, [v](const ShapeTool& t) { return t.withConstrainedWidth(v); });
                                 }));
  controls.push_back(panelSlider(context.parent, QStringLiteral("shapeHeight"), shape.constrainedHeight(),
                                 panelSliderOptions(texts.height(), 0, 500, 0, 1), [this, &context](double v) {
                                   updateKind(context, [v](const ShapeTool& t) { return t.withConstrainedHeight(v); });
                                 }));
  ExactSliderOptions ratioOptions = panelSliderOptions(texts.aspectRatio(), 0, 10, 0, 0.1);
  // The button is built before the slider because it is handed over inside the slider's options,
  // as the leading widget.
  auto* presets = new QToolButton(context.parent);
  presets->setObjectName(QStringLiteral("shapeAspectRatioPresets"));
  presets->setToolTip(texts.aspectRatio());
  presets->setText(QStringLiteral("\u22EF"));
  // A click opens the menu at once; the button has no action of its own.
  presets->setPopupMode(QToolButton::InstantPopup);
  // Owned by the button, so the menu and its actions go when the button goes. setMenu alone would
  // not take ownership.
  auto* menu = new QMenu(presets);
  for (AspectRatioPreset preset : allAspectRatioPresetValues()) {
    QAction* action = menu->addAction(localizedName(preset, context.parent));
    // The preset is captured by value, as the handler runs long after the loop. The button as
    // receiver ties the connection to its lifetime.
    QObject::connect(action, &QAction::triggered, presets,
                     [this, &context, preset] { applyAspectRatioPreset(context, preset); });
  }
  presets->setMenu(menu);
  ratioOptions.leading = presets;
  // Writes the same field as the presets, so whichever is used last decides the ratio.
  controls.push_back(panelSlider(context.parent, QStringLiteral("shapeAspectRatio"), shape.constrainedAspectRatio(),
                                 ratioOptions, [this, &context](double v) {
                                   updateKind(context,
                                              [v](const ShapeTool& t) { return t.withConstrainedAspectRatio(v); });
                                 }));
  // The new width is put into the property of the tool being edited. Of two tools, one red and one
  // blue, both get width 4 but keep their colours.
  controls.push_back(strokeWidthSlider(context, QStringLiteral("shapeStrokeWidth"), property.strokeWidth(),
                                       [this, &context](double v) {
                                         updateKind(context, [v](const ShapeTool& t) {
                                           return t.withProperty(t.property().withStrokeWidth(v));
                                         });
                                       }));
  // The style and the shape spread the first tool's whole property.
  const auto updateProperty = [this, &context](const ShapeProperty& next) {
    updateKind(context, [&next](const ShapeTool& t) { return t.withProperty(next); });
  };
  controls.push_back(
      strokeStyleSection(context, QStringLiteral("shapeStrokeStyle"), property, false, updateProperty));
  // Works like the width: the paint goes into each tool's own property, so different stroke widths
  // survive a common colour.
  controls.push_back(paintRow(context, QStringLiteral("shapeColor"), VireoLocalizations::of(context.parent).color(),
                              property.paint(), [this, &context](const ElementPaint& paint) {
                                updateKind(context, [&paint](const ShapeTool& t) {
                                  return t.withProperty(t.property().withPaint(paint));
                                });
                              }));
  // The view calls back after this method has ended, so the lambda holds copies of updateProperty
  // and the property instead of references to the locals.
  controls.push_back(new ShapeView(
      context, property.shape(),
      [updateProperty, property](const PathShape& next) { updateProperty(property.withShape(next)); },
      context.parent));
  controls.push_back(panelCheck(context.parent, QStringLiteral("shapeZoomDependent"), texts.zoomDependent(),
                                shape.zoomDependent(), [this, &context](bool value) {
                                  updateKind(context, [value](const ShapeTool& t) { return t.withZoomDependent(value); });
                                }));
  return controls;
}

}  // namespace quillet
