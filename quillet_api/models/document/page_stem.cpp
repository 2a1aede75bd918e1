/*
 * Converts between a page's number and shown name and the stem that stores both. Escaping and
 * unescaping must stay each other's inverse, or names would change on being stored and read.
 */
#include <quillet_api/models/document/page_stem.h>

namespace quillet {

namespace {

// A decimal integer with an optional sign.
std::optional<std::int64_t> parseIndex(QStringView text) {
  if (text.startsWith(u'+')) text = text.mid(1);
  if (text.isEmpty()) return std::nullopt;
  // A minus counts only in front of something else, so "-" alone is no number.
  for (qsizetype i = 0; i < text.size(); ++i)
    if (!text[i].isDigit() && !(i == 0 && text[i] == u'-' && text.size() > 1)) return std::nullopt;
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok);
  // Digits too large for 64 bits end here, and parse then gives -1.
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace

QString PageStem::escapeName(const QString& name) {
  QString out;
  out.reserve(name.size());
  for (QChar c : name) {
    // Escaping "%" too keeps a name that really contains "%2F" from being read back as "/".
    if (c == u'%')
      out += QStringLiteral("%25");
    else if (c == u'/')
      out += QStringLiteral("%2F");
    else if (c == u'\\')
      out += QStringLiteral("%5C");
    else
      out += c;
  }
  return out;
}

QString PageStem::unescapeName(const QString& stored) {
  if (!stored.contains(u'%')) return stored;
  QString out;
  out.reserve(stored.size());
  for (qsizetype i = 0; i < stored.size(); ++i) {
    const QStringView code = QStringView(stored).mid(i, 3);
    if (code.compare(u"%25", Qt::CaseInsensitive) == 0) {
      out += u'%';
    } else if (code.compare(u"%2F", Qt::CaseInsensitive) == 0) {
      out += u'/';
    } else if (code.compare(u"%5C", Qt::CaseInsensitive) == 0) {
      out += u'\\';
    } else {
      // Any other "%" is the name's own (names stored before it was escaped).
      out += stored[i];
      continue;
    }
    // Skips the rest of the code, so "%252F" becomes "%2F" and is not decoded again to "/".
    i += 2;
  }
  return out;
}

PageStem PageStem::parse(const QString& stem) {
  // The first dot divides: "3.v1.2" is page 3 named "v1.2".
  const qsizetype dot = stem.indexOf(u'.');
  if (dot < 0) return PageStem{-1, unescapeName(stem), stem};
  return PageStem{parseIndex(QStringView(stem).left(dot)).value_or(-1), unescapeName(stem.mid(dot + 1)), stem};
}

QString PageStem::renumbered(const QString& stem, std::int64_t index) {
  const qsizetype dot = stem.indexOf(u'.');
  // The stored name is not decoded: an old "1.100%" becomes "2.100%", not "2.100%25".
  return QString::number(index) + u'.' + (dot < 0 ? stem : stem.mid(dot + 1));
}

QString PageStem::make(std::int64_t index, const QString& name) {
  return QString::number(index) + u'.' + escapeName(name);
}

}  // namespace quillet
