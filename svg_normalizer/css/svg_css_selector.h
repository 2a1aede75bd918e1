#pragma once

#include <svg_normalizer/css/css_parser.h>

#include <compare>
#include <optional>
#include <vector>

namespace quillet::svg {

struct XmlNode;

// How specific a selector or an inline style is: compared count by count,
// inline first.
struct CssSpecificity {
  int inlineStyle = 0;
  int ids = 0;
  int classes = 0;
  int types = 0;
  auto operator<=>(const CssSpecificity&) const = default;
};

// A selector of the supported subset (type, universal, class, id,
// attribute, :root; the four combinators), matched against the tree.
class SvgCssSelector {
 public:
  // None when the selector uses anything outside the subset.
  static std::optional<SvgCssSelector> compile(const css::Selector& selector);

  bool matches(const XmlNode& element) const { return matches(element, compounds_.size() - 1); }
  const CssSpecificity& specificity() const { return specificity_; }
  std::size_t compoundCount() const { return compounds_.size(); }

 private:
  struct Compound {
    css::Combinator combinator = css::Combinator::none;
    std::vector<css::SimpleSelector> simples;
  };

  bool matches(const XmlNode& element, std::size_t compound) const;
  bool matchesCompound(const XmlNode& element, std::size_t compound) const;

  std::vector<Compound> compounds_;
  CssSpecificity specificity_;
};

}  // namespace quillet::svg
