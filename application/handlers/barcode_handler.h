#pragma once

#include <application/handlers/handler_mixins.h>
#include <application/handlers/pasting_handler.h>
#include <quillet_api/models/element/svg_element.h>
#include <quillet_api/models/tool/canvas_tools.h>

#include <QString>

#include <memory>
#include <optional>

namespace quillet {

// The SVG element of a text's code in the tool's kind and colour, at the
// kind's picture size, in the collection given; none with the reason when
// the kind cannot hold the text.
struct BarcodeElementResult {
  std::optional<SvgElement> element;
  QString error;
};
BarcodeElementResult makeBarcodeElement(const BarcodeTool& tool, const QString& text, const QString& collection);

// The prepared code placed into a rectangle: a click (a rectangle of no
// size) centres it at its own size on the point, a drag fits it to the
// rectangle. Everything else of the element is kept.
SvgElement placeBarcodeElement(const SvgElement& barcode, const QRectF& target);

// The barcode tool: choosing it asks for a text and prepares its code,
// which a click or a drag then places as an SVG element, keeping the code's
// proportions unless Shift frees them. The colour bar recolours the code.
class BarcodeHandler : public PastingHandler<ColoredHandler<ToolHandler<BarcodeTool>>> {
 public:
  using PastingHandler::PastingHandler;
  ~BarcodeHandler() override;

  std::optional<Qt::CursorShape> cursor() const override { return Qt::CrossCursor; }
  // Asks for the text and becomes the active tool without waiting for it; a
  // cancelled dialog keeps the code prepared before.
  SelectState onSelected(HandlerHost& host) override;
  ToolStatus getStatus(HandlerHost& host) const override;
  // A new colour or kind redraws the prepared code from its text.
  bool replaceTool(const Tool& tool) override;

  const std::optional<SvgElement>& barcodeElement() const { return barcodeElement_; }

 protected:
  std::vector<PadElement> transformElements(const QRectF& rect, const QString& collection,
                                            HandlerHost& host) const override;
  PastingConstraints constraints() const override;
  void onDrawingUpdate(const EventContext& context) override {
    (void)context;
    markStartedDrawing();
  }

 private:
  void prepare(HandlerHost& host, const QString& text);

  std::optional<SvgElement> barcodeElement_;
  // The text of the prepared code.
  QString text_;
  // False once the handler is gone, for a dialog still open.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillet
