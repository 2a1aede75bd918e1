#include <application/handlers/shape_handler.h>

#include <application/i18n/app_localizations.h>
#include <quillet_api/models/element/shape_element.h>

#include <cmath>

namespace quillet {

std::vector<ColorToolbar::Toggle> ShapeHandler::toolbarActions(HandlerHost& host) {
  const AppLocalizations& texts = host.localizations();
  // Each press sends the record with one flag inverted; the new handler
  // built from it shows the new state.
  const ShapeTool tool = data();
  return {
      {texts.center(), tool.drawFromCenter(),
       [&host, tool] { Handler::changeTool(host, tool.withDrawFromCenter(!tool.drawFromCenter())); }},
      {texts.constraint(), tool.constrain(),
       [&host, tool] { Handler::changeTool(host, tool.withConstrain(!tool.constrain())); }},
  };
}

PastingConstraints ShapeHandler::constraints() const {
  const ShapeTool& tool = data();
  return {tool.constrainedWidth(), tool.constrainedHeight(), tool.constrainedAspectRatio()};
}

double ShapeHandler::effectiveAspectRatio() const {
  // A line's constraint snaps its end instead of keeping a ratio.
  if (drawsLine()) return constraintActive() ? 0 : data().constrainedAspectRatio();
  return pastingAspectRatio(data().constrainedAspectRatio(), constraintActive());
}

QPointF ShapeHandler::adjustSecondCorner(QPointF first, QPointF second) const {
  if (drawsLine() && constraintActive()) return snapLineEndPosition(first, second);
  return second;
}

std::vector<PadElement> ShapeHandler::transformElements(const QRectF& rect, const QString& collection,
                                                        HandlerHost& host) const {
  if (rect.topLeft() == rect.bottomRight()) return {};
  const ShapeProperty& property = data().property();
  // A zoom-dependent shape keeps its width on screen; a broken zoom keeps
  // the stored width.
  const double zoom = host.camera().size;
  const double divisor = data().zoomDependent() && std::isfinite(zoom) && zoom > 0 ? zoom : 1;
  return {PadElement(ShapeElement({
      .collection = collection,
      .firstPosition = rect.topLeft(),
      .secondPosition = rect.bottomRight(),
      .property = property.withStrokeWidth(property.strokeWidth() / divisor),
  }))};
}

}  // namespace quillet
