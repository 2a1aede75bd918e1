/*
 * Splits a page stem at its first dot into index and name, and joins the two again. "3.a.b" gives
 * index 3 and name "a.b", and "notes" gives -1 with the whole stem as its name.
 */
#include <quillet_api/models/document/page_stem.h>

namespace quillet {

namespace {

// A decimal integer with an optional sign.
std::optional<std::int64_t> parseIndex(QStringView text) {
  if (text.startsWith(u'+')) text = text.mid(1);
  if (text.isEmpty()) return std::nullopt;
  for (qsizetype i = 0; i < text.size(); ++i)
    if (!text[i].isDigit() && !(i == 0 && text[i] == u'-' && text.size() > 1)) return std::nullopt;
  // Digits alone are not enough: a number beyond 64 bits fails here.
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace

PageStem PageStem::parse(const QString& stem) {
  const qsizetype dot = stem.indexOf(u'.');
  if (dot < 0) return PageStem{-1, stem, stem};
  return PageStem{parseIndex(QStringView(stem).left(dot)).value_or(-1), stem.mid(dot + 1), stem};
}

QString PageStem::make(std::int64_t index, const QString& name) { return QString::number(index) + u'.' + name; }

}  // namespace quillet
