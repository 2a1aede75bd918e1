/*
 * Reads a locale tag by position into language, script and country, and joins them again. The
 * language is lowercased but not checked for letters or length.
 */
#include <vireo_core/locale/locale_tag.h>

#include <QStringList>

namespace quillet {
namespace {

bool allLetters(QStringView part) {
  for (QChar c : part) {
    if (!(c >= u'a' && c <= u'z') && !(c >= u'A' && c <= u'Z')) return false;
  }
  // An empty subtag, such as the one after the dash in "en-", must not count as letters.
  return !part.isEmpty();
}

bool allDigits(QStringView part) {
  for (QChar c : part) {
    if (c < u'0' || c > u'9') return false;
  }
  return !part.isEmpty();
}

}  // namespace

LocaleTag LocaleTag::parse(QStringView tag) {
  LocaleTag result;
  const QString text = tag.trimmed().toString();
  if (text.isEmpty()) return result;
  QString normalised = text;
  normalised.replace(u'_', u'-');
  const QStringList parts = normalised.split(u'-');
  result.language = parts.first().toLower();
  qsizetype next = 1;
  if (next < parts.size() && parts[next].size() == 4 && allLetters(parts[next])) {
    result.script = parts[next].left(1).toUpper() + parts[next].mid(1).toLower();
    ++next;
  }
  // Only the subtag right after the language or script can be the country, so "de-1996-AT" yields
  // just "de".
  if (next < parts.size()) {
    const QString& part = parts[next];
    if ((part.size() == 2 && allLetters(part)) || (part.size() == 3 && allDigits(part))) {
      result.country = part.toUpper();
    }
  }
  return result;
}

QString LocaleTag::toTag() const {
  // Without a language the result is empty even if a script or country is set.
  if (language.isEmpty()) return {};
  QString tag = language;
  if (!script.isEmpty()) tag += u'-' + script;
  if (!country.isEmpty()) tag += u'-' + country;
  return tag;
}

}  // namespace quillet
