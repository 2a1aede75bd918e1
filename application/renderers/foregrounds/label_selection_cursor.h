#pragma once

#include <application/models/label/label_context.h>
#include <application/renderers/renderer.h>

namespace quillet {

// The caret or the selection of the label being edited, drawn in the
// label's frame (so under its rotation and shear).
class LabelSelectionCursor : public RendererBase {
 public:
  explicit LabelSelectionCursor(LabelContext context) : context_(std::move(context)) {}

  std::optional<QRectF> rect() const override { return context_.getRect(); }
  double rotation() const override { return context_.rotation(); }
  double shear() const override { return context_.shear(); }
  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;

 private:
  LabelContext context_;
};

}  // namespace quillet
