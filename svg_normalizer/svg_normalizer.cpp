/*
 * Turns the CSS in an SVG text into plain attributes on the elements it applies to, then removes
 * the style elements and style attributes. The tree is parsed once, its rules are gathered in
 * document order, every element's winning values are worked out, and only then are attributes
 * written. Text passes through two cleaning scans before the CSS parser reads it. CSS that cannot
 * be translated becomes a warning rather than a failure, gathered in one Normalization per run.
 * SvgNormalizer puts a cache of recently used texts in front of this work.
 */
#include <svg_normalizer/svg_normalizer.h>

#include <svg_normalizer/css/css_parser.h>
#include <svg_normalizer/css/svg_css_selector.h>
#include <svg_normalizer/xml/svg_tree.h>

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quillet {

using svg::CssSpecificity;
using svg::SvgCssSelector;
using svg::XmlNode;
namespace css = svg::css;

namespace {

const QString kSvgNamespace = QStringLiteral("http://www.w3.org/2000/svg");

// Names are lower case, so callers must lower a property before looking it up. The set is built on
// the first call and shared after that.
const QSet<QString>& supportedProperties() {
  static const QSet<QString> names{
      "alignment-baseline", "baseline-shift", "clip", "clip-path", "clip-rule", "color", "color-interpolation",
      "color-interpolation-filters", "color-profile", "color-rendering", "cursor", "direction", "display",
      "dominant-baseline", "enable-background", "fill", "fill-opacity", "fill-rule", "filter", "flood-color",
      "flood-opacity", "font-family", "font-size", "font-size-adjust", "font-stretch", "font-style", "font-variant",
      "font-weight", "glyph-orientation-horizontal", "glyph-orientation-vertical", "image-rendering", "kerning",
      "letter-spacing", "lighting-color", "marker-start", "marker-mid", "marker-end", "mask", "opacity", "overflow",
      "pointer-events", "shape-rendering", "stop-color", "stop-opacity", "stroke", "stroke-dasharray",
      "stroke-dashoffset", "stroke-linecap", "stroke-linejoin", "stroke-miterlimit", "stroke-opacity",
      "stroke-width", "text-anchor", "text-decoration", "text-rendering", "unicode-bidi", "vector-effect",
      "visibility", "word-spacing", "writing-mode"};
  return names;
}

// A keyword counts only as the whole value, while var( or env( is refused wherever it stands:
// "calc(1px + var(--w))" is rejected too.
bool isRejectedValue(const QString& value) {
  static const QSet<QString> keywords{"inherit", "initial", "unset", "revert", "revert-layer", ""};
  static const QRegularExpression functions(QStringLiteral("\\b(?:var|env)\\s*\\("),
                                            QRegularExpression::CaseInsensitiveOption);
  return keywords.contains(value.toLower()) || value.contains(functions);
}

// An element without a namespace also counts, so a document that never declares xmlns is still
// handled.
bool isSvgElement(const XmlNode& node) {
  return node.isElement() && (!node.hasNamespace || node.namespaceUri.isEmpty() || node.namespaceUri == kSvgNamespace);
}

// Scans text once, copying escapes and strings as they are.
template <class OnPlain>
QString scan(const QString& text, OnPlain onPlain) {
  // The callback sees only characters outside strings and escapes. It appends what it wants to
  // keep and returns the next index to read, which must be greater than i or the loop never ends.
  QString out;
  out.reserve(text.size());
  QChar quote;
  for (qsizetype i = 0; i < text.size();) {
    const QChar c = text[i];
    // Escapes are taken before quotes are looked at, so \" inside a string does not close it. A
    // backslash at the very end has no partner and is handled like any other character.
    if (c == u'\\' && i + 1 < text.size()) {
      out += text.mid(i, 2);
      i += 2;
      continue;
    }
    // A null quote means the scan is outside a string; otherwise it holds the character that will
    // close it, so a ' inside "..." is plain text.
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
      out += c;
      ++i;
      continue;
    }
    if (c == u'"' || c == u'\'') {
      quote = c;
      out += c;
      ++i;
      continue;
    }
    i = onPlain(i, out);
  }
  return out;
}

QString withoutComments(const QString& text) {
  bool done = false;
  return scan(text, [&](qsizetype i, QString& out) -> qsizetype {
    if (done) {
      out += text[i];
      return i + 1;
    }
    if (text[i] == u'/' && i + 1 < text.size() && text[i + 1] == u'*') {
      const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
      if (end < 0) {
        // Never closed: the rest stays as it is.
        out += text.mid(i);
        done = true;
        return text.size();
      }
      out += u' ';
      return end + 2;
    }
    out += text[i];
    return i + 1;
  });
}

QString canonicalizeImportant(const QString& text) {
  static const QRegularExpression token(QStringLiteral("^!\\s*important\\b"), QRegularExpression::CaseInsensitiveOption);
  int depth = 0;
  return scan(text, [&](qsizetype i, QString& out) -> qsizetype {
    const QChar c = text[i];
    if (c == u'(') ++depth;
    if (c == u')') --depth;
    // Only a mark outside parentheses is rewritten: "! IMPORTANT" becomes "!important", while the
    // same text within url(...) stays as written.
    if (c == u'!' && depth == 0) {
      // The view begins at i, so the ^ in the pattern anchors at this character and not at the
      // start of the text.
      const auto match = token.match(QStringView(text).mid(i));
      if (match.hasMatch()) {
        out += QLatin1String("!important");
        return i + match.capturedLength();
      }
    }
    out += c;
    return i + 1;
  });
}

struct Declaration {
  QString property;
  QString value;
  bool important = false;
};

// One rule set with the selectors that compiled. The order is its place among all rules of all
// style elements, and settles ties of equal specificity.
struct Rule {
  std::vector<SvgCssSelector> selectors;
  std::vector<Declaration> declarations;
  int order = 0;
};

// The value currently winning for a property, kept with all that a later candidate must be
// compared against.
struct Value {
  QString text;
  bool important = false;
  CssSpecificity specificity;
  int order = 0;
};

class Normalization {
 public:
  QStringList warnings;

  // Each distinct message is kept once, in the order first met, however many elements cause it.
  void warn(const QString& warning) {
    if (!warnings.contains(warning)) warnings.push_back(warning);
  }

  css::StyleSheet parse(const QString& text) {
    css::StyleSheet sheet = css::parseStyleSheet(canonicalizeImportant(withoutComments(text)));
    for (const auto& error : sheet.errors)
      warn(QStringLiteral("CSS parse error: %1:%2:%3").arg(error.line).arg(error.column).arg(error.message));
    return sheet;
  }

  std::vector<Declaration> declarations(const std::vector<css::Declaration>& parsed) {
    static const QRegularExpression important(QStringLiteral("!\\s*important\\s*$"),
                                              QRegularExpression::CaseInsensitiveOption);
    std::vector<Declaration> kept;
    for (const css::Declaration& d : parsed) {
      if (d.kind != css::Declaration::Kind::plain) {
        warn(QStringLiteral("CSS shorthands, variables and nested rules are unsupported."));
        continue;
      }
      // The star stays on the name, and no supported name has one, so "*fill" is reported and
      // dropped instead of being read as fill.
      const QString property = (d.starHack ? QStringLiteral("*") : QString()) + d.name.toLower();
      if (!supportedProperties().contains(property)) {
        warn(QStringLiteral("Unsupported SVG CSS property: %1.").arg(property));
        continue;
      }
      const qsizetype colon = d.source.indexOf(u':');
      if (colon < 0 || !d.hasValue) {
        warn(QStringLiteral("Malformed CSS declaration: %1.").arg(d.source));
        continue;
      }
      QString value = withoutComments(d.source.mid(colon + 1)).trimmed();
      // The mark is cut off before the check below, so "inherit !important" is still recognised as
      // a rejected keyword.
      if (d.important) value = value.remove(important).trimmed();
      if (isRejectedValue(value)) {
        warn(QStringLiteral("Unsupported SVG CSS value for %1: %2.").arg(property, value));
        continue;
      }
      kept.push_back({property, value, d.important});
    }
    return kept;
  }
};

using PropertyMap = std::vector<std::pair<QString, Value>>;

// Importance decides first, then specificity, then order. With equal order the later declaration
// wins, so "fill: red; fill: blue" gives blue, but "fill: red !important; fill: blue" keeps red. A
// replaced value keeps its property's place in the map, so attributes are later set in the order
// the properties first appeared.
void cascade(PropertyMap& map, const std::vector<Declaration>& declarations, CssSpecificity specificity, int order) {
  for (const Declaration& d : declarations) {
    Value fresh{d.value, d.important, specificity, order};
    auto it = std::find_if(map.begin(), map.end(), [&](const auto& entry) { return entry.first == d.property; });
    if (it == map.end()) {
      map.emplace_back(d.property, std::move(fresh));
      continue;
    }
    const Value& old = it->second;
    const bool wins = (fresh.important == old.important &&
                       (fresh.specificity > old.specificity ||
                        (fresh.specificity == old.specificity && fresh.order >= old.order))) ||
                      (fresh.important && !old.important);
    if (wins) it->second = std::move(fresh);
  }
}

}  // namespace

