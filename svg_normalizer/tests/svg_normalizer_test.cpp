/*
 * Feeds small SVG documents to normalizeSvgWithWarnings and compares the text that comes back with
 * text written out by hand. Two tests are tables of documents, one for styles that translate fully
 * and one for styles that are partly dropped with a warning. The others cover early returns,
 * thrown errors, foreign and nested elements, and the cache in SvgNormalizer. Expected texts go
 * through the same helper as the inputs, so both share one root element and differ only where
 * normalising changes something.
 */
#include <svg_normalizer/svg_normalizer.h>

#include <svg_normalizer/tests/qstring_printer.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillet {
namespace {

// The root attributes follow the namespace's closing quote directly, so a caller must begin them
// with a space, as in " stroke=\"blue\"".
QString svg(const QString& body, const QString& rootAttributes = {}) {
  // The two-argument arg() fills both places in one pass, so a %1 or %2 inside either argument
  // stays as it is.
  return QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg"%1>%2</svg>)").arg(rootAttributes, body);
}

TEST(SvgNormalizer, StylesBecomeAttributesByTheCascade) {
  struct Case {
    const char* what;
    QString input;
    QString expected;
  };
  // In the id case #a has specificity 1,0,0 and .c has 0,1,0, so green wins although red comes
  // later. With .c and .d both at 0,1,0, the later rule decides.
  const Case cases[] = {
      {"inline beats a rule", svg("<style>rect { fill: red }</style><rect style=\"fill: blue\"/>"),
       svg("<rect fill=\"blue\"/>")},
      {"important beats inline", svg("<style>rect { fill: red !important }</style><rect style=\"fill:blue\"/>"),
       svg("<rect fill=\"red\"/>")},
      {"spaced IMPORTANT counts", svg("<style>rect { fill: red ! IMPORTANT }</style><rect style=\"fill:blue\"/>"),
       svg("<rect fill=\"red\"/>")},
      {"id beats class in any order",
       svg("<style>#a { fill: green } .c { fill: red }</style><rect id=\"a\" class=\"c\"/>"),
       svg("<rect id=\"a\" class=\"c\" fill=\"green\"/>")},
      {"later of equal specificity", svg("<style>.c { fill: red } .d { fill: green }</style><rect class=\"c d\"/>"),
       svg("<rect class=\"c d\" fill=\"green\"/>")},
      {"inline only", svg("<rect style=\"stroke: #000; stroke-width: 2\"/>"),
       svg("<rect stroke=\"#000\" stroke-width=\"2\"/>")},
      {"an attribute is replaced", svg("<style>rect{fill:red}</style><rect fill=\"blue\"/>"),
       svg("<rect fill=\"red\"/>")},
      {"media all and type TEXT/CSS",
       svg("<style media=\"all\" type=\"TEXT/CSS\">circle { opacity: 0.5 }</style><circle/>"),
       svg("<circle opacity=\"0.5\"/>")},
      {"comments are dropped", svg("<style>/* c */ rect { fill: /* x */ red }</style><rect/>"),
       svg("<rect fill=\"red\"/>")},
  };
  for (const Case& c : cases) {
    const auto result = normalizeSvgWithWarnings(c.input);
    EXPECT_TRUE(result.warnings.isEmpty()) << c.what << ": " << result.warnings.join("; ").toStdString();
    // The comparison is of the whole text, so it also pins the order of attributes and the absence
    // of the style element and the style attribute. Output that was rewritten begins with an XML
    // declaration and ends with a newline.
    EXPECT_EQ(result.text, "<?xml version=\"1.0\"?>" + c.expected + "\n") << c.what;
  }
}

