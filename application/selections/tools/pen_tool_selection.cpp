/*
 * Builds the rows for the selected pen tools: two checks, a collapsible section for shape
 * detection, and then the rows that property_ makes for the pen's property. They show the first
 * pen, and edits reach the tools through updateKind. Whether the section is open is kept in
 * context.openSections and not in the tool, so unfolding it edits no pen and the state can outlast
 * a rebuild of the rows.
 */
#include <application/selections/tools/pen_tool_selection.h>

#include <application/i18n/app_localizations.h>
#include <application/selections/selection_controls.h>

#include <QLayout>

namespace quillet {

std::vector<QWidget*> PenToolSelection::buildProperties(SelectionContext& context) {
  const AppLocalizations& texts = context.texts();
  std::vector<QWidget*> controls = ToolSelection::buildProperties(context);
  const PenTool pen = first();
  controls.push_back(panelCheck(context.parent, QStringLiteral("penZoomDependent"), texts.zoomDependent(),
                                pen.zoomDependent(), [this, &context](bool value) {
                                  updateKind(context, [value](const PenTool& t) { return t.withZoomDependent(value); });
                                }));
  controls.push_back(panelCheck(context.parent, QStringLiteral("penCombinePaths"), texts.combinePaths(),
                                pen.combinePaths(), [this, &context](bool value) {
                                  updateKind(context, [value](const PenTool& t) { return t.withCombinePaths(value); });
                                }));
  controls.push_back(buildShapeDetection(context));
  const auto updateProperty = [this, &context](const PenProperty& property) {
    // The property arrives as a whole and replaces the old one entirely. It is captured by
    // reference, which relies on updateKind calling the function before it returns.
    updateKind(context, [&property](const PenTool& t) { return t.withProperty(property); });
  };
  for (QWidget* row : property_.build(context, pen.property(), updateProperty)) controls.push_back(row);
  return controls;
}

// The delay slider is made even while detection is off. Switching detection changes only the
// enabled flag, so the stored delay is kept for the next time it is turned on.
QWidget* PenToolSelection::buildShapeDetection(SelectionContext& context) {
  const AppLocalizations& texts = context.texts();
  const PenTool pen = first();
  // Serves as both object name and key in openSections, so the open state is read and written
  // under the same key.
  const QString name = QStringLiteral("penShapeDetection");
  CollapsibleCheck section = panelCollapsibleCheck(
      context.parent, name, texts.shapeDetection(), pen.shapeDetectionEnabled(), context.openSections[name],
      [this, &context](bool value) {
        updateKind(context, [value](const PenTool& t) { return t.withShapeDetectionEnabled(value); });
      },
      [&context, name](bool open) { context.openSections[name] = open; });
  // The delay goes to every selected pen, not to the first alone: the
  // others would keep a delay the panel does not show.
  section.body->layout()->addWidget(
      panelSlider(section.body, QStringLiteral("penShapeDetectionDelay"), pen.shapeDetectionTime(),
                  panelSliderOptions(texts.delay(), 0, 1, 0.5, 0.1), [this, &context](double value) {
                    updateKind(context, [value](const PenTool& t) { return t.withShapeDetectionTime(value); });
                  }));
  // Only the outer widget goes back to the caller's list; the slider already sits in the layout of
  // the body.
  return section.section;
}

}  // namespace quillet
