#pragma once

#include <QString>

namespace quillet {

enum class PluralCategory { zero, one, two, few, many, other };

// The CLDR plural category of an integer under a locale's rules ("en",
// "pt_BR", "zh_Hant"); other where the locale has no rules of its own.
// Thread-safe: the rules of each locale are loaded once and shared.
PluralCategory pluralCategory(const QString& locale, qint64 count);

}  // namespace quillet