TEST(SvgNormalizer, WhatCannotBeTranslatedIsDroppedAndTheRestApplied) {
  struct Case {
    const char* what;
    QString input;
    QString expected;
    QString warning;
  };
  // Dropping is as narrow as the construct allows. In "rect:hover, .c" only the first selector
  // goes, so the rect of class c is still filled while the other gets just the stroke. An inline
  // style with braces is dropped whole, which leaves the red from the rule.
  const Case cases[] = {
      {"a variable", svg("<style>rect { fill: var(--x); stroke: red }</style><rect/>"), svg("<rect stroke=\"red\"/>"),
       "Unsupported SVG CSS value for fill: var(--x)."},
      {"inherit", svg("<style>rect { fill: INHERIT }</style><rect/>"), svg("<rect/>"),
       "Unsupported SVG CSS value for fill: INHERIT."},
      {"a shorthand", svg("<style>text { font: 12px serif; fill: red }</style><text/>"), svg("<text fill=\"red\"/>"),
       "CSS shorthands, variables and nested rules are unsupported."},
      {"a custom property", svg("<style>rect { --x: 1 } circle { fill: red }</style><rect/><circle/>"),
       svg("<rect/><circle fill=\"red\"/>"), "CSS shorthands, variables and nested rules are unsupported."},
      {"a print style",
       svg("<style media=\"print\">rect { fill: red }</style><style>rect { stroke: blue }</style><rect/>"),
       svg("<rect stroke=\"blue\"/>"), "Conditional or non-CSS style elements are unsupported."},
      {"a titled style", svg("<style title=\"x\">rect { fill: red }</style><rect/>"), svg("<rect/>"),
       "Conditional or non-CSS style elements are unsupported."},
      {"an at-rule", svg("<style>@media print { rect { fill: red } } rect { stroke: blue }</style><rect/>"),
       svg("<rect stroke=\"blue\"/>"), "CSS at-rules and nested rules are unsupported."},
      {"a pseudo-class",
       svg("<style>rect:hover, .c { fill: red } rect { stroke: blue }</style><rect/><rect class=\"c\"/>"),
       svg("<rect stroke=\"blue\"/><rect class=\"c\" fill=\"red\" stroke=\"blue\"/>"),
       "Unsupported CSS selector: rect:hover."},
      {"an inline property", svg("<rect style=\"margin: 2px; fill: red\"/>"), svg("<rect fill=\"red\"/>"),
       "CSS shorthands, variables and nested rules are unsupported."},
      {"an unknown inline property", svg("<rect style=\"width: 2px\"/>"), svg("<rect/>"),
       "Unsupported SVG CSS property: width."},
      {"the star hack", svg("<rect style=\"*fill: red\"/>"), svg("<rect/>"), "Unsupported SVG CSS property: *fill."},
      {"no colon", svg("<rect style=\"fill red\"/>"), svg("<rect/>"), "Malformed CSS declaration: fill red."},
      {"no value", svg("<rect style=\"fill: ;stroke:red\"/>"), svg("<rect stroke=\"red\"/>"),
       "Malformed CSS declaration: fill:."},
      {"an inline block", svg("<style>rect { fill: red }</style><rect style=\"} a { fill: blue\"/>"),
       svg("<rect fill=\"red\"/>"), "Malformed inline CSS style."},
  };
  for (const Case& c : cases) {
    const auto result = normalizeSvgWithWarnings(c.input);
    EXPECT_EQ(result.text, "<?xml version=\"1.0\"?>" + c.expected + "\n") << c.what;
    // The named warning has to be among those returned; its position and any further warnings are
    // left open.
    EXPECT_TRUE(result.warnings.contains(c.warning)) << c.what << ": " << result.warnings.join("; ").toStdString();
  }
  // An outside style sheet is reported; the document's own styles still apply.
  const auto instruction =
      normalizeSvgWithWarnings("<?xml-stylesheet href=\"a.css\"?>" + svg("<rect style=\"fill:red\"/>"));
  // Equality with a one-item list means the inline style added no warning of its own.
  EXPECT_EQ(instruction.warnings, QStringList{"External xml-stylesheet instructions are unsupported."});
  EXPECT_TRUE(instruction.text.contains("<rect fill=\"red\"/>")) << instruction.text.toStdString();
  const auto broken = normalizeSvgWithWarnings(svg("<style>rect { fill: red</style><rect/>"));
  // Stops the test here on an empty list, since the next check reads the first item.
  ASSERT_FALSE(broken.warnings.isEmpty());
  // In "rect { fill: red" the sixth character is the brace that is not closed. Just the start of
  // the message is compared, so its wording may change.
  EXPECT_TRUE(broken.warnings[0].startsWith("CSS parse error: 1:6:")) << broken.warnings[0].toStdString();
}

