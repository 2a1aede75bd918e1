#pragma once

#include <QString>

#include <vector>

namespace quillet::svg::css {

// What joins a simple selector to the one before it; none inside a compound.
enum class Combinator { none, descendant, child, adjacent, sibling };

struct SimpleSelector {
  enum class Kind { type, universal, className, id, attribute, pseudoClass, pseudoElement, negation, namespaced, invalid };
  Kind kind = Kind::invalid;
  Combinator combinator = Combinator::none;
  // Type, class, id, attribute or pseudo-class name.
  QString name;
  // Attribute selectors: the operator ("" for presence) and the value.
  QString op;
  QString value;
};

struct Selector {
  std::vector<SimpleSelector> simples;
  // As written, trimmed.
  QString source;
};

struct Declaration {
  // shorthand: a property the parser would expand (font, margin, ...);
  // variable: a custom property ("--name"); nested: a rule inside the block.
  enum class Kind { plain, shorthand, variable, nested };
  Kind kind = Kind::plain;
  // As written, without the star hack's "*".
  QString name;
  bool starHack = false;
  bool important = false;
  // False when there is no ":" or nothing after it.
  bool hasValue = false;
  // The whole declaration as written, trimmed.
  QString source;
};

struct Item {
  // Otherwise an at-rule.
  bool isRuleSet = false;
  std::vector<Selector> selectors;
  std::vector<Declaration> declarations;
};

struct ParseError {
  // From 1, at the start of the offending text.
  int line = 1;
  int column = 1;
  QString message;
};

struct StyleSheet {
  std::vector<Item> items;
  std::vector<ParseError> errors;
};

// A forgiving parse: what cannot be read is reported in errors, and the
// rest is still read.
StyleSheet parseStyleSheet(const QString& text);

}  // namespace quillet::svg::css
