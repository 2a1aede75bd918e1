/*
 * Asks ICU which plural keyword a count selects and translates that keyword into the enum; a
 * locale whose rules fail to load answers other for any count.
 */
#include <application/i18n/plural_rules.h>

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <map>
#include <memory>
#include <mutex>

namespace quillet {
namespace {

const icu::PluralRules* rulesFor(const QString& locale) {
  static std::mutex mutex;
  static std::map<QString, std::unique_ptr<icu::PluralRules>> cache;
  std::lock_guard lock(mutex);
  auto it = cache.find(locale);
  if (it == cache.end()) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(
        icu::PluralRules::forLocale(icu::Locale(locale.toLatin1().constData()), status));
    // A failure is stored as a null entry as well, so the load is not tried again for that locale
    // string.
    if (U_FAILURE(status)) rules.reset();
    it = cache.emplace(locale, std::move(rules)).first;
  }
  // The pointer stays valid after the lock is released, because entries are not erased or
  // replaced.
  return it->second.get();
}

}  // namespace

PluralCategory pluralCategory(const QString& locale, qint64 count) {
  const icu::PluralRules* rules = rulesFor(locale);
  if (!rules) return PluralCategory::other;
  const icu::UnicodeString keyword = rules->select(static_cast<double>(count));
  if (keyword == u"zero") return PluralCategory::zero;
  if (keyword == u"one") return PluralCategory::one;
  if (keyword == u"two") return PluralCategory::two;
  if (keyword == u"few") return PluralCategory::few;
  if (keyword == u"many") return PluralCategory::many;
  return PluralCategory::other;
}

}  // namespace quillet
