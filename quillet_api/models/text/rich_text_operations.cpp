/*
 * Looks up, cuts and edits the styled spans of a paragraph, with offsets counted in UTF-16 code
 * units across all its spans. Offsets are first settled by characterStart or characterRange, which
 * keep surrogate pairs whole, and getIndexedSpans then collects the spans of the range, cutting
 * them with subSpan. An edit takes the pieces before and after its range, joins neighbours of
 * equal style and passes the new list to withTextSpans. Text replacement and styling both end in
 * replace, while remove does its own joining.
 */
#include <quillet_api/models/text/rich_text.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quillet {

namespace {

// Offsets come from callers; adding them must not overflow.
qsizetype saturatingAdd(qsizetype a, qsizetype b) {
  qsizetype sum;
  // A sum can only overflow when both operands have the same sign, so the sign of b alone tells
  // which limit to return.
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? std::numeric_limits<qsizetype>::max() : std::numeric_limits<qsizetype>::min();
  return sum;
}

// Whether offset falls between the two halves of a surrogate pair of text.
bool insidePair(const QString& text, qsizetype offset) {
  return offset > 0 && offset < text.size() && text[offset - 1].isHighSurrogate() && text[offset].isLowSurrogate();
}

// The code unit at a paragraph offset, or a null character outside the text.
QChar unitAt(const List<InlineSpan>& spans, qsizetype offset) {
  if (offset < 0) return QChar();
  for (const auto& span : spans) {
    const qsizetype n = span.length();
    if (offset < n) return span.text()[offset];
    offset -= n;
  }
  return QChar();
}

// Looks across span borders, so a pair whose halves lie in two neighbouring spans is recognised
// too. The null character that unitAt gives outside the text is no surrogate, so both ends of the
// text yield false.
bool insidePair(const List<InlineSpan>& spans, qsizetype offset) {
  return offset > 0 && unitAt(spans, offset - 1).isHighSurrogate() && unitAt(spans, offset).isLowSurrogate();
}

bool sameStyledText(const InlineSpan& a, const InlineSpan& b) {
  return a.is<TextSpan>() && b.is<TextSpan>() && a.property() == b.property();
}

}  // namespace

// Widens a cut that would split a surrogate pair. In a text of "a", one pair and "b" (4 units),
// start 2 with length 1 falls inside the pair, so from becomes 1 and to stays 3: the whole pair is
// returned. A start equal to the text's size gives an empty span; only a larger one throws.
InlineSpan InlineSpan::subSpan(qsizetype start, std::optional<qsizetype> length) const {
  const QString& all = text();
  const qsizetype n = all.size();
  const qsizetype s = std::max<qsizetype>(start, 0);
  if (s > n) throw std::invalid_argument("The start of a span cut lies past the end of its text");
  // Limiting the length to n - s keeps s + k within the text, however large the requested length
  // is.
  const qsizetype k = std::clamp<qsizetype>(std::clamp<qsizetype>(length.value_or(n), 0, n), 0, n - s);
  const qsizetype from = insidePair(all, s) ? s - 1 : s;
  // An empty cut follows from when it moves back; otherwise a zero length inside a pair would
  // return the pair.
  qsizetype to = k == 0 ? from : s + k;
  if (insidePair(all, to)) ++to;
  return withText(all.mid(from, to - from));
}

QString TextParagraph::text() const {
  QString out;
  for (const auto& span : textSpans()) out += span.text();
  return out;
}

qsizetype TextParagraph::length() const {
  qsizetype n = 0;
  for (const auto& span : textSpans()) n += span.length();
  return n;
}

qsizetype TextParagraph::characterStart(qsizetype offset) const {
  return insidePair(textSpans(), offset) ? offset - 1 : offset;
}

TextParagraph::Range TextParagraph::characterRange(qsizetype start, qsizetype length) const {
  // A negative length gives the range backwards, as a selection dragged to
  // the left is; offsets outside the text are clamped into it.
  qsizetype low = start;
  // Start 5 with length -3 gives low 5 and high 2, which the swap turns into the range 2 to 5.
  qsizetype high = saturatingAdd(start, length);
  if (length < 0) std::swap(low, high);
  const qsizetype n = this->length();
  const qsizetype from = characterStart(std::clamp<qsizetype>(low, 0, n));
  qsizetype to = length == 0 ? from : std::max(from, std::clamp<qsizetype>(high, 0, n));
  if (to > from && insidePair(textSpans(), to)) ++to;
  return {from, to};
}

// The index is where the whole span begins, but the model holds only its text from offset onwards.
// An offset on a border belongs to the later span, and one at or past the end of the text finds
// nothing.
std::optional<IndexedModel<InlineSpan>> TextParagraph::getIndexedSpan(qsizetype offset) const {
  offset = characterStart(offset);
  qsizetype s = 0;
  for (const auto& span : textSpans()) {
    const qsizetype n = span.length();
    if (s + n > offset) return IndexedModel<InlineSpan>{s, span.subSpan(offset - s)};
    s += n;
  }
  return std::nullopt;
}

std::optional<InlineSpan> TextParagraph::getSpan(qsizetype offset) const {
  if (auto found = getIndexedSpan(offset)) return found->model;
  return std::nullopt;
}

