#pragma once

#include <application/handlers/handler_mixins.h>
#include <application/handlers/pasting_handler.h>
#include <quillet_api/models/tool/shape_tools.h>

namespace quillet {

// The shape tool: drags out shape elements in one colour. Shift (or the
// tool's constraint, which inverts Shift) keeps a square or the tool's
// ratio, and snaps a line to 45 degrees; Alt (or the tool's centre flag,
// which inverts Alt) grows the shape from the press point. Its option bar
// adds the toggles of both flags.
class ShapeHandler : public PastingHandler<ColoredHandler<ToolHandler<ShapeTool>>> {
 public:
  using PastingHandler::PastingHandler;

 protected:
  std::vector<ColorToolbar::Toggle> toolbarActions(HandlerHost& host) override;

  std::vector<PadElement> transformElements(const QRectF& rect, const QString& collection,
                                            HandlerHost& host) const override;
  PastingConstraints constraints() const override;
  bool drawsFromCenter() const override { return data().drawFromCenter(); }
  double effectiveAspectRatio() const override;
  QPointF adjustSecondCorner(QPointF first, QPointF second) const override;
  void onDrawingUpdate(const EventContext& context) override { changeStartedDrawing(context); }

 private:
  // Shift with the tool's constraint off, or the constraint without Shift.
  bool constraintActive() const { return drag().constrainPressed != data().constrain(); }
  bool drawsLine() const { return data().property().shape().is<LineShape>(); }
};

}  // namespace quillet
