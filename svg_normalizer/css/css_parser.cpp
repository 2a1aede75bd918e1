/*
 * Turns CSS text into a list of rule sets and at-rule placeholders, noting errors and reading on
 * where it can. The scanner moves through the text with pos_, finds a block by its braces, and
 * hands the text before it to parseSelector and the text inside it to parseDeclarations. Cutting
 * into blocks, lists and declarations steps over strings and escapes through skipQuoted, so
 * punctuation inside them splits nothing. A selector that cannot be read is marked by a part of
 * kind invalid and adds nothing to the error list.
 */
#include <svg_normalizer/css/css_parser.h>

#include <QRegularExpression>
#include <QSet>

namespace quillet::svg::css {

namespace {

// The last test also lets both halves of a surrogate pair through, so characters beyond 16 bits
// stay in one name.
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'-' || c == u'_' || c.unicode() >= 0x80; }

// Properties whose value this parser would split into others.
bool isShorthand(const QString& name) {
  // Entries must be lower case, since the name is lower-cased before the lookup.
  static const QSet<QString> names{"font",       "margin",      "padding",      "border",     "border-top",
                                   "border-right", "border-bottom", "border-left", "background", "list-style",
                                   "outline",    "border-width", "border-style", "border-color", "border-radius"};
  return names.contains(name.toLower());
}

class Scanner {
 public:
  // Keeps a reference to the text, which must outlive the scanner.
  explicit Scanner(const QString& text) : text_(text) {}

