/*
 * Compiles a parsed selector into compounds with a specificity count and tests XML elements
 * against them. A compound is a run of simple selectors that one element must satisfy together,
 * stored with the combinator that ties it to the compound before. compile turns away what matching
 * cannot handle, and matchesSimple relies on that; matches then works from right to left, from the
 * element towards its ancestors and earlier siblings.
 */
#include <svg_normalizer/css/svg_css_selector.h>

#include <svg_normalizer/xml/svg_tree.h>

#include <QRegularExpression>

namespace quillet::svg {

namespace {

using css::Combinator;
using css::SimpleSelector;

QStringList words(const QString& text) {
  static const QRegularExpression whitespace(QStringLiteral("\\s+"));
  return text.split(whitespace, Qt::SkipEmptyParts);
}

// Looks up the name as written, prefix included; present tells a missing attribute from an empty
// one.
QString attributeValue(const XmlNode& element, const QString& name, bool* present) {
  for (const auto& a : element.attributes)
    if (a.qualifiedName == name) {
      *present = true;
      return a.value;
    }
  *present = false;
  return {};
}

bool matchesSimple(const XmlNode& e, const SimpleSelector& s) {
  switch (s.kind) {
    case SimpleSelector::Kind::type: return e.localName == s.name;
    case SimpleSelector::Kind::universal: return true;
    case SimpleSelector::Kind::className: {
      bool present = false;
      // A missing class attribute gives no words and so no match, which is why present is not
      // read.
      return words(attributeValue(e, QStringLiteral("class"), &present)).contains(s.name);
    }
    case SimpleSelector::Kind::id: {
      bool present = false;
      const QString id = attributeValue(e, QStringLiteral("id"), &present);
      return present && id == s.name;
    }
    case SimpleSelector::Kind::attribute: {
      bool present = false;
      const QString a = attributeValue(e, s.name, &present);
      if (!present) return false;
      const QString& v = s.value;
      if (s.op.isEmpty()) return true;
      if (s.op == QLatin1String("=")) return a == v;
      // An empty value must be refused here and below, since every string starts with, ends with
      // and contains the empty string.
      if (s.op == QLatin1String("~=")) return !v.isEmpty() && words(a).contains(v);
      // "en" matches "en" and "en-GB" but not "english".
      if (s.op == QLatin1String("|=")) return a == v || a.startsWith(v + u'-');
      if (s.op == QLatin1String("^=")) return !v.isEmpty() && a.startsWith(v);
      if (s.op == QLatin1String("$=")) return !v.isEmpty() && a.endsWith(v);
      if (s.op == QLatin1String("*=")) return !v.isEmpty() && a.contains(v);
      return false;
    }
    // The name is not checked, because compile lets only "root" through.
    case SimpleSelector::Kind::pseudoClass: return e.parent && e.parent->kind == XmlNode::Kind::document;
    default: return false;
  }
}

// Walks the siblings from the front and remembers the last element, so text between elements is
// skipped; null for a first element.
const XmlNode* previousElement(const XmlNode& e) {
  if (!e.parent) return nullptr;
  const XmlNode* previous = nullptr;
  for (const auto& child : e.parent->children) {
    if (child.get() == &e) return previous;
    if (child->isElement()) previous = child.get();
  }
  return nullptr;
}

}  // namespace

std::optional<SvgCssSelector> SvgCssSelector::compile(const css::Selector& selector) {
  // The parser leaves escapes undecoded, so such names would not compare equal to those in the
  // tree.
  if (selector.source.contains(u'\\')) return std::nullopt;
  SvgCssSelector compiled;
  for (const SimpleSelector& simple : selector.simples) {
    switch (simple.kind) {
      case SimpleSelector::Kind::type: ++compiled.specificity_.types; break;
      case SimpleSelector::Kind::universal: break;
      case SimpleSelector::Kind::className:
      case SimpleSelector::Kind::attribute: ++compiled.specificity_.classes; break;
      case SimpleSelector::Kind::id: ++compiled.specificity_.ids; break;
      case SimpleSelector::Kind::pseudoClass:
        if (simple.name != QLatin1String("root")) return std::nullopt;
        ++compiled.specificity_.classes;
        break;
      default: return std::nullopt;
    }
    if (compiled.compounds_.empty()) {
      // A selector that starts with a combinator has nothing on its left to relate to.
      if (simple.combinator != Combinator::none) return std::nullopt;
      compiled.compounds_.push_back({Combinator::none, {simple}});
    } else if (simple.combinator == Combinator::none) {
      compiled.compounds_.back().simples.push_back(simple);
    } else {
      // "g > .a.b" becomes two compounds, g and then .a.b with child, and counts one type and two
      // classes.
      compiled.compounds_.push_back({simple.combinator, {simple}});
    }
  }
  if (compiled.compounds_.empty()) return std::nullopt;
  return compiled;
}

bool SvgCssSelector::matchesCompound(const XmlNode& element, std::size_t compound) const {
  for (const SimpleSelector& simple : compounds_[compound].simples)
    if (!matchesSimple(element, simple)) return false;
  return true;
}

// Tests compounds 0 to k, with compound k against this element.
bool SvgCssSelector::matches(const XmlNode& element, std::size_t k) const {
  if (!matchesCompound(element, k)) return false;
  if (k == 0) return true;
  switch (compounds_[k].combinator) {
    case Combinator::descendant:
      // Tries each ancestor, not just the nearest match: for "a > b c" the closest b may lack an a
      // parent while an outer b has one.
      for (const XmlNode* up = element.parent; up && up->isElement(); up = up->parent)
        if (matches(*up, k - 1)) return true;
      return false;
    case Combinator::child: return element.parent && element.parent->isElement() && matches(*element.parent, k - 1);
    case Combinator::adjacent: {
      const XmlNode* previous = previousElement(element);
      return previous && matches(*previous, k - 1);
    }
    case Combinator::sibling:
      for (const XmlNode* previous = previousElement(element); previous; previous = previousElement(*previous))
        if (matches(*previous, k - 1)) return true;
      return false;
    // Only compound 0 has no combinator, and it returned above.
    case Combinator::none: return false;
  }
  return false;
}

}  // namespace quillet::svg