SvgNormalizationResult normalizeSvgWithWarnings(const QString& text) {
  // Style elements, style attributes and xml-stylesheet instructions all contain this word. A text
  // without it comes back untouched and unparsed, so the root check below does not apply to it.
  if (!text.contains(QLatin1String("style"))) return {text, {}};
  const auto document = svg::parseXml(text);
  XmlNode* root = nullptr;
  for (const auto& child : document->children)
    if (child->isElement()) root = child.get();
  if (!root || !isSvgElement(*root) || root->localName != QLatin1String("svg"))
    throw std::invalid_argument("Expected an SVG root element");

  // SVG elements only: foreign ones are neither styled nor searched.
  std::vector<XmlNode*> elements;
  std::function<void(XmlNode&)> collect = [&](XmlNode& node) {
    if (!isSvgElement(node)) return;
    elements.push_back(&node);
    for (const auto& child : node.children)
      if (child->isElement()) collect(*child);
  };
  // Parents come before their children, so elements is in document order, which the numbering of
  // rules below relies on.
  collect(*root);

  Normalization n;
  std::function<void(const XmlNode&)> instructions = [&](const XmlNode& node) {
    for (const auto& child : node.children) {
      if (child->kind == XmlNode::Kind::processingInstruction && child->qualifiedName == QLatin1String("xml-stylesheet"))
        n.warn(QStringLiteral("External xml-stylesheet instructions are unsupported."));
      if (child->isElement()) instructions(*child);
    }
  };
  // Starts at the document, not the root, because these instructions usually stand before the root
  // element.
  instructions(*document);

  std::vector<XmlNode*> styles;
  std::vector<Rule> rules;
  for (XmlNode* element : elements) {
    if (element->localName != QLatin1String("style")) continue;
    // Recorded before the checks below, so that a style element whose rules are ignored is removed
    // as well.
    styles.push_back(element);
    const auto* type = element->attribute(QStringLiteral("type"));
    const auto* media = element->attribute(QStringLiteral("media"));
    if ((type && type->value.trimmed().toLower() != QLatin1String("text/css")) ||
        (media && !media->value.trimmed().isEmpty() && media->value.trimmed() != QLatin1String("all")) ||
        element->attribute(QStringLiteral("title"))) {
      // Dropped with the others: its rules apply only elsewhere, or are not CSS.
      n.warn(QStringLiteral("Conditional or non-CSS style elements are unsupported."));
      continue;
    }
    for (const css::Item& item : n.parse(element->textContent()).items) {
      if (!item.isRuleSet) {
        n.warn(QStringLiteral("CSS at-rules and nested rules are unsupported."));
        continue;
      }
      Rule rule;
      // An unsupported selector costs only itself: the rule still applies through the others in
      // its list. With none left it matches nothing.
      for (const css::Selector& selector : item.selectors) {
        if (auto compiled = SvgCssSelector::compile(selector))
          rule.selectors.push_back(std::move(*compiled));
        else
          n.warn(QStringLiteral("Unsupported CSS selector: %1.").arg(selector.source));
      }
      rule.declarations = n.declarations(item.declarations);
      rule.order = int(rules.size());
      rules.push_back(std::move(rule));
    }
  }

  // All matching is finished before any attribute changes. Otherwise a selector such as [fill]
  // could match an attribute that this run had written itself.
  std::vector<std::pair<XmlNode*, PropertyMap>> styled;
  for (XmlNode* element : elements) {
    if (element->localName == QLatin1String("style")) continue;
    PropertyMap map;
    for (const Rule& rule : rules) {
      // A rule applies at most once to an element, with its most specific matching selector: for
      // "g, #a" on a g with the id a, that is #a.
      std::optional<CssSpecificity> best;
      for (const SvgCssSelector& selector : rule.selectors)
        if (selector.matches(*element) && (!best || selector.specificity() > *best)) best = selector.specificity();
      if (best) cascade(map, rule.declarations, *best, rule.order);
    }
    if (const auto* inlineStyle = element->attribute(QStringLiteral("style"))) {
      // The attribute holds bare declarations, so they are wrapped in a rule to suit the style
      // sheet parser. The svg selector is never matched; anything but exactly one rule set is
      // reported as malformed.
      const css::StyleSheet sheet = n.parse(QStringLiteral("svg {") + inlineStyle->value + u'}');
      if (sheet.items.size() == 1 && sheet.items[0].isRuleSet)
        cascade(map, n.declarations(sheet.items[0].declarations), CssSpecificity{1, 0, 0, 0}, int(rules.size()));
      else
        n.warn(QStringLiteral("Malformed inline CSS style."));
    }
    styled.emplace_back(element, std::move(map));
  }

  // What could not be translated is dropped (and reported); the rest is
  // applied, so one odd rule does not hand the whole sheet to a renderer
  // that reads CSS poorly.
  bool changed = false;
  for (auto& [element, map] : styled) {
    // The removal stands left of || so that it runs even when changed is already true.
    changed = element->removeAttribute(QStringLiteral("style")) || changed;
    for (const auto& [property, value] : map) {
      element->setAttribute(property, value.text);
      changed = true;
    }
  }
  for (XmlNode* style : styles) {
    auto& siblings = style->parent->children;
    std::erase_if(siblings, [style](const auto& child) { return child.get() == style; });
  }
  // With nothing translated or removed the caller gets the original text, not a rewritten one,
  // though there may still be warnings.
  if (styles.empty() && !changed) return {text, n.warnings};
  return {svg::writeXml(*document), n.warnings};
}

