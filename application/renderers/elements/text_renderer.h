#pragma once

#include <application/models/label/label_context.h>
#include <application/renderers/formulas/formula_picture.h>
#include <application/renderers/renderer.h>
#include <quillet_api/models/element/label_element.h>
#include <quillet_api/models/element/text_element.h>

#include <QRectF>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace quillet {

// Lays out and paints a label's paragraph with a LabelTextPainter and writes
// it into SVG exports. The paragraph comes from paragraph(), which each kind
// of label provides (the rich-text element's own, or one converted from
// markdown). Formulas are typeset when the label shows (off the UI thread)
// and sit in the text as placeholders of their size; one alone on its line
// is set in display style; one the engine cannot read shows its TeX source.
// While a label is edited the renderer lays out the edit context's painter,
// which it then neither owns nor disposes, and shows formulas as their TeX
// source in a frame.
template <class T>
class GenericTextRenderer : public Renderer<T> {
 public:
  GenericTextRenderer(T element, std::optional<QString> layer, LabelTextPainterPtr contextPainter);

  std::optional<QRectF> rect() const override { return rect_; }
  const LabelTextPainterPtr& painter() const { return painter_; }
  bool isEditing() const { return editing_; }

  QCoro::Task<> setup(NoteData document, AssetService* assets, DocumentPage page) override;
  QCoro::Task<> onVisible(NoteData document, AssetService* assets, CameraTransform camera) override;
  QCoro::Task<> updateView(NoteData document, AssetService* assets, CameraTransform camera) override;
  void onHidden() override;
  bool onAreaUpdate(const std::optional<Area>& area) override;
  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;
  // Typesets the formulas missing (as vectors, no rasters) and lays them out.
  QCoro::Task<> prepareSvg() override;
  void buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const override;
  void dispose() override;

  // Lays the paragraph out now (what setup does before it finds the area).
  void layOut();
  // The boxes of the formulas in painter coordinates, framed while editing.
  const std::vector<QRectF>& specialPlaceholders() const { return specialPlaceholders_; }
  // Where the painter's origin lies in document coordinates.
  QPointF textOffset() const;
  // The offset in the label's editable text (a Markdown label's source)
  // of what is shown at a document point; none outside the label.
  std::optional<int> textOffsetAt(QPointF documentPoint) const;

  // The typeset formulas by span index, and the spans whose TeX failed.
  const std::map<int, FormulaPicture>& latexImages() const { return latexImages_; }
  const std::set<int>& failedFormulas() const { return failedFormulas_; }
  // The room of each formula in the painter, with its span index.
  std::vector<std::pair<int, QRectF>> formulaBoxes() const;
  // All formulas' rasters together stay within this many pixels; the rest
  // are drawn as vectors.
  static constexpr qint64 kMaxFormulaPixels = 8 << 20;

 protected:
  virtual TextParagraph paragraph() const = 0;
  // The offset in the label's editable text of an offset in the paragraph.
  virtual int sourceOffset(int paragraphOffset) const { return paragraphOffset; }
  // The offset in the paragraph of an offset in the painter's text.
  int paragraphOffset(int painterOffset) const;
  // Whether the span of the paragraph is set in the monospace family.
  virtual bool isCodeSpan(std::size_t index) const {
    (void)index;
    return false;
  }
  // The offset in the painter's text of an offset in the paragraph's text
  // (they differ where a formula stands as one placeholder).
  int painterOffset(int paragraphOffset) const;
  void setRectWidth(double width) { rect_.setWidth(width); }

 private:
  struct SpanRange {
    int paragraphStart = 0;
    int painterStart = 0;
    int painterEnd = 0;
    bool placeholder = false;
    int paragraphEnd = 0;
  };

  std::optional<TextStyleSheet> style() const;
  void createTool(const TextParagraph& paragraph);
  void updateRect();
  std::vector<QRectF> computeSpecialPlaceholders(const TextParagraph& paragraph) const;
  // Typesets the formulas missing and draws every raster not at this
  // resolution (none at 0, which keeps the rasters there are); the results
  // replace the old ones together when all are done.
  QCoro::Task<> renderLatex(TextParagraph paragraph, double resolution);
  // Whether the painter's placeholders and sources match the formulas now.
  bool placeholdersCurrent(const TextParagraph& paragraph) const;

  LabelTextPainterPtr painter_;
  bool editing_ = false;
  bool disposed_ = false;
  QRectF rect_;
  std::vector<QRectF> specialPlaceholders_;
  std::map<int, FormulaPicture> latexImages_;
  std::set<int> failedFormulas_;
  // Per span of the painter's paragraph, where it lies in both texts.
  std::vector<SpanRange> spanRanges_;
  // The span index of each placeholder, in the painter's order.
  std::vector<int> placeholderSpans_;
  std::vector<QSizeF> placeholderSizes_;
  // Bumped by every new rendering and by hiding: older ones are dropped.
  int generation_ = 0;
};

extern template class GenericTextRenderer<TextElement>;
extern template class GenericTextRenderer<MarkdownElement>;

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
