#pragma once

#include <application/models/label/label_text_painter.h>
#include <quillet_api/models/element/label_element.h>
#include <quillet_api/models/tool/label_tool.h>

#include <QPointF>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <optional>
#include <variant>

namespace quillet {

// A caret or selection in a label's text, in UTF-16 code units. The base
// stays where the selection began, the extent moves.
struct TextSelection {
  int base = 0;
  int extent = 0;
  bool upstream = false;
  bool directional = false;

  static TextSelection collapsed(int offset) { return {offset, offset}; }
  int start() const { return std::min(base, extent); }
  int end() const { return std::max(base, extent); }
  bool isCollapsed() const { return base == extent; }
  bool operator==(const TextSelection&) const = default;
};

// The edit state of a rich-text label. The painter holds the layout of the
// edited text; every context derived from this one shares it.
struct TextContext {
  LabelTool tool;
  LabelTextPainterPtr textPainter;
  std::optional<TextElement> element;
  TextSelection selection;
  // Paragraph formatting chosen in the option bar, over the paragraph's own.
  std::optional<ParagraphProperty> forcedProperty;
  // The formatting of text typed next.
  std::optional<SpanProperty> forcedSpanProperty;
  // When set, whether formatting acts on the whole paragraph.
  std::optional<bool> forceParagraph;

  bool operator==(const TextContext& other) const;
};

// The edit state of a markdown label.
struct MarkdownContext {
  LabelTool tool;
  LabelTextPainterPtr textPainter;
  std::optional<MarkdownElement> element;
  TextSelection selection;

  bool operator==(const MarkdownContext& other) const;
};

// The label tool's edit state: the tool in use, the label as edited (not yet
// in the document), its layout and the selection. An immutable value: every
// edit makes a new one.
class LabelContext {
 public:
  using Variant = std::variant<TextContext, MarkdownContext>;

  LabelContext(TextContext context) : v_(std::move(context)) {}          // NOLINT: either kind is a context
  LabelContext(MarkdownContext context) : v_(std::move(context)) {}      // NOLINT: either kind is a context

  const Variant& variant() const { return v_; }
  const TextContext* asText() const { return std::get_if<TextContext>(&v_); }
  const MarkdownContext* asMarkdown() const { return std::get_if<MarkdownContext>(&v_); }

  const LabelTool& tool() const;
  const LabelTextPainterPtr& textPainter() const;
  const TextSelection& selection() const;
  std::optional<LabelElement> labelElement() const;
  bool hasElement() const;

  // The plain text; none without element.
  std::optional<QString> text() const;
  int length() const;
  bool isEmpty() const { return length() == 0; }
  // Degrees; 0 without element.
  double rotation() const;
  double shear() const;

  // The label's box in its own frame (before shear and rotation), from the
  // painter's current layout; none without element.
  std::optional<QRectF> getRect() const;
  // Where the painter's origin lies in the label's frame: the box's top-left
  // corner moved by its vertical alignment.
  QPointF textOrigin() const;
  QPointF toGlobalPosition(QPointF point) const;
  QPointF toLocalPosition(QPointF point) const;
  // The element moved so that its shown top-left corner lies on the anchor.
  LabelContext withTextAnchor(QPointF anchor) const;

  // The element's sheet, else the tool's.
  std::optional<TextStyleSheetItem> getNamedStyleSheet() const;
  std::optional<TextStyleSheet> getStyleSheet() const;

  LabelContext withSelection(TextSelection selection) const;
  LabelContext withTool(LabelTool tool) const;
  // The element of this context's kind; another kind is ignored.
  LabelContext withElement(std::optional<LabelElement> element) const;

  // A context of the mode's kind; the element converted, keeping where it
  // stands (rotation, shear, collection), its id and its text.
  LabelContext toMode(LabelMode mode) const;

  // The index of the line feed before the offset, -1 when there is none, 0
  // for an offset below 1 or without text.
  int previousLineIndex(int offset) const;
  // The index of the first line feed at or after the offset, else the length.
  int nextLineIndex(int offset) const;

  bool operator==(const LabelContext& other) const { return v_ == other.v_; }

 private:
  Variant v_;
};

// The formatting a text context's option bar reads and changes.
namespace TextContextHelper {

std::optional<TextParagraph> paragraph(const TextContext& context);
// The forced paragraph property, else the paragraph's, else undefined.
ParagraphProperty getProperty(const TextContext& context);
DefinedParagraphProperty getDefinedProperty(const TextContext& context);
// The property of the span at the selection start, else the paragraph's span.
SpanProperty getSpanProperty(const TextContext& context);
DefinedSpanProperty getDefinedSpanProperty(const TextContext& context);
DefinedSpanProperty getDefinedForcedSpanProperty(const TextContext& context);
// Typed text starts a span of the forced formatting.
bool shouldNewSpan(const TextContext& context);
// Formatting acts on the whole paragraph.
bool isParagraph(const TextContext& context);
List<InlineSpan> getSpans(const TextContext& context);
bool isMathSelection(const TextContext& context);
bool modified(const TextContext& context);
bool paragraphModified(const TextContext& context);

}  // namespace TextContextHelper

}  // namespace quillet