// Keeps order_ from least to most recently used, and each cache entry holds its text's position
// there, so the two must change together. A text that makes the normalization throw is not stored
// and is tried again on the next call.
SvgNormalizationResult SvgNormalizer::normalizeWithWarnings(const QString& text) {
  if (const auto found = cache_.find(text); found != cache_.end()) {
    // Copied out before the erasures, which end the entry that found points to.
    SvgNormalizationResult result = found->first;
    order_.erase(found->second);
    cache_.erase(found);
    order_.push_back(text);
    cache_.insert(text, std::make_pair(result, std::prev(order_.end())));
    return result;
  }
  SvgNormalizationResult result = normalizeSvgWithWarnings(text);
  if (text.size() <= kMaxCacheableLength) {
    order_.push_back(text);
    cache_.insert(text, std::make_pair(result, std::prev(order_.end())));
    if (int(order_.size()) > kMaxCacheEntries) {
      // The front text is the key to remove, so it must be read before it is popped.
      cache_.remove(order_.front());
      order_.pop_front();
    }
  }
  return result;
}

// Warnings are stored with the result, so they are reported on cache hits too. An empty warn
// discards them.
QString SvgNormalizer::normalize(const QString& text, const std::function<void(const QString&)>& warn) {
  SvgNormalizationResult result = normalizeWithWarnings(text);
  if (warn)
    for (const QString& warning : result.warnings) warn(warning);
  return result.text;
}

}  // namespace quillet
