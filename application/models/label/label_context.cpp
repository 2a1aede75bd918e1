/*
 * Holds the geometry, conversion and text queries behind a label being edited, and works out the
 * formatting that applies at its selection. A context wraps either a text or a markdown state; the
 * accessors visit whichever one is held, and the with-methods copy the context, change the copy
 * and return it. The box and the point mapping rest on the painter's current size, so its layout
 * must match the edited text before they are used. The formatting helpers combine forced choices
 * with the element's own properties and resolve style names through the sheet of the element or
 * tool.
 */
#include <application/models/label/label_context.h>

#include <application/models/label/label_layouter.h>

#include <cmath>
#include <numbers>

namespace quillet {

// The painter is compared by pointer, so contexts with equal text but separate painters are
// unequal.
bool TextContext::operator==(const TextContext& other) const {
  return tool.sameFields(other.tool) && textPainter == other.textPainter && element == other.element &&
         selection == other.selection && forcedProperty == other.forcedProperty &&
         forcedSpanProperty == other.forcedSpanProperty && forceParagraph == other.forceParagraph;
}

bool MarkdownContext::operator==(const MarkdownContext& other) const {
  return tool.sameFields(other.tool) && textPainter == other.textPainter && element == other.element &&
         selection == other.selection;
}

const LabelTool& LabelContext::tool() const {
  return std::visit([](const auto& c) -> const LabelTool& { return c.tool; }, v_);
}

const LabelTextPainterPtr& LabelContext::textPainter() const {
  return std::visit([](const auto& c) -> const LabelTextPainterPtr& { return c.textPainter; }, v_);
}

const TextSelection& LabelContext::selection() const {
  return std::visit([](const auto& c) -> const TextSelection& { return c.selection; }, v_);
}

// Wraps a copy of the held element in the common type; a changed element gets back into a context
// through withElement.
std::optional<LabelElement> LabelContext::labelElement() const {
  return std::visit(
      [](const auto& c) -> std::optional<LabelElement> {
        if (!c.element) return std::nullopt;
        return LabelElement(*c.element);
      },
      v_);
}

bool LabelContext::hasElement() const {
  return std::visit([](const auto& c) { return c.element.has_value(); }, v_);
}

std::optional<QString> LabelContext::text() const {
  if (auto element = labelElement()) return element->text();
  return std::nullopt;
}

// The two kinds measure differently: a text label by the length of its area, a markdown label by
// the UTF-16 size of its source, markers included.
int LabelContext::length() const {
  if (const auto* text = asText()) return text->element ? int(text->element->area().length()) : 0;
  const auto& markdown = std::get<MarkdownContext>(v_);
  return markdown.element ? int(markdown.element->text().size()) : 0;
}

double LabelContext::rotation() const {
  return std::visit([](const auto& c) { return c.element ? c.element->rotation() : 0.0; }, v_);
}

double LabelContext::shear() const {
  return std::visit([](const auto& c) { return c.element ? c.element->shear() : 0.0; }, v_);
}

// The element's position is the top-left corner. The width comes straight from the painter, while
// the layouter derives the box height from the element and the painter's height; without a painter
// both inputs are 0.
std::optional<QRectF> LabelContext::getRect() const {
  const auto element = labelElement();
  if (!element) return std::nullopt;
  const QPointF p = element->position();
  const LabelTextPainter* painter = textPainter().get();
  const double width = painter ? painter->width() : 0;
  const double height = painter ? painter->height() : 0;
  return QRectF(p, QSizeF(width, LabelElementLayouter::getHeight(*element, height)));
}

// The layouter receives the spare height, box minus laid-out text: a box 50 high around text 20
// high leaves 30. Without an element the origin is (0, 0).
QPointF LabelContext::textOrigin() const {
  const auto element = labelElement();
  const auto rect = getRect();
  if (!element || !rect) return {};
  const double height = textPainter() ? textPainter()->height() : 0;
  return LabelElementLayouter::getOffset(*element, rect->height() - height);
}

// Shears first, then rotates, both about the centre of the box. With a box from (0, 0) to (100,
// 20), no shear and 90 degrees, the point (100, 10) lies (50, 0) from the centre and lands at (50,
// 60).
QPointF LabelContext::toGlobalPosition(QPointF point) const {
  const auto rect = getRect();
  if (!rect) return point;
  const double theta = rotation() * std::numbers::pi / 180, s = shear();
  const QPointF c = rect->center(), d = point - c;
  const double x1 = d.x() + s * d.y(), y1 = d.y();
  return c + QPointF(x1 * std::cos(theta) - y1 * std::sin(theta), x1 * std::sin(theta) + y1 * std::cos(theta));
}

// The exact inverse of toGlobalPosition, so the steps run backwards: the rotation is undone first,
// then the shear. In the same box (50, 60) goes back to (100, 10). Change the two methods
// together, or points will no longer survive the round trip.
QPointF LabelContext::toLocalPosition(QPointF point) const {
  const auto rect = getRect();
  if (!rect) return point;
  const double theta = rotation() * std::numbers::pi / 180, s = shear();
  const QPointF c = rect->center(), d = point - c;
  const double x1 = d.x() * std::cos(theta) + d.y() * std::sin(theta);
  const double y1 = -d.x() * std::sin(theta) + d.y() * std::cos(theta);
  return c + QPointF(x1 - s * y1, y1);
}

// Moving the element shifts its box centre by the same amount, so the shown corner follows one to
// one and a single correction is enough. For a 100 by 20 box at (0, 0) turned by 90 degrees the
// corner shows at (60, -40); an anchor at (0, 0) moves the position to (-60, 40).
LabelContext LabelContext::withTextAnchor(QPointF anchor) const {
  const auto rect = getRect();
  if (!rect) return *this;
  const QPointF shown = toGlobalPosition(rect->topLeft());
  const QPointF moved = rect->topLeft() + (anchor - shown);
  LabelContext result = *this;
  // The element can be dereferenced because getRect gives a box only when there is one.
  std::visit([&](auto& c) { c.element = c.element->withPosition(moved); }, result.v_);
  return result;
}

std::optional<TextStyleSheetItem> LabelContext::getNamedStyleSheet() const {
  if (auto element = labelElement(); element && element->styleSheet()) return element->styleSheet();
  return tool().styleSheet();
}

std::optional<TextStyleSheet> LabelContext::getStyleSheet() const {
  if (auto named = getNamedStyleSheet()) return named->item();
  return std::nullopt;
}

LabelContext LabelContext::withSelection(TextSelection selection) const {
  LabelContext result = *this;
  std::visit([&](auto& c) { c.selection = selection; }, result.v_);
  return result;
}

// Swaps the tool alone. The kind of context stays even if the new tool has another mode; toMode is
// what converts.
LabelContext LabelContext::withTool(LabelTool tool) const {
  LabelContext result = *this;
  std::visit([&](auto& c) { c.tool = tool; }, result.v_);
  return result;
}

// No element clears the held one, whereas an element of the other kind leaves the held one in
// place.
LabelContext LabelContext::withElement(std::optional<LabelElement> element) const {
  LabelContext result = *this;
  if (auto* text = std::get_if<TextContext>(&result.v_)) {
    if (!element)
      text->element.reset();
    else if (const auto* e = std::get_if<TextElement>(&element->variant()))
      text->element = *e;
  } else {
    auto& markdown = std::get<MarkdownContext>(result.v_);
    if (!element)
      markdown.element.reset();
    else if (const auto* e = std::get_if<MarkdownElement>(&element->variant()))
      markdown.element = *e;
  }
  return result;
}

// The result shares the painter and keeps the selection, but forced formatting is not carried
// over, so a new text context starts with none.
LabelContext LabelContext::toMode(LabelMode mode) const {
  if (mode == tool().mode()) return *this;
  const LabelTool tool = this->tool().withMode(mode);
  if (mode == LabelMode::text) {
    TextContext next{.tool = tool, .textPainter = textPainter(), .selection = selection()};
    // The context can already be of the wanted kind when its tool was swapped for one of another
    // mode; its element is then taken unchanged.
    if (const auto* text = asText()) {
      next.element = text->element;
    } else if (const auto& source = std::get<MarkdownContext>(v_).element) {
      // Where the label stands and what it belongs to stay with it.
      next.element = TextElement({
          .rotation = source->rotation(),
          .shear = source->shear(),
          .collection = source->collection(),
          .id = source->id(),
          .position = source->position(),
          .scale = source->scale(),
          .styleSheet = source->styleSheet(),
          .area = TextArea({.areaProperty = source->areaProperty(),
                            .paragraph = TextParagraph({.property = UndefinedParagraphProperty(),
                                                        .textSpans = {TextSpan({.text = source->text()})}})}),
          .constraint = source->constraint(),
          .foreground = source->foreground(),
          .extra = source->extra(),
      });
    }
    return LabelContext(std::move(next));
  }
  MarkdownContext next{.tool = tool, .textPainter = textPainter(), .selection = selection()};
  if (const auto* markdown = asMarkdown()) {
    next.element = markdown->element;
  } else if (const auto& source = std::get<TextContext>(v_).element) {
    // Only the plain text of the paragraph is taken, so span and paragraph formatting do not come
    // back when the label returns to text mode.
    next.element = MarkdownElement({
        .rotation = source->rotation(),
        .shear = source->shear(),
        .collection = source->collection(),
        .id = source->id(),
        .position = source->position(),
        .scale = source->scale(),
        .styleSheet = source->styleSheet(),
        .areaProperty = source->area().areaProperty(),
        .text = source->area().paragraph().text(),
        .constraint = source->constraint(),
        .foreground = source->foreground(),
        .extra = source->extra(),
    });
  }
  return LabelContext(std::move(next));
}

// The search starts one before the offset, so a line feed at the offset itself does not count. In
// "ab\ncd" offset 3 gives 2 and offset 2 gives -1.
int LabelContext::previousLineIndex(int offset) const {
  const auto text = this->text();
  if (!text || offset < 1) return 0;
  return int(text->lastIndexOf(u'\n', std::min<qsizetype>(offset, text->size()) - 1));
}

int LabelContext::nextLineIndex(int offset) const {
  const auto text = this->text();
  if (!text) return 0;
  if (offset >= text->size()) return int(text->size());
  // Qt counts a negative start from the end of the string, hence the lower bound of 0. In "ab\ncd"
  // offset 2 gives 2, and offset 3 finds nothing and gives the length, 5.
  const qsizetype found = text->indexOf(u'\n', std::max(offset, 0));
  return found < 0 ? int(text->size()) : int(found);
}

// Formatting ---------------------------------------------------------------------------

namespace {

std::optional<TextStyleSheet> contextSheet(const TextContext& context) { return LabelContext(context).getStyleSheet(); }

}  // namespace

std::optional<TextParagraph> TextContextHelper::paragraph(const TextContext& context) {
  if (!context.element) return std::nullopt;
  return context.element->area().paragraph();
}

ParagraphProperty TextContextHelper::getProperty(const TextContext& context) {
  if (context.forcedProperty) return *context.forcedProperty;
  if (auto p = paragraph(context)) return p->property();
  return UndefinedParagraphProperty();
}

// A property that cannot be resolved becomes a default one, so callers always get a value.
DefinedParagraphProperty TextContextHelper::getDefinedProperty(const TextContext& context) {
  if (auto resolved = resolveParagraphProperty(contextSheet(context), getProperty(context))) return *resolved;
  return DefinedParagraphProperty();
}

// An undefined span counts as having no formatting of its own and takes the paragraph's, which a
// forced paragraph property can override.
SpanProperty TextContextHelper::getSpanProperty(const TextContext& context) {
  if (auto p = paragraph(context)) {
    if (auto span = p->getSpan(context.selection.start()); span && !span->property().is<UndefinedSpanProperty>())
      return span->property();
  }
  return getDefinedProperty(context).span();
}

DefinedSpanProperty TextContextHelper::getDefinedSpanProperty(const TextContext& context) {
  if (auto resolved = resolveSpanProperty(contextSheet(context), getSpanProperty(context))) return *resolved;
  return DefinedSpanProperty();
}

// A forced property that does not resolve is passed over in favour of the formatting at the
// selection.
DefinedSpanProperty TextContextHelper::getDefinedForcedSpanProperty(const TextContext& context) {
  if (context.forcedSpanProperty) {
    if (auto resolved = resolveSpanProperty(contextSheet(context), *context.forcedSpanProperty)) return *resolved;
  }
  return getDefinedSpanProperty(context);
}

// Compares resolved values, so a style name that amounts to the formatting already there starts no
// new span.
bool TextContextHelper::shouldNewSpan(const TextContext& context) {
  return !(getDefinedSpanProperty(context) == getDefinedForcedSpanProperty(context));
}

// Without an element this is true whatever forceParagraph says, so a caller that gets false may
// dereference the element. Otherwise the selection must cover the whole text: 0 to 5 of 5 units
// does, 1 to 5 does not, and a caret in empty text does.
bool TextContextHelper::isParagraph(const TextContext& context) {
  if (!context.element) return true;
  if (context.forceParagraph) return *context.forceParagraph;
  return context.selection.start() <= 0 && context.selection.end() >= context.element->area().length();
}

List<InlineSpan> TextContextHelper::getSpans(const TextContext& context) {
  const auto p = paragraph(context);
  if (!p || p->textSpans().empty()) return {};
  if (isParagraph(context)) return p->getSpans();
  return p->getSpans(context.selection.start(), context.selection.end() - context.selection.start(), false);
}

// No spans means no math; without this check the loop would accept an empty list.
bool TextContextHelper::isMathSelection(const TextContext& context) {
  const auto spans = getSpans(context);
  if (spans.empty()) return false;
  for (const auto& span : spans)
    if (!span.is<MathTextSpan>()) return false;
  return true;
}

// Anything but a named style counts as modified, an undefined property included.
bool TextContextHelper::paragraphModified(const TextContext& context) {
  return !getProperty(context).is<NamedParagraphProperty>();
}

bool TextContextHelper::modified(const TextContext& context) {
  return isParagraph(context) ? paragraphModified(context) : true;
}

}  // namespace quillet
