#pragma once

#include <application/models/label/label_context.h>
#include <application/renderers/renderer.h>
#include <quillet_api/models/element/label_element.h>
#include <quillet_api/models/element/text_element.h>

#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

namespace quillet {

// Lays out and paints a label's paragraph with a LabelTextPainter and writes
// it into SVG exports. The paragraph comes from paragraph(), which each kind
// of label provides (the rich-text element's own, or one converted from
// markdown). While a label is edited the renderer lays out the edit
// context's painter, which it then neither owns nor disposes, and frames the
// formulas, which show as their TeX source until formulas are rendered.
template <class T>
class GenericTextRenderer : public Renderer<T> {
 public:
  GenericTextRenderer(T element, std::optional<QString> layer, LabelTextPainterPtr contextPainter);

  std::optional<QRectF> rect() const override { return rect_; }
  const LabelTextPainterPtr& painter() const { return painter_; }
  bool isEditing() const { return editing_; }

  QCoro::Task<> setup(NoteData document, AssetService* assets, DocumentPage page) override;
  bool onAreaUpdate(const std::optional<Area>& area) override;
  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;
  void buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const override;
  void dispose() override;

  // Lays the paragraph out now (what setup does before it finds the area).
  void layOut();
  // The boxes of the formulas in painter coordinates, framed while editing.
  const std::vector<QRectF>& specialPlaceholders() const { return specialPlaceholders_; }
  // Where the painter's origin lies in document coordinates.
  QPointF textOffset() const;

 protected:
  virtual TextParagraph paragraph() const = 0;

 private:
  std::optional<TextStyleSheet> style() const;
  void createTool(const TextParagraph& paragraph);
  void updateRect();
  std::vector<QRectF> computeSpecialPlaceholders(const TextParagraph& paragraph) const;

  LabelTextPainterPtr painter_;
  bool editing_ = false;
  QRectF rect_;
  std::vector<QRectF> specialPlaceholders_;
};

extern template class GenericTextRenderer<TextElement>;

// The renderer of rich-text labels.
class TextRenderer : public GenericTextRenderer<TextElement> {
 public:
  explicit TextRenderer(TextElement element, std::optional<QString> layer = std::nullopt,
                        std::optional<TextContext> context = std::nullopt);

  const std::optional<TextContext>& context() const { return context_; }

 protected:
  TextParagraph paragraph() const override { return element().area().paragraph(); }
  std::shared_ptr<RendererBase> transformElement(QPointF position, double rotation, double scaleX, double scaleY,
                                                 double shear, double strokeScale) const override;

 private:
  std::optional<TextContext> context_;
};

}  // namespace quillet
