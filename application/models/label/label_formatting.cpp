/*
 * Works out what the label option bar shows and applies the changes made there.
 * LabelFormatting::of takes a snapshot of a context; the toggles and setters turn that snapshot or
 * an input into a SpanUpdater, which updateSpan applies to the paragraph or to the selected spans.
 * The other operations take a context and return a changed copy, or the same context when its kind
 * or input does not fit. Text changes are often written twice, to the element and to the forced
 * properties, because the forced ones win when formatting is read back. The last two operations
 * edit markdown source instead of properties.
 */
#include <application/models/label/label_formatting.h>

#include <application/helpers/number_input.h>

#include <algorithm>

namespace quillet {

namespace {

// Takes the first value that is set: the span's, the paragraph's span's, then the fallback. A
// value set to false still counts as set, so a span with italic off stays upright in an italic
// paragraph.
template <class T, class Get>
auto effective(const DefinedSpanProperty& span, const DefinedParagraphProperty& paragraph, Get get, T fallback) {
  if (auto value = get(span)) return T(*value);
  if (auto value = get(paragraph.span())) return T(*value);
  return fallback;
}

// The empty name at the end keeps the list from ever being empty and matches the single entry used
// when there is no sheet.
QStringList namesOf(const auto& map) {
  QStringList names;
  for (const auto& [name, value] : map) names << name;
  names << QString();
  return names;
}

// The context must have an element; callers check for it or rely on isParagraph being false.
TextContext withParagraph(TextContext context, const TextParagraph& paragraph) {
  context.element = context.element->withArea(context.element->area().withParagraph(paragraph));
  return context;
}

std::optional<TextStyleSheet> formattingSheet(const TextContext& context) { return LabelContext(context).getStyleSheet(); }

// The sheet goes to the element when there is one and leaves the tool's sheet alone, in line with
// getNamedStyleSheet, which asks the element first.
LabelContext withStyleSheet(const LabelContext& context, const TextStyleSheetItem& named) {
  if (auto element = context.labelElement()) {
    return std::visit(
        [&](const auto& e) { return context.withElement(LabelElement(e.withStyleSheet(named))); }, element->variant());
  }
  return context.withTool(context.tool().withStyleSheet(named));
}

// A caret at 0 is handled apart because Qt would read the start index -1 as the last character. In
// "ab\ncd" caret 4 finds the line feed at 2 and gives 3; with no line feed, -1 + 1 gives 0.
int lineStartOf(const QString& text, int caret) {
  return caret <= 0 ? 0 : int(text.lastIndexOf(u'\n', caret - 1)) + 1;
}

// Needs an element, like withParagraph. The selection must already fit the new text, as it is
// stored unchecked.
MarkdownContext withMarkdown(MarkdownContext context, const QString& text, TextSelection selection) {
  context.element = context.element->withText(text);
  context.selection = selection;
  return context;
}

}  // namespace

LabelFormatting LabelFormatting::of(const LabelContext& context) {
  LabelFormatting f;
  f.sheet = context.getNamedStyleSheet();
  if (const TextContext* text = context.asText()) {
    f.paragraphShown = TextContextHelper::getDefinedProperty(*text);
    // Uses the forced formatting, so the bar shows what the next typed text will get.
    f.spanShown = TextContextHelper::getDefinedForcedSpanProperty(*text);
    f.paragraphScope = TextContextHelper::isParagraph(*text);
    f.mathSelection = TextContextHelper::isMathSelection(*text);
    // Reads the formatting at the selection start without the forced one; the current style name
    // and the modified state outside paragraph scope come from it.
    const SpanProperty caret = TextContextHelper::getSpanProperty(*text);
    if (f.paragraphScope) {
      f.modified = TextContextHelper::paragraphModified(*text);
      f.alreadyClear = TextContextHelper::getProperty(*text).is<UndefinedParagraphProperty>();
    } else {
      f.modified = !caret.is<NamedSpanProperty>();
      // Asks the span itself, since getSpanProperty would replace an undefined property with the
      // paragraph's. The element exists here because the scope is not the whole paragraph.
      const auto span = text->element->area().paragraph().getSpan(text->selection.start());
      f.alreadyClear = span && span->property().is<UndefinedSpanProperty>();
    }
    if (f.sheet) {
      f.spanStyleNames = namesOf(f.sheet->item().spanProperties());
      f.paragraphStyleNames = namesOf(f.sheet->item().paragraphProperties());
    } else {
      f.spanStyleNames = f.paragraphStyleNames = QStringList{QString()};
    }
    // A name the sheet does not list is not reported as the current style.
    if (const auto* named = caret.as<NamedSpanProperty>(); named && f.spanStyleNames.contains(named->name()))
      f.currentSpanStyleName = named->name();
  }
  // From here on both kinds of label are handled. A markdown label has no resolved properties
  // filled in above.
  const DefinedSpanProperty& s = f.spanShown;
  const DefinedParagraphProperty& p = f.paragraphShown;
  f.size = effective(s, p, [](const DefinedSpanProperty& x) { return x.size(); }, 12.0);
  f.color = effective(s, p, [](const DefinedSpanProperty& x) { return x.color(); }, SRGBColor(0xFF000000));
  f.weight = DefinedSpanProperty::fontWeightIndex(
      effective(s, p, [](const DefinedSpanProperty& x) { return x.fontWeight(); }, std::int64_t(3)));
  f.italic = effective(s, p, [](const DefinedSpanProperty& x) { return x.italic(); }, false);
  f.underline = effective(s, p, [](const DefinedSpanProperty& x) { return x.underline(); }, false);
  f.scaleShown = context.labelElement() ? context.labelElement()->scale() : context.tool().scale();
  if (const MarkdownContext* markdown = context.asMarkdown(); markdown && markdown->element) {
    const QString& text = markdown->element->text();
    // The selection may reach past the text, so the caret is bounded before it is used as an
    // index.
    const int caret = std::clamp(markdown->selection.base, 0, int(text.size()));
    // Runs from the start of the caret's line to the end of the text, not just to the next line
    // feed: "ab\ncd\nef" with the caret at 4 gives "cd\nef".
    f.currentLine = text.mid(lineStartOf(text, caret));
  }
  return f;
}

namespace LabelFormattingOperations {

// The updater may run several times, once for each selected span and again for the forced
// formatting, so its result should depend only on the property it is given.
LabelContext updateSpan(const LabelContext& context, const SpanUpdater& updater) {
  const TextContext* text = context.asText();
  if (!text) return context;
  const DefinedSpanProperty shown = TextContextHelper::getDefinedForcedSpanProperty(*text);
  TextContext next = *text;
  // With no element to change, the choice is kept in the forced properties alone, where the
  // formatting helpers read it back.
  if (!text->element) {
    const DefinedSpanProperty span = updater(shown);
    next.forcedSpanProperty = span;
    next.forcedProperty = DefinedParagraphProperty({.span = span, .alignment = HorizontalAlignment::left});
    return LabelContext(std::move(next));
  }
  const TextParagraph& paragraph = text->element->area().paragraph();
  const auto sheet = formattingSheet(*text);
  if (TextContextHelper::isParagraph(*text)) {
    // A paragraph without a style of its own (or with a name the sheet
    // lacks) starts from the defaults, so the whole text takes the change
    // instead of only the text typed next.
    const DefinedParagraphProperty found =
        resolveParagraphProperty(sheet, paragraph.property()).value_or(DefinedParagraphProperty());
    next = withParagraph(next, paragraph.withProperty(DefinedParagraphProperty(
                                   {.span = updater(found.span()), .alignment = found.alignment()})));
  } else {
    // Each selected span is resolved and updated separately, so spans that differ in size or
    // colour keep those differences when only the weight changes.
    const int start = text->selection.start();
    next = withParagraph(next, paragraph.updateSpans(
                                   [&](const InlineSpan& span) {
                                     return span.withProperty(updater(
                                         resolveSpanProperty(sheet, span.property()).value_or(DefinedSpanProperty())));
                                   },
                                   start, text->selection.end() - start));
  }
  // Text typed next takes the change too, based on the formatting shown rather than on that of any
  // one span.
  next.forcedSpanProperty = updater(shown);
  return LabelContext(std::move(next));
}

// The target weight is fixed before the updater runs. Were it chosen per span, a mixed selection
// would swap its weights instead of becoming uniform. Index 3 becomes 6, and every other index, 5
// for example, becomes 3.
SpanUpdater toggleBold(const LabelFormatting& shown) {
  const int weight = shown.weight == 3 ? 6 : 3;
  return [weight](const DefinedSpanProperty& p) { return p.withFontWeight(weight); };
}

SpanUpdater toggleItalic(const LabelFormatting& shown) {
  const bool italic = !shown.italic;
  return [italic](const DefinedSpanProperty& p) { return p.withItalic(italic); };
}

SpanUpdater toggleUnderline(const LabelFormatting& shown) {
  const bool underline = !shown.underline;
  return [underline](const DefinedSpanProperty& p) { return p.withUnderline(underline); };
}

SpanUpdater setWeight(int index) {
  return [index](const DefinedSpanProperty& p) { return p.withFontWeight(index); };
}

// Input that is not a number falls back to the size set in the shown span formatting, which may be
// unset; the default of 12 used for display is not written into the label.
SpanUpdater setSize(const LabelFormatting& shown, const QString& input) {
  const std::optional<double> size = parseDoubleInput(input);
  const std::optional<double> value = size ? size : shown.spanShown.size();
  return [value](const DefinedSpanProperty& p) { return p.withSize(value); };
}

// Only the colour channels come from the choice; the alpha is the tool foreground's. An opaque red
// chosen while the tool has alpha 128 is applied as red with alpha 128.
SpanUpdater setColor(SRGBColor color, SRGBColor toolForeground) {
  const SRGBColor value = color.withValues(std::nullopt, std::nullopt, std::nullopt, int(toolForeground.a()));
  return [value](const DefinedSpanProperty& p) { return p.withColor(value); };
}

// The current name is kept while the contents are replaced, and without a sheet the name is empty.
// The result is stored in the element or the tool.
LabelContext updateStyleSheet(const LabelContext& context, const TextStyleSheet& sheet) {
  const auto current = context.getNamedStyleSheet();
  return withStyleSheet(context, TextStyleSheetItem(current ? current->name() : QString(), sheet));
}

LabelContext setStyleSheetAsset(const LabelContext& context, const PackItem<TextStyleSheet>& item) {
  return withStyleSheet(context, item.toNamed());
}

// The new family is taken out of the fallback list so that it is not listed twice: fallbacks A and
// B with family B leave A. The previous family is not added as a fallback.
LabelContext setFontFamily(const LabelContext& context, const QString& family) {
  const auto current = context.getStyleSheet();
  List<QString> fallback;
  if (current) {
    std::vector<QString> kept;
    for (const QString& name : current->fontFamilyFallback())
      if (name != family) kept.push_back(name);
    fallback = List<QString>(std::move(kept));
  }
  return updateStyleSheet(context, current.value_or(TextStyleSheet()).withFontFamily(family).withFontFamilyFallback(fallback));
}

// Replaces the whole list and keeps the rest of the sheet; without a sheet it starts from a
// default one.
LabelContext setFontFallback(const LabelContext& context, const QStringList& fallback) {
  std::vector<QString> names(fallback.begin(), fallback.end());
  return updateStyleSheet(context,
                          context.getStyleSheet().value_or(TextStyleSheet()).withFontFamilyFallback(List<QString>(std::move(names))));
}

// The property is replaced as a whole, so the resolved span is copied in to keep the paragraph's
// formatting. A named paragraph style becomes explicit values this way.
LabelContext setParagraphAlignment(const LabelContext& context, HorizontalAlignment alignment) {
  const TextContext* text = context.asText();
  if (!text) return context;
  const DefinedParagraphProperty property(
      {.span = TextContextHelper::getDefinedProperty(*text).span(), .alignment = alignment});
  TextContext next = *text;
  if (next.element) next = withParagraph(next, next.element->area().paragraph().withProperty(property));
  // Must be set along with the element, because getProperty prefers a forced property and an older
  // one would hide the new alignment.
  next.forcedProperty = property;
  return LabelContext(std::move(next));
}

// Stores the opposite of the scope in effect, not of the stored flag. With no flag and the whole
// text selected the scope is the paragraph, so the first call stores false.
LabelContext toggleForceParagraph(const LabelContext& context) {
  const TextContext* text = context.asText();
  if (!text) return context;
  TextContext next = *text;
  next.forceParagraph = !TextContextHelper::isParagraph(*text);
  return LabelContext(std::move(next));
}

LabelContext clearLabelStyle(const LabelContext& context) {
  const TextContext* text = context.asText();
  if (!text) return context;
  TextContext next = *text;
  if (TextContextHelper::isParagraph(*text)) {
    if (next.element)
      next = withParagraph(next, next.element->area().paragraph().withProperty(UndefinedParagraphProperty()));
    // A forced property left in place would still be returned by getProperty and hide the cleared
    // paragraph.
    next.forcedProperty.reset();
  } else {
    const int start = text->selection.start();
    // The element needs no check here, since isParagraph returns true without one.
    next = withParagraph(next, next.element->area().paragraph().applyStyle(UndefinedSpanProperty(), start,
                                                                           text->selection.end() - start));
    next.forcedSpanProperty.reset();
  }
  return LabelContext(std::move(next));
}

// Stores the name rather than its resolved values, so the look follows the sheet whenever it is
// resolved. It acts on the selection even when the scope is the whole paragraph.
LabelContext applyNamedSpanStyle(const LabelContext& context, const QString& name) {
  const TextContext* text = context.asText();
  if (!text) return context;
  TextContext next = *text;
  const NamedSpanProperty property({.name = name});
  if (next.element) {
    const int start = text->selection.start();
    next = withParagraph(next, next.element->area().paragraph().applyStyle(property, start,
                                                                           text->selection.end() - start));
  }
  next.forcedSpanProperty = property;
  return LabelContext(std::move(next));
}

// The name is not checked against the sheet; one that does not resolve is shown with default
// formatting.
LabelContext applyNamedParagraphStyle(const LabelContext& context, const QString& name) {
  const TextContext* text = context.asText();
  if (!text) return context;
  TextContext next = *text;
  const NamedParagraphProperty property({.name = name});
  if (next.element) next = withParagraph(next, next.element->area().paragraph().withProperty(property));
  next.forcedProperty = property;
  return LabelContext(std::move(next));
}

// Swaps the selected text between a math span and a plain one. The new span is built from the text
// alone, so the formatting of the replaced spans is not copied.
LabelContext toggleMath(const LabelContext& context) {
  const TextContext* text = context.asText();
  if (!text || !text->element) return context;
  const int start = text->selection.start(), end = text->selection.end();
  const TextParagraph& paragraph = text->element->area().paragraph();
  QString s = paragraph.text().mid(start, end - start);
  TextSelection selection = text->selection;
  const bool math = TextContextHelper::isMathSelection(*text);
  // A math span needs some content to stand for it, so an empty selection gets a space that is
  // then selected: a caret at 4 becomes the selection 4 to 5, ready to be typed over.
  if (s.isEmpty() && !math) {
    selection = {start, start + 1};
    s = QStringLiteral(" ");
  }
  const InlineSpan span = math ? InlineSpan(TextSpan({.text = s})) : InlineSpan(MathTextSpan({.text = s}));
  TextContext next = withParagraph(*text, paragraph.replace(span, start, end - start));
  next.selection = selection;
  return LabelContext(std::move(next));
}

// Input that is not a number leaves the context as it is. The scale goes to the element if there
// is one, else to the tool, matching where LabelFormatting::of reads it.
LabelContext setLabelScale(const LabelContext& context, const QString& input) {
  const auto scale = parseDoubleInput(input);
  if (!scale) return context;
  if (auto element = context.labelElement())
    return std::visit([&](const auto& e) { return context.withElement(LabelElement(e.withScale(*scale))); },
                      element->variant());
  return context.withTool(context.tool().withScale(*scale));
}

// Unlike the scale, this setting is changed on the tool even when an element is present.
LabelContext toggleZoomDependent(const LabelContext& context) {
  return context.withTool(context.tool().withZoomDependent(!context.tool().zoomDependent()));
}

LabelContext changeLabelMode(const LabelContext& context, LabelMode mode) { return context.toMode(mode); }

// The line is found from the selection's base, and any selection collapses to a caret. With marker
// "-" and the caret at 4, "ab\ncd" becomes "ab\n- cd" with the caret at 6; a second call removes
// the marker and returns the caret to 4.
LabelContext toggleLineMarker(const LabelContext& context, const QString& marker) {
  const MarkdownContext* markdown = context.asMarkdown();
  if (!markdown || !markdown->element) return context;
  QString text = markdown->element->text();
  const int length = int(text.size());
  const int start = std::clamp(markdown->selection.start(), 0, length);
  const int lineStart = lineStartOf(text, std::clamp(markdown->selection.base, 0, length));
  const QString prefix = marker + u' ';
  const int n = int(prefix.size());
  int caret;
  if (QStringView(text).mid(lineStart).startsWith(prefix)) {
    text.remove(lineStart, n);
    // A caret inside the marker it loses stays on its line.
    caret = std::max(start - n, lineStart);
  } else {
    text.insert(lineStart, prefix);
    caret = start + n;
  }
  return LabelContext(withMarkdown(*markdown, text, TextSelection::collapsed(std::clamp(caret, 0, int(text.size())))));
}

// Each call adds a pair of markers without looking for existing ones.
LabelContext toggleInlineMarker(const LabelContext& context, const QString& marker) {
  const MarkdownContext* markdown = context.asMarkdown();
  if (!markdown || !markdown->element) return context;
  const QString& old = markdown->element->text();
  const int length = int(old.size());
  const int start = std::clamp(markdown->selection.start(), 0, length);
  const int end = std::clamp(markdown->selection.end(), 0, length);
  const QString text = old.left(start) + marker + old.mid(start, end - start) + marker + old.mid(end);
  const int n = int(marker.size());
  TextSelection selection = markdown->selection;
  if (start == end) {
    // The caret goes between the two markers: "abc" with the caret at 1 and marker "**" becomes
    // "a****bc" with the caret at 3.
    selection = TextSelection::collapsed(start + n);
  } else {
    // The selection grows to include both markers: in "abc" the range 1 to 2 becomes 1 to 6 of
    // "a**b**c". A selection made backwards now runs forwards.
    selection.base = start;
    selection.extent = end + 2 * n;
  }
  return LabelContext(withMarkdown(*markdown, text, selection));
}

}  // namespace LabelFormattingOperations

}  // namespace quillet
