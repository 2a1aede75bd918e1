// Rich text: its JSON form and the offset-based editing of a paragraph.

#include <quillet_api/models/text/rich_text.h>
#include <record_kit/core/errors.h>

#include <gtest/gtest.h>

#include <limits>

#include <functional>
#include <ostream>

namespace quillet {

// Checks rich text in two halves: reading and writing its JSON form, then editing a paragraph by
// offsets. Offsets count UTF-16 units across the spans of a paragraph, and an edit returns a new
// paragraph, so results are compared with expected paragraphs built from the short span helpers.
// Most editing checks are tables of named cases whose name is printed on a mismatch. The printers
// stand in the same namespace as the printed types because the test library finds them by
// argument-dependent lookup.
void PrintTo(const TextParagraph& paragraph, std::ostream* os) { *os << paragraph.toString().toStdString(); }
void PrintTo(const InlineSpan& span, std::ostream* os) { *os << span.toString().toStdString(); }

namespace {

// P and Q differ just in size, so spans that carry them must stay apart, while neighbouring text
// spans with equal properties may be joined. R and U add the named and the undefined variant.
const SpanProperty P = DefinedSpanProperty({.size = 1.0});
const SpanProperty Q = DefinedSpanProperty({.size = 2.0});
const SpanProperty R = NamedSpanProperty({.name = "r"});
const SpanProperty U = UndefinedSpanProperty();

InlineSpan T(const char* text, const SpanProperty& property) {
  return TextSpan({.text = QString::fromUtf8(text), .property = property});
}
InlineSpan M(const char* text, const SpanProperty& property) {
  return MathTextSpan({.text = QString::fromUtf8(text), .property = property});
}
TextParagraph para(std::initializer_list<InlineSpan> spans) { return TextParagraph({.textSpans = spans}); }

bool hasLoneSurrogate(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A high half followed by a low half is a whole character, so the low half is skipped. Any
    // other surrogate is alone, including a high half at the very end of the text.
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
      ++i;
    else if (text[i].isSurrogate())
      return true;
  }
  return false;
}

TEST(RichTextJsonTest, ReadsDefaultsAndWritesEveryKey) {
  // The paragraph is the one key given here; the area property and both keys inside the paragraph
  // fall back to defaults, which are then written out in full.
  const auto area = TextArea::fromJsonText(R"({"paragraph":{}})");
  EXPECT_EQ(area.areaProperty().alignment(), VerticalAlignment::top);
  EXPECT_TRUE(area.paragraph().property().is<UndefinedParagraphProperty>());
  EXPECT_TRUE(area.paragraph().textSpans().empty());
  EXPECT_EQ(area.toJsonText(),
            R"({"areaProperty":{"alignment":"top"},"paragraph":{"property":{"type":"undefined"},"textSpans":[]}})");

  const auto math = InlineSpan::fromJsonText(R"({"type":"math"})");
  EXPECT_EQ(math, M("", U));
  EXPECT_EQ(math.toJsonText(), R"({"text":"","property":{"type":"undefined"},"type":"math"})");
}

TEST(RichTextJsonTest, RoundTripsEveryVariantByteForByte) {
  // The comparison is on text, so keys must stand here in the order the writer uses, nulls must be
  // spelled out, and whole doubles need their ".0".
  const std::string text =
      R"({"areaProperty":{"alignment":"bottom"},"paragraph":{"property":{"span":{"size":12.0,"color":null,)"
      R"("fontWeight":6,"lineThrough":null,"underline":true,"overline":null,"italic":null,"letterSpacing":null,)"
      R"("decorationColor":null,"decorationStyle":"wavy","decorationThickness":null,"backgroundColor":4294901760,)"
      R"("type":"defined"},"alignment":"justify","type":"defined"},"textSpans":[)"
      R"({"text":"a\nb😀","property":{"name":"h1","type":"named"},"type":"text"},)"
      R"({"text":"x^2","property":{"type":"undefined"},"type":"math"}]}})";
  EXPECT_EQ(TextArea::fromJsonText(text).toJsonText(), text);
}

TEST(RichTextJsonTest, ReadErrors) {
  // The paragraph key is required, unlike the keys inside it: leaving it out is reported as a type
  // error.
  EXPECT_THROW(TextArea::fromJsonText(R"({})"), JsonTypeError);
  EXPECT_THROW(TextArea::fromJsonText(R"({"paragraph":[]})"), JsonTypeError);
  EXPECT_THROW(TextArea::fromJsonText(R"({"paragraph":{"textSpans":{}}})"), JsonTypeError);
  EXPECT_THROW(TextArea::fromJsonText(R"({"paragraph":{"textSpans":[{"text":1,"type":"text"}]}})"), JsonTypeError);
  // EXPECT_THROW cannot look into the exception, so it is caught by hand, and ADD_FAILURE reports
  // the case where nothing was thrown. A span without a type is reported as type "null".
  try {
    TextArea::fromJsonText(R"({"paragraph":{"textSpans":[{"text":"a"}]}})");
    ADD_FAILURE();
  } catch (const JsonUnionError& e) {
    EXPECT_EQ(e.className(), "InlineSpan");
    EXPECT_EQ(e.message(), R"(Invalid union type "null"!)");
  }
}

TEST(RichTextJsonTest, EqualityFollowsVariantAndOrder) {
  EXPECT_NE(T("ab", P), M("ab", P));
  EXPECT_NE(para({T("a", P), T("b", Q)}), para({T("b", Q), T("a", P)}));
  // Equal spans in another list are equal.
  EXPECT_EQ(para({T("a", P), T("b", Q)}), para({T("a", P), T("b", Q)}));
  EXPECT_EQ(T("a", P).toString(),
            "InlineSpan.text(text: a, property: SpanProperty.defined(size: 1.0, color: null, "
            "fontWeight: null, lineThrough: null, underline: null, overline: null, italic: null, "
            "letterSpacing: null, decorationColor: null, decorationStyle: null, "
            "decorationThickness: null, backgroundColor: null))");
}

TEST(RichTextEditingTest, MeasuringAndFindingSpans) {
  // "ab" covers offsets 0 and 1, "cd" covers 2 and 3.
  const auto p = para({T("ab", P), T("cd", Q)});
  EXPECT_EQ(p.text(), "abcd");
  EXPECT_EQ(p.length(), 4);
  EXPECT_EQ(TextArea({.paragraph = p}).length(), 4);

  auto at2 = p.getIndexedSpan(2);
  ASSERT_TRUE(at2);
  EXPECT_EQ(at2->index, 2);
  EXPECT_EQ(at2->model, T("cd", Q));  // a boundary belongs to the later span
  auto at1 = p.getIndexedSpan(1);
  ASSERT_TRUE(at1);
  // The index is the offset at which the whole span starts, not the offset asked for: offset 1
  // gives index 0, although the returned model is already cut down to "b".
  EXPECT_EQ(at1->index, 0);
  EXPECT_EQ(at1->model, T("b", P));
  // An offset equal to the length lies in no span, so nothing is returned.
  EXPECT_FALSE(p.getSpan(4));
  EXPECT_FALSE(para({}).getSpan(0));

  // The range covers offsets 1 and 2. With true the outer spans are cut to "b" and "c"; with
  // false, as below, both touched spans come back whole. The index stays the start of the uncut
  // first span.
  auto cut = p.getIndexedSpans(1, 2, true);
  EXPECT_EQ(cut.index, 0);
  EXPECT_EQ(TextParagraph({.textSpans = cut.model}), para({T("b", P), T("c", Q)}));
  EXPECT_EQ(TextParagraph({.textSpans = p.getSpans(1, 2, false)}), p);
  // An empty range inside a span, when cut, still yields an empty span that carries the style. On
  // a boundary without cutting it yields no span.
  EXPECT_EQ(TextParagraph({.textSpans = p.getSpans(1, 0, true)}), para({T("", P)}));
  EXPECT_TRUE(p.getSpans(2, 0, false).empty());

  const auto empty = para({});
  EXPECT_EQ(empty.text(), "");
  EXPECT_EQ(empty.length(), 0);
  EXPECT_EQ(empty.getIndexedSpans(0, std::nullopt, false).index, 0);
  EXPECT_TRUE(empty.getSpans().empty());
}

TEST(RichTextEditingTest, SubSpanClampsAndRefusesAStartPastTheEnd) {
  EXPECT_EQ(T("abc", P).subSpan(1), T("bc", P));
  // The start is clamped first and the length counted from there, so -2 with length 2 gives "ab".
  // Paragraph ranges differ: they fix the end from the unclamped start, as the clamping test below
  // shows.
  EXPECT_EQ(T("abc", P).subSpan(-2, 2), T("ab", P));
  EXPECT_EQ(M("abc", P).subSpan(1, 10), M("bc", P));
  // A start equal to the length is still valid and gives an empty span with the same property; one
  // further throws.
  EXPECT_EQ(T("abc", P).subSpan(3), T("", P));
  EXPECT_THROW(T("abc", P).subSpan(4), std::invalid_argument);
}

// One edit applied to one input. The edit is kept as a function so that it runs inside the
// checking loop.
struct EditCase {
  const char* name;
  TextParagraph input;
  std::function<TextParagraph(const TextParagraph&)> edit;
  TextParagraph expected;
};

TEST(RichTextEditingTest, EditsJoinSplitAndRestyleSpans) {
  const auto whole = para({T("ab", P), M("x", P), T("cd", Q)});
  const EditCase cases[] = {
      {"text put at the end joins an equal last span", para({T("abc", P)}),
       [](auto& p) { return p.replace(T("x", P), 3); }, para({T("abcx", P)})},
      {"text put at the end keeps a span of another style", para({T("abc", P)}),
       [](auto& p) { return p.replace(T("x", Q), 3); }, para({T("abc", P), T("x", Q)})},
      {"inserting into the last span keeps it whole", para({T("abc", P)}),
       [](auto& p) { return p.replaceText("x", 1, std::nullopt, false); }, para({T("axbc", P)})},
      {"inserting before a following span joins backward", para({T("abc", P), T("d", Q)}),
       [](auto& p) { return p.replaceText("x", 1, std::nullopt, false); }, para({T("axbc", P), T("d", Q)})},
      {"typing at the start", para({T("abc", P)}), [](auto& p) { return p.replaceText("x", 0, std::nullopt, false); },
       para({T("xabc", P)})},
      {"typing at the end takes the undefined style", para({T("abc", P)}),
       [](auto& p) { return p.replaceText("x", 3, std::nullopt, false); }, para({T("abc", P), T("x", U)})},
      {"typing into an empty paragraph", para({}), [](auto& p) { return p.replaceText("x", 0, std::nullopt, false); },
       para({T("x", U)})},
      {"typing at the start of a formula makes a formula", para({T("ab", P), M("y", P)}),
       [](auto& p) { return p.replaceText("x", 2, std::nullopt, false); }, para({T("ab", P), M("x", P), M("y", P)})},
      {"fromSpanStart replaces the whole span", para({T("ab", P), T("cd", Q)}),
       [](auto& p) { return p.replaceText("xy", 2, std::nullopt, true); }, para({T("ab", P), T("xy", Q)})},
      {"fromSpanStart inside a span", para({T("abcd", P)}),
       [](auto& p) { return p.replaceText("x", 2, std::nullopt, true); }, para({T("xcd", P)})},
      {"remove inside a span", para({T("abcd", P)}), [](auto& p) { return p.remove(1, 2); }, para({T("ad", P)})},
      {"remove inside a formula", para({M("abcd", P)}), [](auto& p) { return p.remove(1, 2); }, para({M("ad", P)})},
      {"remove of nothing joins equal neighbours", para({T("ab", P), T("cd", P)}),
       [](auto& p) { return p.remove(2, 0); }, para({T("abcd", P)})},
      {"remove a whole first span", para({T("ab", P), T("cd", Q)}), [](auto& p) { return p.remove(0, 2); },
       para({T("cd", Q)})},
      {"remove past the end", para({T("ab", P), T("cd", Q)}), [](auto& p) { return p.remove(4, 3); },
       para({T("ab", P), T("cd", Q)})},
      {"remove everything of an empty paragraph", para({}), [](auto& p) { return p.remove(0, 3); }, para({})},
      {"applyStyle inside a span", para({T("abcd", P)}), [](auto& p) { return p.applyStyle(Q, 1, 2); },
       para({T("a", P), T("bc", Q), T("d", P)})},
      {"applyStyle over a formula makes plain text", whole, [](auto& p) { return p.applyStyle(R, 0, 5); },
       para({T("abxcd", R)})},
      {"applyStyle of nothing at a boundary", para({T("ab", P), T("cd", Q)}),
       [](auto& p) { return p.applyStyle(R, 2, 0); }, para({T("ab", P), T("cd", Q)})},
      {"applyStyle of nothing inside a span", para({T("abcd", P)}), [](auto& p) { return p.applyStyle(Q, 2, 0); },
       para({T("ab", P), T("", Q), T("cd", P)})},
      {"applyStyle on an empty paragraph", para({}), [](auto& p) { return p.applyStyle(Q, 0, 2); }, para({})},
      {"replace past the end appends", para({T("ab", P)}), [](auto& p) { return p.replace(T("x", Q), 9, 1); },
       para({T("ab", P), T("x", Q)})},
      {"replace reaching past the end", para({T("ab", P), T("cd", Q)}),
       [](auto& p) { return p.replace(T("x", R), 1, 10); }, para({T("a", P), T("x", R)})},
      {"a math span is never joined", para({M("ab", P)}), [](auto& p) { return p.replace(M("x", P), 1); },
       para({M("a", P), M("x", P), M("b", P)})},
  };
  for (const auto& c : cases) EXPECT_EQ(c.edit(c.input), c.expected) << c.name;
}

// Edits must carry the paragraph property over to the result and leave the paragraph they are
// called on as it was.
TEST(RichTextEditingTest, EditsKeepTheParagraphStyleAndTheInput) {
  const ParagraphProperty style = DefinedParagraphProperty({.alignment = HorizontalAlignment::center});
  const auto p = TextParagraph({.property = style, .textSpans = {T("abcd", P)}});
  EXPECT_EQ(p.remove(0, 1).property(), style);
  EXPECT_EQ(p.applyStyle(Q, 0, 1).property(), style);
  EXPECT_EQ(p, TextParagraph({.property = style, .textSpans = {T("abcd", P)}}));
}

// A range given with a negative length stands for the range from
// start + length to start.
TEST(RichTextEditingTest, NegativeLengthsCountBackwards) {
  const auto p = para({T("abcde", P)});
  // Start 3 with length -2 covers offsets 1 and 2, that is "bc", the same range as start 1 with
  // length 2.
  EXPECT_EQ(p.remove(3, -2), para({T("ade", P)}));
  EXPECT_EQ(p.remove(3, -2), p.remove(1, 2));
  EXPECT_EQ(p.replace(T("x", Q), 3, -2), para({T("a", P), T("x", Q), T("de", P)}));
  EXPECT_EQ(p.applyStyle(Q, 3, -2), para({T("a", P), T("bc", Q), T("de", P)}));
  EXPECT_EQ(TextParagraph({.textSpans = p.getSpans(3, -2, true)}), para({T("bc", P)}));
  // Reaching before the start cuts at 0.
  EXPECT_EQ(p.remove(1, -5), para({T("bcde", P)}));
}

// Starts before or after the text are clamped into it, as lengths are.
TEST(RichTextEditingTest, StartsOutsideTheTextAreClamped) {
  const auto p = para({T("abcd", P)});
  // The extreme values check that adding start and length cannot overflow. kMax plus kMax does not
  // fit in qsizetype, yet must give an empty range at the end, while kMax plus kMin is -1, so the
  // range runs from 0 to the end and everything goes.
  constexpr qsizetype kMax = std::numeric_limits<qsizetype>::max();
  constexpr qsizetype kMin = std::numeric_limits<qsizetype>::min();
  // The end is worked out from the start as given, and then both are clamped. Start -10 with
  // length 2 ends at -8 and removes nothing; start -1 with length 2 ends at 1 and removes "a".
  // Clamping the start first would remove two characters in both cases.
  const struct {
    const char* name;
    TextParagraph result;
    TextParagraph expected;
  } cases[] = {
      {"remove before the start", p.remove(-10, 2), p},
      {"remove across the start", p.remove(-1, 2), para({T("bcd", P)})},
      {"remove from the lowest start", p.remove(kMin, kMax), p},
      {"remove from the highest start", p.remove(kMax, kMax), p},
      {"remove backwards from the highest start", p.remove(kMax, kMin), para({})},
      {"insert before the start", p.replaceText("x", -1, std::nullopt, false), para({T("xabcd", P)})},
      {"insert at the lowest start", p.replaceText("x", kMin, std::nullopt, false), para({T("xabcd", P)})},
      {"insert past the end", p.replaceText("x", kMax, std::nullopt, false), para({T("abcd", P), T("x", U)})},
      {"replace before the start", p.replace(T("x", Q), -5, 2), para({T("x", Q), T("abcd", P)})},
      {"style past the end", p.applyStyle(Q, 10, 5), p},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
  EXPECT_EQ(TextParagraph({.textSpans = p.getSpans(-3, 5, true)}), para({T("ab", P)}));
}

// Offsets never cut a character outside the Basic Multilingual Plane into
// lone surrogates: the start of a range moves back to the character's start
// and the end forward to its end.
TEST(RichTextEditingTest, OffsetsNeverSplitASurrogatePair) {
  const auto p = para({T("a😀b", P)});  // a, high, low, b
  ASSERT_EQ(p.length(), 4);
  const struct {
    const char* name;
    TextParagraph result;
    TextParagraph expected;
  } cases[] = {
      {"remove the low half", p.remove(2, 1), para({T("ab", P)})},
      {"remove the high half", p.remove(1, 1), para({T("ab", P)})},
      {"remove from inside to the end", p.remove(2, 2), para({T("a", P)})},
      {"insert inside the pair", p.replaceText("x", 2, std::nullopt, false), para({T("ax😀b", P)})},
      {"style half the pair", p.applyStyle(Q, 0, 2), para({T("a😀", Q), T("b", P)})},
      {"style nothing inside the pair", p.applyStyle(Q, 2, 0), para({T("a", P), T("", Q), T("😀b", P)})},
      {"replace inside the pair", p.replace(T("x", Q), 2, 0), para({T("a", P), T("x", Q), T("😀b", P)})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, c.expected) << c.name;
    for (const auto& span : c.result.textSpans()) EXPECT_FALSE(hasLoneSurrogate(span.text())) << c.name;
  }
  auto at = p.getIndexedSpan(2);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->model, T("😀b", P));
  EXPECT_EQ(TextParagraph({.textSpans = p.getSpans(2, 1, true)}), para({T("😀", P)}));
  EXPECT_EQ(T("a😀b", P).subSpan(2, 1), T("😀", P));
}

TEST(RichTextEditingTest, NestedCopyOfTheParagraph) {
  const TextArea area({.areaProperty = AreaProperty(VerticalAlignment::bottom), .paragraph = para({T("ab", P)})});
  // The callback changes the fields of a paragraph copy, from which a new area is built; fields it
  // does not touch, here the spans, carry over.
  const auto cleared =
      area.modifiedParagraph([](TextParagraph::Fields& f) { f.property = UndefinedParagraphProperty(); });
  EXPECT_EQ(cleared.areaProperty(), area.areaProperty());
  EXPECT_EQ(cleared.paragraph().textSpans().size(), 1u);
}

}  // namespace
}  // namespace quillet
