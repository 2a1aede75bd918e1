/*
 * Asks ICU for a locale's readable name and falls back to the tag when either locale is invalid or
 * the language has no name.
 */
#include <application/i18n/locale_names.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace quillet {

QString localeDisplayName(const QString& tag, const QString& displayLocale) {
  // ICU's own names use underscores: "pt-BR" becomes "pt_BR".
  const QByteArray name = QString(tag).replace(QLatin1Char('-'), QLatin1Char('_')).toLatin1();
  const icu::Locale locale = icu::Locale::createFromName(name.constData());
  const icu::Locale display = icu::Locale::createFromName(displayLocale.toLatin1().constData());
  if (locale.isBogus() || display.isBogus()) return tag;
  // Without data for the language ICU gives its code back: no name then.
  icu::UnicodeString language;
  locale.getDisplayLanguage(display, language);
  if (language.isEmpty() || language == icu::UnicodeString(locale.getLanguage())) return tag;
  icu::UnicodeString text;
  locale.getDisplayName(display, text);
  // The length is passed because ICU's buffer need not end in a null; fromUtf16 copies it before
  // text goes away.
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.getBuffer()), text.length());
}

}  // namespace quillet
