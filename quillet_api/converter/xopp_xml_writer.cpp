/*
 * Turns a tree of elements into indented XML text, built up in one QString, and formats the
 * numbers that go into it. writeXmlDocument puts down the declaration and hands the root to
 * writeElement, which recurses through the children and passes attribute values and text through
 * appendEscaped. Escaping and the name check both walk the text by whole code points, so a
 * character stored as a surrogate pair is judged once, not as two halves. Element names are
 * written as given and must already be XML names.
 */
#include <quillet_api/converter/xopp_xml_writer.h>

#include <charconv>
#include <cmath>
#include <string>

namespace quillet::xopp_export {

void XmlAttributes::set(const QString& name, const QString& value) {
  // Overwriting in place keeps the attribute's position. As set() and setDefault() append only a
  // name that is missing, each name occurs at most once, which XML demands of an element.
  for (auto& entry : entries_) {
    if (entry.first == name) {
      entry.second = value;
      return;
    }
  }
  entries_.emplace_back(name, value);
}

void XmlAttributes::setDefault(const QString& name, const QString& value) {
  if (!find(name)) entries_.emplace_back(name, value);
}

void XmlAttributes::remove(const QString& name) {
  std::erase_if(entries_, [&](const auto& entry) { return entry.first == name; });
}

const QString* XmlAttributes::find(const QString& name) const {
  // The pointer leads into the vector, so it holds only until an attribute is added or removed.
  for (const auto& entry : entries_)
    if (entry.first == name) return &entry.second;
  return nullptr;
}

namespace {

bool isXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

bool isNameStartChar(char32_t c) {
  return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c) {
  return isNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Calls fn with every code point; a lone surrogate comes as itself, which
// no check above accepts.
template <class Fn>
void forEachCodePoint(const QString& text, Fn&& fn) {
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    // The bound is tested before the next unit is read, so a high surrogate at the very end comes
    // through alone. The pair D83D DE00 gives one call with 1F600.
    if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
      fn(QChar::surrogateToUcs4(c, text[i + 1]));
      ++i;
    } else {
      fn(char32_t(c.unicode()));
    }
  }
}

void appendCodePoint(QString& out, char32_t c) {
  if (QChar::requiresSurrogates(c)) {
    out += QChar(QChar::highSurrogate(c));
    out += QChar(QChar::lowSurrogate(c));
  } else {
    out += QChar(char16_t(c));
  }
}

// In attribute values, white space other than a plain space is written as a
// reference, so that attribute-value normalisation gives it back unchanged.
void appendEscaped(QString& out, const QString& text, bool attribute) {
  forEachCodePoint(text, [&](char32_t c) {
    if (!isXmlChar(c)) return;
    switch (c) {
      case '&': out += QLatin1String("&amp;"); return;
      case '<': out += QLatin1String("&lt;"); return;
      // Escaped everywhere, so that "]]>", which XML forbids in character data, cannot arise in
      // text.
      case '>': out += QLatin1String("&gt;"); return;
      // A reference in text too: a parser turns a raw carriage return into a line feed.
      case '\r': out += QLatin1String("&#13;"); return;
      case '"':
        if (attribute) {
          out += QLatin1String("&quot;");
          return;
        }
        break;
      case '\n':
        if (attribute) {
          out += QLatin1String("&#10;");
          return;
        }
        break;
      case '\t':
        if (attribute) {
          out += QLatin1String("&#9;");
          return;
        }
        break;
      default: break;
    }
    appendCodePoint(out, c);
  });
}

void writeElement(QString& out, const XmlElement& element, int depth) {
  out += QString(depth * 2, u' ');
  out += u'<';
  out += element.name;
  for (const auto& [name, value] : element.attributes.entries()) {
    if (!isXmlName(name)) continue;
    out += u' ';
    out += name;
    out += QLatin1String("=\"");
    appendEscaped(out, value, true);
    out += u'"';
  }
  // Children take precedence: text set beside them is not written.
  if (element.children.empty()) {
    if (element.text.isEmpty()) {
      out += QLatin1String("/>\n");
      return;
    }
    out += u'>';
    // No line break or indentation goes around the text, since a reader would take it as part of
    // the content.
    appendEscaped(out, element.text, false);
  } else {
    out += QLatin1String(">\n");
    for (const auto& child : element.children) writeElement(out, child, depth + 1);
    out += QString(depth * 2, u' ');
  }
  out += QLatin1String("</");
  out += element.name;
  out += QLatin1String(">\n");
}

}  // namespace

bool isXmlName(const QString& name) {
  // Without this an empty name would pass, as the loop below would never run.
  if (name.isEmpty()) return false;
  bool first = true;
  bool valid = true;
  forEachCodePoint(name, [&](char32_t c) {
    valid = valid && (first ? isNameStartChar(c) : isNameChar(c));
    first = false;
  });
  return valid;
}

QString writeXmlDocument(const XmlElement& root) {
  QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  writeElement(out, root, 0);
  return out;
}

QString formatNumber(double value) {
  // Stored documents cannot hold non-finite numbers (their JSON refuses
  // them); one built in memory is written as 0 so the file stays readable.
  if (!std::isfinite(value)) value = 0;
  const double magnitude = std::fabs(value);
  // Zero is kept out explicitly, or it would fall below 1e-6 and be written in exponent form.
  const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  char buffer[400];
  // Without a precision argument, to_chars gives the shortest digits that read back as the same
  // double.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                       exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  if (!exponent) {
    // Fixed form leaves out the point for whole numbers: 12 comes as "12" and becomes "12.0".
    if (text.find('.') == std::string::npos) text += ".0";
    return QString::fromStdString(text);
  }
  // to_chars pads the exponent to two digits ("1e-07"); drop the padding.
  std::size_t digits = text.find('e') + 2;
  while (digits + 1 < text.size() && text[digits] == '0') text.erase(digits, 1);
  // For "1e-07" the index starts at 3, past the sign; one zero goes, leaving "1e-7", and the loop
  // stops because the last digit must stay. "1e+21" is unchanged.
  return QString::fromStdString(text);
}

}  // namespace quillet::xopp_export