  StyleSheet parse() {
    StyleSheet sheet;
    // error() writes through this pointer, so it is set before anything can fail; it points at the
    // local sheet and is meant for use while parse runs.
    errors_ = &sheet.errors;
    while (true) {
      skipSpace();
      if (atEnd()) break;
      // The HTML comment marks are dropped but the text between them is still read as CSS. They
      // are looked for only where an item could start.
      if (text_.mid(pos_, 4) == QLatin1String("<!--")) {
        pos_ += 4;
        continue;
      }
      if (text_.mid(pos_, 3) == QLatin1String("-->")) {
        pos_ += 3;
        continue;
      }
      const QChar c = text_[pos_];
      if (c == u'}') {
        error(pos_, QStringLiteral("unexpected \"}\""));
        ++pos_;
        continue;
      }
      if (c == u'@') {
        skipAtRule();
        // An at-rule leaves an empty item, so its place among the rule sets stays visible although
        // its contents are not read.
        sheet.items.push_back(Item{});
        continue;
      }
      const qsizetype preludeStart = pos_;
      const qsizetype open = findAtDepthZero(pos_, u'{');
      // With no "{" left there is no later rule to resume at, so the rest of the text is given up.
      if (open < 0) {
        error(preludeStart, QStringLiteral("expected \"{\" after a selector"));
        break;
      }
      const QString prelude = text_.mid(preludeStart, open - preludeStart);
      const qsizetype close = matchingBrace(open);
      // An unclosed block runs to the end of the text and is still read: for "a{x:1" open is 1 and
      // the length is 5 - 1 - 1 = 3, giving "x:1".
      const QString block = text_.mid(open + 1, (close < 0 ? text_.size() : close) - open - 1);
      if (close < 0) error(open, QStringLiteral("unterminated block"));
      pos_ = close < 0 ? text_.size() : close + 1;
      Item item;
      item.isRuleSet = true;
      // The rule set is kept even so, with one selector that has no parts.
      if (prelude.trimmed().isEmpty()) error(preludeStart, QStringLiteral("expected a selector"));
      for (const QString& part : splitAtDepthZero(prelude, u',')) item.selectors.push_back(parseSelector(part));
      item.declarations = parseDeclarations(block, open + 1);
      sheet.items.push_back(std::move(item));
    }
    return sheet;
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  void skipSpace() {
    while (!atEnd() && text_[pos_].isSpace()) ++pos_;
  }

  void error(qsizetype at, const QString& message) {
    int line = 1, column = 1;
    for (qsizetype i = 0; i < at && i < text_.size(); ++i) {
      if (text_[i] == u'\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    errors_->push_back({line, column, message});
  }

  // Skips a string or an escape starting at i: the index after it, or i
  // when neither starts there.
  static qsizetype skipQuoted(const QString& s, qsizetype i) {
    // An escape covers two characters, so callers do not see an escaped quote or brace as
    // structure. The limit matters for a backslash at the very end.
    if (s[i] == u'\\') return std::min(i + 2, s.size());
    if (s[i] != u'"' && s[i] != u'\'') return i;
    const QChar quote = s[i++];
    while (i < s.size() && s[i] != quote) i += s[i] == u'\\' ? 2 : 1;
    // An unclosed string takes the rest of the text, and an escape at its end can push i past the
    // size, hence the limit.
    return std::min(i + 1, s.size());
  }

  // The index of c outside strings, parentheses and brackets, from i; -1.
  qsizetype findAtDepthZero(qsizetype i, QChar c) const {
    int depth = 0;
    while (i < text_.size()) {
      const QChar x = text_[i];
      if (const qsizetype after = skipQuoted(text_, i); after > i) {
        i = after;
        continue;
      }
      if (x == u'(' || x == u'[') ++depth;
      // A closer without an opener is ignored; a negative depth would hide every later match.
      if ((x == u')' || x == u']') && depth > 0) --depth;
      if (depth == 0 && x == c) return i;
      ++i;
    }
    return -1;
  }

  // Expects open to be at a "{", which takes the depth to 1. For "{a{b}c}" from 0 the inner pair
  // brings it back to 1 and the result is 6; -1 means the block is not closed.
  qsizetype matchingBrace(qsizetype open) const {
    int depth = 0;
    for (qsizetype i = open; i < text_.size();) {
      const QChar x = text_[i];
      if (const qsizetype after = skipQuoted(text_, i); after > i) {
        i = after;
        continue;
      }
      if (x == u'{') ++depth;
      if (x == u'}' && --depth == 0) return i;
      ++i;
    }
    return -1;
  }

  void skipAtRule() {
    // Up to a ";" or through a block, whichever comes first.
    for (qsizetype i = pos_; i < text_.size();) {
      const QChar x = text_[i];
      if (const qsizetype after = skipQuoted(text_, i); after > i) {
        i = after;
        continue;
      }
      if (x == u';') {
        pos_ = i + 1;
        return;
      }
      if (x == u'{') {
        // The whole block is passed over, so rules nested in an at-rule do not reach the sheet.
        const qsizetype close = matchingBrace(i);
        if (close < 0) error(i, QStringLiteral("unterminated block"));
        pos_ = close < 0 ? text_.size() : close + 1;
        return;
      }
      ++i;
    }
    // Neither end was found, so the at-rule takes the remaining text and parse stops after it.
    pos_ = text_.size();
  }

  // Parts of s between separators outside strings, parentheses, brackets
  // and braces.
  QStringList splitAtDepthZero(const QString& s, QChar separator) const {
    QStringList parts;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size();) {
      const QChar x = s[i];
      if (const qsizetype after = skipQuoted(s, i); after > i) {
        i = after;
        continue;
      }
      if (x == u'(' || x == u'[' || x == u'{') ++depth;
      if ((x == u')' || x == u']' || x == u'}') && depth > 0) --depth;
      if (depth == 0 && x == separator) {
        parts.push_back(s.mid(start, i - start));
        start = i + 1;
      }
      ++i;
    }
    // The last part is added even when empty, so n separators give n + 1 parts: ":is(a,b),c"
    // splits into ":is(a,b)" and "c", and an empty text into one empty part.
    parts.push_back(s.mid(start));
    return parts;
  }

  // Works in two passes: the first cuts the block into parts and flags those that hold a nested
  // rule, the second sorts the parts into kinds. "fill:red;g{x:1}y:2" is cut into "fill:red",
  // "g{x:1}" and "y:2", with only the middle one flagged.
  std::vector<Declaration> parseDeclarations(const QString& block, qsizetype offset) {
    std::vector<Declaration> declarations;
    // A rule nested in the block ends its own part at its "}".
    QString flat;
    QStringList parts;
    int depth = 0;
    qsizetype start = 0;
    // Runs parallel to parts: each push to one needs a push to the other, since the second pass
    // reads both by the same index.
    std::vector<bool> nested;
    bool sawBrace = false;
    for (qsizetype i = 0; i < block.size();) {
      const QChar x = block[i];
      if (const qsizetype after = skipQuoted(block, i); after > i) {
        i = after;
        continue;
      }
      if (x == u'(' || x == u'[' || x == u'{') {
        if (x == u'{') sawBrace = true;
        ++depth;
      }
      if ((x == u')' || x == u']' || x == u'}') && depth > 0) {
        --depth;
        if (x == u'}' && depth == 0) {
          parts.push_back(block.mid(start, i + 1 - start));
          nested.push_back(true);
          start = i + 1;
          sawBrace = false;
          ++i;
          continue;
        }
      }
      if (depth == 0 && x == u';') {
        parts.push_back(block.mid(start, i - start));
        nested.push_back(sawBrace);
        start = i + 1;
        sawBrace = false;
      }
      ++i;
    }
    parts.push_back(block.mid(start));
    // A brace still open at the end marks the last part as nested, as in the block "b{c:1".
    nested.push_back(sawBrace);
    (void)offset;
    for (qsizetype p = 0; p < parts.size(); ++p) {
      const QString source = parts[p].trimmed();
      // Doubled or trailing semicolons leave empty parts, which are not declarations.
      if (source.isEmpty()) continue;
      Declaration d;
      d.source = source;
      // A nested rule keeps just its source; its name stays empty and its contents are not parsed.
      if (nested[std::size_t(p)]) {
        d.kind = Declaration::Kind::nested;
        declarations.push_back(d);
        continue;
      }
      // The first colon divides name from value, so a value may contain more of them.
      const qsizetype colon = source.indexOf(u':');
      // Without a colon the name is the first word, and the value missing.
      QString name = colon < 0 ? source.section(QRegularExpression(QStringLiteral("\\s")), 0, 0)
                               : source.left(colon).trimmed();
      if (name.startsWith(u'*')) {
        d.starHack = true;
        name = name.mid(1);
      }
      d.name = name;
      if (colon >= 0) {
        static const QRegularExpression important(QStringLiteral("!\\s*important\\s*$"),
                                                  QRegularExpression::CaseInsensitiveOption);
        QString value = source.mid(colon + 1).trimmed();
        // The mark is removed before the value is tested, so "fill: !important" is important but
        // has no value.
        d.important = value.contains(important);
        if (d.important) value = value.remove(important).trimmed();
        d.hasValue = !value.isEmpty();
      }
      // Tested after the star is gone, so "*margin" is still a shorthand.
      if (name.startsWith(QLatin1String("--")))
        d.kind = Declaration::Kind::variable;
      else if (isShorthand(name))
        d.kind = Declaration::Kind::shorthand;
      declarations.push_back(d);
    }
    return declarations;
  }

  // Moves i past the name and returns it with its backslashes kept, not decoded. The result is
  // empty, and i unmoved, when no name starts here; after a final backslash i may be one past the
  // end, so callers must test i < size.
  static QString readIdent(const QString& s, qsizetype& i) {
    const qsizetype start = i;
    while (i < s.size() && (isIdentChar(s[i]) || s[i] == u'\\')) i += s[i] == u'\\' ? 2 : 1;
    return s.mid(start, std::min(i, s.size()) - start);
  }

  // Reads left to right, holding the combinator seen since the last compound in pending and
  // whether a compound is being extended in compoundOpen. "g > .a.b" gives g with none, .a with
  // child and .b with none.
  static Selector parseSelector(const QString& part) {
    Selector selector;
    selector.source = part.trimmed();
    const QString s = selector.source;
    qsizetype i = 0;
    Combinator pending = Combinator::none;
    bool compoundOpen = false;
    auto add = [&](SimpleSelector simple) {
      simple.combinator = compoundOpen ? Combinator::none : pending;
      if (!compoundOpen && selector.simples.empty() && pending == Combinator::descendant)
        simple.combinator = Combinator::none;
      selector.simples.push_back(std::move(simple));
      compoundOpen = true;
      pending = Combinator::none;
    };
    // Adds the marker after the parts already read and gives up on the rest of this selector; its
    // source text remains.
    auto invalid = [&] {
      SimpleSelector bad;
      bad.kind = SimpleSelector::Kind::invalid;
      add(bad);
      return selector;
    };
    while (i < s.size()) {
      const QChar c = s[i];
      if (c.isSpace()) {
        while (i < s.size() && s[i].isSpace()) ++i;
        // A space counts as a combinator only straight after a compound, so the one after ">"
        // leaves child in place.
        if (compoundOpen) pending = Combinator::descendant;
        compoundOpen = false;
        continue;
      }
      if (c == u'>' || c == u'+' || c == u'~') {
        // A descendant set by a space may be replaced, as in "a > b", but two written combinators
        // in a row are refused.
        if (pending != Combinator::none && pending != Combinator::descendant) return invalid();
        pending = c == u'>' ? Combinator::child : c == u'+' ? Combinator::adjacent : Combinator::sibling;
        // A combinator first still counts, so that it can be refused.
        if (selector.simples.empty() && !compoundOpen) {
          ++i;
          while (i < s.size() && s[i].isSpace()) ++i;
          continue;
        }
        compoundOpen = false;
        ++i;
        continue;
      }
      SimpleSelector simple;
      if (c == u'*' || c == u'|' || isIdentChar(c) || c == u'\\') {
        QString name;
        if (c == u'*') {
          ++i;
          name = QStringLiteral("*");
        } else if (c != u'|') {
          name = readIdent(s, i);
        }
        // "|" followed by "=" is an operator, not a namespace bar.
        if (i < s.size() && s[i] == u'|' && (i + 1 >= s.size() || s[i + 1] != u'=')) {
          ++i;
          if (i < s.size() && s[i] == u'*')
            ++i;
          else
            readIdent(s, i);
          simple.kind = SimpleSelector::Kind::namespaced;
        } else {
          simple.kind = name == QLatin1String("*") ? SimpleSelector::Kind::universal : SimpleSelector::Kind::type;
        }
        // For a namespaced selector this is the prefix; the local name was read past and is not
        // kept.
        simple.name = name;
        if (name.isEmpty() && simple.kind == SimpleSelector::Kind::type) return invalid();
        add(simple);
        continue;
      }
      if (c == u'.' || c == u'#') {
        ++i;
        simple.kind = c == u'.' ? SimpleSelector::Kind::className : SimpleSelector::Kind::id;
        simple.name = readIdent(s, i);
        if (simple.name.isEmpty()) return invalid();
        add(simple);
        continue;
      }
      if (c == u'[') {
        const qsizetype close = s.indexOf(u']', i);
        if (close < 0) return invalid();
        const QString inside = s.mid(i + 1, close - i - 1).trimmed();
        i = close + 1;
        static const QRegularExpression attribute(
            QStringLiteral("^([A-Za-z_\\-\\x{80}-\\x{FFFF}][A-Za-z0-9_\\-:\\x{80}-\\x{FFFF}]*)\\s*"
                           "(?:([~|^$*]?=)\\s*(?:\"([^\"]*)\"|'([^']*)'|([A-Za-z0-9_\\-\\x{80}-\\x{FFFF}]+)))?$"));
        const auto match = attribute.match(inside);
        // Comes before the match test, because the pattern does not accept a namespace bar in the
        // name.
        if (inside.contains(u'|') && !inside.contains(QLatin1String("|="))) {
          simple.kind = SimpleSelector::Kind::namespaced;
          add(simple);
          continue;
        }
        if (!match.hasMatch()) return invalid();
        simple.kind = SimpleSelector::Kind::attribute;
        simple.name = match.captured(1);
        simple.op = match.captured(2);
        // At most one of the three captures, double-quoted, single-quoted or bare, holds text, so
        // joining them picks it.
        simple.value = match.captured(3) + match.captured(4) + match.captured(5);
        add(simple);
        continue;
      }
      if (c == u':') {
        ++i;
        const bool element = i < s.size() && s[i] == u':';
        if (element) ++i;
        simple.name = readIdent(s, i);
        if (simple.name.isEmpty()) return invalid();
        simple.kind = element ? SimpleSelector::Kind::pseudoElement : SimpleSelector::Kind::pseudoClass;
        if (i < s.size() && s[i] == u'(') {
          // Counts parentheses to find the end of the argument, which is dropped. A single-colon
          // "not" is marked negation and other functional forms invalid, but reading goes on after
          // them.
          int depth = 0;
          for (; i < s.size(); ++i) {
            if (s[i] == u'(') ++depth;
            if (s[i] == u')' && --depth == 0) break;
          }
          if (i >= s.size()) return invalid();
          ++i;
          if (!element && simple.name.compare(QLatin1String("not"), Qt::CaseInsensitive) == 0)
            simple.kind = SimpleSelector::Kind::negation;
          else
            simple.kind = SimpleSelector::Kind::invalid;
        }
        add(simple);
        continue;
      }
      return invalid();
    }
    // A combinator left at the end, as in "a >", makes the selector invalid, while an empty text
    // returns with no parts.
    if (selector.simples.empty() || pending != Combinator::none) {
      if (!selector.simples.empty() || pending != Combinator::none) return invalid();
    }
    return selector;
  }

  const QString& text_;
  // Each pass of the loop in parse moves this forward or leaves the loop, which is what makes it
  // end.
  qsizetype pos_ = 0;
  std::vector<ParseError>* errors_ = nullptr;
};

}  // namespace

StyleSheet parseStyleSheet(const QString& text) { return Scanner(text).parse(); }

}  // namespace quillet::svg::css
