#pragma once

#include <QString>

namespace quillet {

// The name of the locale `tag` ("pt-BR", "zh-Hant") in the language of
// `displayLocale` (an ICU or Qt locale name such as "de_DE"), from ICU's
// locale data; the tag itself where ICU has no name for it.
QString localeDisplayName(const QString& tag, const QString& displayLocale);

}  // namespace quillet
