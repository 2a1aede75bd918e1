/*
 * Paints the edit caret, or boxes over the selected text, from the geometry of the context's text
 * painter. Nothing is drawn until that painter is laid out and the context has an element.
 */
#include <application/renderers/foregrounds/label_selection_cursor.h>

#include <QPainter>

namespace quillet {

void LabelSelectionCursor::build(QPainter& painter, QSizeF, const CameraTransform& camera, const ColorScheme*) {
  const LabelTextPainterPtr& text = context_.textPainter();
  if (!text || !text->isLaidOut() || !context_.hasElement()) return;
  const QPointF origin = context_.textOrigin();
  const TextSelection& selection = context_.selection();
  const QColor accent(0x21, 0x96, 0xF3);
  painter.save();
  if (selection.isCollapsed()) {
    // The painter's boxes start at its own origin, so caret and selection are both shifted by the
    // text origin.
    const QRectF caret = text->caretRect(selection.extent).translated(origin);
    // Two view pixels wide at every zoom.
    const double width = 2 / std::max(camera.size, 1e-9);
    // The bar is centred on the caret's left edge, one view pixel to either side.
    painter.fillRect(QRectF(caret.left() - width / 2, caret.top(), width, caret.height()), accent);
  } else {
    QColor fill = accent;
    fill.setAlphaF(0.35);
    for (const QRectF& box : text->boxesForRange(selection.start(), selection.end()))
      painter.fillRect(box.translated(origin), fill);
  }
  painter.restore();
}

}  // namespace quillet
