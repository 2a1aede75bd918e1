/*
 * Exercises selector compilation and matching on selectors written as CSS text. The compile helper
 * sends the text through the style sheet parser, and matched runs the outcome over a parsed
 * document and lists what it hit. The tests are tables whose failures print the selector
 * concerned.
 */
#include <svg_normalizer/css/css_parser.h>
#include <svg_normalizer/css/svg_css_selector.h>
#include <svg_normalizer/xml/svg_tree.h>

#include <QStringList>

#include <svg_normalizer/tests/qstring_printer.h>

#include <gtest/gtest.h>

namespace quillet::svg {
namespace {

// An empty block turns the selector into a rule. Text that yields several items or selectors, such
// as "a, b", gives none, just like a selector the compiler refuses.
std::optional<SvgCssSelector> compile(const QString& text) {
  const auto sheet = css::parseStyleSheet(text + " {}");
  if (sheet.items.size() != 1 || sheet.items[0].selectors.size() != 1) return std::nullopt;
  return SvgCssSelector::compile(sheet.items[0].selectors[0]);
}

// The ids of the elements the selector matches.
QStringList matched(const QString& selector, const QString& xml) {
  // A refused selector gives a marker list, so it cannot pass for one that matches nothing.
  const auto compiled = compile(selector);
  if (!compiled) return {"unsupported"};
  const auto document = parseXml(xml);
  std::vector<XmlNode*> elements;
  collectElements(*document, elements);
  QStringList ids;
  for (const XmlNode* e : elements)
    if (compiled->matches(*e)) ids.push_back(e->attribute("id") ? e->attribute("id")->value : e->localName);
  return ids;
}

TEST(SvgCssSelector, SpecificityCountsIdsClassesAndTypes) {
  struct Case {
    const char* selector;
    CssSpecificity expected;
    std::size_t compounds;
  };
  // The attribute test and :root count as classes, hence 3 for "#a.b[c]:root". Combinators add
  // nothing, and "*" is a compound of no weight.
  for (const Case& c : {Case{"svg > g rect", {0, 0, 0, 3}, 3}, Case{"*", {0, 0, 0, 0}, 1},
                        Case{"#a.b[c]:root", {0, 1, 3, 0}, 1}, Case{"g+rect~circle", {0, 0, 0, 3}, 3}}) {
    const auto compiled = compile(c.selector);
    ASSERT_TRUE(compiled) << c.selector;
    EXPECT_EQ(compiled->specificity(), c.expected) << c.selector;
    EXPECT_EQ(compiled->compoundCount(), c.compounds) << c.selector;
  }
  for (const char* unsupported : {"rect:hover", "rect::before", "rect:not(.a)", "> rect", ".a\\:b", "svg|rect",
                                  "rect:nth-child(2)", "[x|y]", "a >"})
    EXPECT_FALSE(compile(unsupported)) << unsupported;
}

// The comment and text before c1 show that "+" looks at elements only. For "g ~ circle" only c2
// qualifies, since c1 is a child of g and not its sibling.
TEST(SvgCssSelector, MatchesByTheSupportedKinds) {
  const QString xml =
      "<svg id='root'><g id='g'><rect id='r1' class='  one   two ' x='a-b'/><!-- c -->text<circle id='c1' x=''/></g>"
      "<rect id='r2' class='one'/><circle id='c2'/></svg>";
  struct Case {
    const char* selector;
    QStringList expected;
  };
  const Case cases[] = {
      {"svg > g rect", {"r1"}},
      {"g rect", {"r1"}},
      {".one", {"r1", "r2"}},
      {".two", {"r1"}},
      {"[class~=one]", {"r1", "r2"}},
      {"rect + circle", {"c1", "c2"}},
      {"g ~ circle", {"c2"}},
      {":root", {"root"}},
      {"#r2", {"r2"}},
      {"[x]", {"r1", "c1"}},
      {"[x^='']", {}},
      {"[x|=a]", {"r1"}},
      {"[x$=b]", {"r1"}},
      {"[x*='-']", {"r1"}},
      {"[x=\"a-b\"]", {"r1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(matched(c.selector, xml), c.expected) << c.selector;
}

}  // namespace
}  // namespace quillet::svg