IndexedModel<List<InlineSpan>> TextParagraph::getIndexedSpans(qsizetype start, std::optional<qsizetype> length,
                                                              bool cut) const {
  qsizetype end;
  if (length) {
    const Range range = characterRange(start, *length);
    start = range.start;
    end = range.end;
  } else {
    start = characterStart(start);
    // Adding the full length reaches the end of the text from any start within it; the loop stops
    // when the spans run out.
    end = saturatingAdd(start, this->length());
  }
  std::vector<InlineSpan> taken;
  qsizetype index = 0;
  qsizetype s = 0;
  for (const auto& span : textSpans()) {
    const qsizetype n = span.length();
    if (s + n <= start) {
      s += n;
      continue;
    }
    if (s >= end) break;
    if (taken.empty()) index = s;
    // For spans "abc" and "def" and the range 2 to 5, the calls are subSpan(2, 3), giving "c", and
    // subSpan(-1, 2), giving "de". This relies on subSpan clamping a negative start to 0 and an
    // overlong length to the span's end. The index stays 0, the start of "abc".
    taken.push_back(cut ? span.subSpan(start - s, end - std::max(s, start)) : span);
    s += n;
  }
  return {index, List<InlineSpan>(std::move(taken))};
}

List<InlineSpan> TextParagraph::getSpans(qsizetype start, std::optional<qsizetype> length, bool cut) const {
  return getIndexedSpans(start, length, cut).model;
}

// Without a length the range is empty and the span is inserted. The following piece is joined
// first, then the preceding one, so text put in the middle of a TextSpan with the same property
// leaves a single span.
TextParagraph TextParagraph::replace(const InlineSpan& span, qsizetype start, std::optional<qsizetype> length) const {
  const Range range = characterRange(start, length.value_or(0));
  auto after = getSpans(range.end, std::nullopt, true).toVector();
  InlineSpan placed = span;
  if (!after.empty() && sameStyledText(after.front(), placed)) {
    placed = TextSpan({.text = placed.text() + after.front().text(), .property = placed.property()});
    after.erase(after.begin());
  }
  auto before = getSpans(0, range.start, true).toVector();
  // Also at the end of the text: typing on there extends the last span
  // rather than adding a span per character.
  if (!before.empty() && sameStyledText(before.back(), placed)) {
    placed = before.back().withText(before.back().text() + placed.text());
    before.pop_back();
  }
  before.push_back(std::move(placed));
  before.insert(before.end(), after.begin(), after.end());
  return withTextSpans(List<InlineSpan>(std::move(before)));
}

TextParagraph TextParagraph::replaceText(const QString& text, qsizetype start, std::optional<qsizetype> length,
                                         bool fromSpanStart) const {
  start = characterStart(std::clamp<qsizetype>(start, 0, this->length()));
  const auto found = getIndexedSpan(start);
  if (!length) {
    if (!fromSpanStart)
      length = 0;
    else if (found)
      length = found->model.length();
  }
  // The new text takes the kind and style of the span at start. At the end of the text there is
  // none, so a TextSpan with the default property is used.
  const InlineSpan span = found ? found->model.withText(text) : InlineSpan(TextSpan({.text = text}));
  if (fromSpanStart && found) start = found->index;
  return replace(span, start, length);
}

TextParagraph TextParagraph::remove(qsizetype start, qsizetype length) const {
  const Range range = characterRange(start, length);
  auto before = getSpans(0, range.start, true).toVector();
  auto after = getSpans(range.end, std::nullopt, true).toVector();
  if (!before.empty() && !after.empty()) {
    const InlineSpan& last = before.back();
    const InlineSpan& first = after.front();
    // Joins spans of any kind, not just TextSpan as replace does, so a removal within one span
    // does not leave it in two halves.
    if (last.variant().index() == first.variant().index() && last.property() == first.property()) {
      // The joined span is built before the assignment because last refers to the very element
      // being overwritten.
      InlineSpan joined = last.withText(last.text() + first.text());
      before.back() = std::move(joined);
      after.erase(after.begin());
    }
  }
  before.insert(before.end(), after.begin(), after.end());
  return withTextSpans(List<InlineSpan>(std::move(before)));
}

TextParagraph TextParagraph::updateSpans(const std::function<InlineSpan(const InlineSpan&)>& update, qsizetype start,
                                         qsizetype length) const {
  const Range range = characterRange(start, length);
  const auto spans = getSpans(range.start, range.end - range.start, true);
  if (spans.empty()) return *this;
  QString joined;
  for (const auto& span : spans) joined += span.text();
  // The update runs once, on the first span carrying the text of the whole range, so the result
  // has one style even where the range covered several. Its text may differ in length, since the
  // range replaced is the one measured beforehand.
  return replace(update(spans.front().withText(joined)), range.start, range.end - range.start);
}

TextParagraph TextParagraph::applyStyle(const SpanProperty& property, qsizetype start, qsizetype length) const {
  return updateSpans([&](const InlineSpan& span) { return span.withProperty(property); }, start, length);
}

}  // namespace quillet