TEST(SvgNormalizer, OnlyTheSvgPartIsStyled) {
  // No "style" anywhere: back unread, well-formed or not.
  EXPECT_EQ(normalizeSvgWithWarnings("<svg><unclosed>").text, "<svg><unclosed>");
  // The style attribute gets this text past the early return, so it reaches the XML reader, which
  // rejects it.
  EXPECT_THROW(normalizeSvgWithWarnings("<svg style='x'><unclosed>"), std::invalid_argument);
  // Well-formed, so it is the root element's name that makes this throw.
  EXPECT_THROW(normalizeSvgWithWarnings("<html style=\"fill:red\"/>"), std::invalid_argument);
  // A style element inside a foreign element is neither applied nor removed.
  const QString foreign =
      svg("<foreignObject><x:div xmlns:x=\"urn:x\"><x:style>rect{fill:red}</x:style></x:div>"
          "</foreignObject><rect/>");
  // The text contains "style" and so is read, yet it comes back without an XML declaration or
  // final newline: with nothing to apply, the input itself is returned.
  EXPECT_EQ(normalizeSvgWithWarnings(foreign).text, foreign);
  const auto nested = normalizeSvgWithWarnings(
      svg("<style>svg > g rect { fill: red } * { stroke: blue }</style><g><rect/></g><rect/>"));
  EXPECT_TRUE(nested.warnings.isEmpty());
  // The universal selector matches the root too, hence its stroke. Only the rect inside g matches
  // "svg > g rect", so the outer one has no fill.
  EXPECT_EQ(nested.text, "<?xml version=\"1.0\"?>" +
                             svg("<g stroke=\"blue\"><rect fill=\"red\" stroke=\"blue\"/></g><rect stroke=\"blue\"/>",
                                 " stroke=\"blue\"") +
                             "\n");
}

TEST(SvgNormalizer, CachesTheMostRecentResults) {
  SvgNormalizer normalizer;
  QStringList warnings;
  const QString first = svg("<rect style=\"fill: var(--a)\"/>");
  // The callback appends to the list above, which must therefore outlive the call.
  EXPECT_EQ(normalizer.normalize(first, [&](const QString& w) { warnings.push_back(w); }),
            "<?xml version=\"1.0\"?>" + svg("<rect/>") + "\n");
  EXPECT_EQ(warnings, QStringList{"Unsupported SVG CSS value for fill: var(--a)."});
  // These 32 distinct documents follow the first one, making 33 results for 32 places, so the
  // least recently used has to go.
  for (int i = 0; i < SvgNormalizer::kMaxCacheEntries; ++i)
    normalizer.normalizeWithWarnings(svg(QStringLiteral("<rect style=\"opacity: %1\"/>").arg(i)));
  EXPECT_EQ(normalizer.cacheSize(), SvgNormalizer::kMaxCacheEntries);
  // The spaces alone number 262144, so with the markup around them the text is longer than
  // kMaxCacheableLength.
  const QString big = svg("<rect style=\"fill:red\"/>" + QString(SvgNormalizer::kMaxCacheableLength, u' '));
  normalizer.normalizeWithWarnings(big);
  EXPECT_EQ(normalizer.cacheSize(), SvgNormalizer::kMaxCacheEntries);
}

}  // namespace
}  // namespace quillet
