#pragma once

#include <QList>
#include <QStringView>

#include <vireo_core/locale/locale_tag.h>

namespace quillet {

// The application's 34 locales in the order that the application and the
// language setting offer them: whole languages alphabetically, Brazilian
// Portuguese after Portuguese, Traditional Chinese ("zh-Hant") before Chinese.
const QList<LocaleTag>& catalogueLocales();

// The locale the application runs in: the language setting's tag when it is
// set ("" is the system default), else the first of the system's preferred
// locales that the catalogue supports, else English. The result is an entry
// of catalogueLocales. A four-letter subtag is a script, so "zh-Hant" reads
// Traditional Chinese and "zh-TW" Chinese.
LocaleTag resolveAppLocale(QStringView languageSetting, const QList<LocaleTag>& systemLocales);

}  // namespace quillet
