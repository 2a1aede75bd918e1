/*
 * Builds the panel of shapes, whose rows show the values of the first selected shape. Each edit
 * goes through updateKind with a function that turns one shape into its changed copy. Whether the
 * other shapes keep their own values depends on which property that function starts from.
 */
#include <application/selections/elements/shape_element_selection.h>

#include <application/selections/properties/paint_rows.h>
#include <application/selections/properties/shape_view.h>
#include <material_vireo/l10n/vireo_localizations.h>

namespace quillet {

std::vector<QWidget*> ShapeElementSelection::buildProperties(SelectionContext& context) {
  std::vector<QWidget*> controls = ElementSelection::buildProperties(context);
  const std::optional<ShapeElement> shape = first();
  if (!shape) return controls;
  // The values shown are taken once, while the rows are built; the edits of paint, width and shape
  // start from each element's own property instead.
  const ShapeProperty property = shape->property();
  controls.push_back(paintRow(context, QStringLiteral("shapeColor"), VireoLocalizations::of(context.parent).color(),
                              property.paint(), [this, &context](const ElementPaint& paint) {
                                updateKind(context, [&paint](const ShapeElement& e) {
                                  return e.withProperty(e.property().withPaint(paint));
                                });
                              }));
  controls.push_back(strokeWidthSlider(context, QStringLiteral("shapeStrokeWidth"), property.strokeWidth(),
                                       [this, &context](double v) {
                                         // Only the width is replaced. With a red stroke of width
                                         // 2 and a blue one of width 4, choosing 6 makes both 6
                                         // wide and leaves them red and blue.
                                         updateKind(context, [v](const ShapeElement& e) {
                                           return e.withProperty(e.property().withStrokeWidth(v));
                                         });
                                       }));
  // The style spreads the first element's whole property.
  controls.push_back(strokeStyleSection(context, QStringLiteral("shapeStrokeStyle"), property, true,
                                        [this, &context](const ShapeProperty& next) {
                                          // Here the elements' own properties are dropped: the
                                          // same red and blue strokes would both come out red and
                                          // 2 wide, with the new style.
                                          updateKind(context,
                                                     [&next](const ShapeElement& e) { return e.withProperty(next); });
                                        }));
  // A shape change keeps each element's own stroke.
  controls.push_back(new ShapeView(
      context, property.shape(),
      [this, &context](const PathShape& next) {
        updateKind(context,
                   [&next](const ShapeElement& e) { return e.withProperty(e.property().withShape(next)); });
      },
      context.parent));
  return controls;
}

}  // namespace quillet
