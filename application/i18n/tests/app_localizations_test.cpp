/*
 * Checks translated messages from the stored data to the finished text: which catalogue a locale
 * tag selects, which text a catalogue falls back to, which plural form a count takes and where the
 * arguments land. Two tests walk the JSON files under i18n/messages and so follow the data; most
 * others compare exact wordings, which have to change together with the translations. The usual
 * path is a tag that app() turns into a catalogue, a message method called on it with counts or
 * texts, and a comparison with the expected string. Separate tests cover the choice of the
 * application's locale and the scopes installed on QObjects, both of which end in English when
 * nothing else applies.
 */
#include <application/i18n/app_localizations.h>
#include <application/i18n/locale_resolution.h>
#include <application/i18n/message_format.h>
#include <application/shell/tests/widget_application.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QRegularExpression>

#include <tools/l10ngen/catalogue_check.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillet {
namespace {

using Message = AppLocalizations::Message;

// The lookup throws std::invalid_argument for a locale it does not support, so a mistyped tag in a
// table ends the test with an exception instead of quietly comparing English texts.
std::shared_ptr<const AppLocalizations> app(const char* tag) {
  return lookupAppLocalizations(LocaleTag::parse(QString::fromLatin1(tag)));
}

// The argument names of a message in the order arguments.json gives them.
QStringList orderedArgumentNames(const QString& key) {
  // The lambda runs once, on the first call, and the map is kept for later calls, so the file is
  // not parsed again for each locale and message.
  static const QMap<QString, QStringList> names = [] {
    QFile file(QStringLiteral(QUILLET_APPLICATION_SOURCE_DIR "/i18n/messages/arguments.json"));
    QMap<QString, QStringList> found;
    // With an unreadable file the map stays empty and each key gives an empty list; formatWith
    // then reports "0 arguments" for the message, so the failure does not pass unnoticed.
    if (!file.open(QIODevice::ReadOnly)) return found;
    // QJsonObject sorts its keys; the declared order is read off the text.
    const QString text = QString::fromUtf8(file.readAll());
    // Matches a quoted key followed by an object and captures the object's body up to the first
    // closing brace. This relies on the argument objects being flat: a nested object would cut the
    // body short and lose the names after it.
    const QRegularExpression entry(QStringLiteral("\"(\\w+)\":\\s*\\{([^}]*)\\}"));
    // The colon after the closing quote separates names from values: in a body like "page": "int"
    // the pattern finds page and passes over int.
    const QRegularExpression name(QStringLiteral("\"(\\w+)\":"));
    for (auto match = entry.globalMatch(text); match.hasNext();) {
      const auto m = match.next();
      QStringList order;
      for (auto inner = name.globalMatch(m.captured(2)); inner.hasNext();) order << inner.next().captured(1);
      found.insert(m.captured(1), order);
    }
    return found;
  }();
  // An unknown key gives an empty list, the same as a message without arguments.
  return names.value(key);
}

// formatMessage takes an initializer_list, whose length is fixed where it is written, so a vector
// of run-time size needs one case per length. A message with four arguments needs a new case here;
// until then it fails the test and returns its raw pattern.
QString formatWith(const QString& pattern, const std::vector<MessageArgument>& values, const QString& locale) {
  switch (values.size()) {
    case 1: return formatMessage(pattern, {values[0]}, locale);
    case 2: return formatMessage(pattern, {values[0], values[1]}, locale);
    case 3: return formatMessage(pattern, {values[0], values[1], values[2]}, locale);
    default: ADD_FAILURE() << values.size() << " arguments"; return pattern;
  }
}

TEST(AppLocalizationsData, everyLocaleReadsItsOwnTextsThenItsParentsThenEnglish) {
  // Adding or removing a message means changing this number too. The assertion ends the test
  // before the comparison with the data, so a stale count is reported on its own.
  ASSERT_EQ(AppLocalizations::messageCount, 890);
  const QString folder = QStringLiteral(QUILLET_APPLICATION_SOURCE_DIR "/i18n/messages");
  // Patterns are stored with numbered arguments; the examples below check them.
  QFile config(QStringLiteral(QUILLET_APPLICATION_SOURCE_DIR "/i18n/app_localizations.json"));
  ASSERT_TRUE(config.open(QIODevice::ReadOnly));
  // The texts that are empty on purpose, taken from the same configuration that names them. A
  // missing "emptyTexts" entry reads as an empty object, which exempts no text.
  const QJsonObject keptEmpty = QJsonDocument::fromJson(config.readAll()).object().value("emptyTexts").toObject();
  l10ncheck::expectMatchesData<AppLocalizations>(
      folder, lookupAppLocalizations, l10ncheck::readTexts(folder, QStringLiteral("arguments")), keptEmpty);
}

// Every message with arguments, in every locale, for counts that reach each
// plural category: it formats (a pattern the formatter cannot read comes back
// raw, with its numbered placeholders), shows each text argument, and shows a
// count wherever a form other than zero and one is chosen.
TEST(AppLocalizationsData, everyPatternFormatsInEveryLocaleAndKeepsItsArguments) {
  const QString folder = QStringLiteral(QUILLET_APPLICATION_SOURCE_DIR "/i18n/messages");
  const QJsonObject arguments = l10ncheck::readTexts(folder, QStringLiteral("arguments"));
  // Matches the start of both placeholder kinds, "{0}" and "{0,plural,...", but not a brace
  // followed by a letter, so a literal "{date}" in a text would not count as unformatted.
  const QRegularExpression raw(QStringLiteral("\\{\\d"));
  for (const LocaleTag& locale : catalogueLocales()) {
    const auto catalogue = lookupAppLocalizations(locale);
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
      const auto message = AppLocalizations::messageForKey(it.key());
      // Has to be an assertion: it leaves the test before the next line dereferences the result
      // for a key that the catalogue does not know.
      ASSERT_TRUE(message) << it.key().toStdString();
      const QString pattern = catalogue->messageText(*message);
      // A text meant to be empty ("emptyTexts": the Chinese welcome) shows nothing.
      if (pattern.isEmpty()) continue;
      const QJsonObject kinds = it.value().toObject();
      // Chosen for the last-digit rules as well as for size. In Russian 1, 21 and 101 are "one", 2
      // and 3 "few", 0, 5 and 11 "many"; in Arabic 3 and 5 are "few", 11 and 21 "many", 101
      // "other". Each integer argument of a message receives the same count.
      for (const qint64 count : {0, 1, 2, 3, 5, 11, 21, 101}) {
        std::vector<MessageArgument> values;
        QStringList texts;
        // The arguments in their declared order (a JSON object keeps it in the file only).
        const QStringList names = orderedArgumentNames(it.key());
        for (const QString& name : names) {
          if (kinds.value(name).toString() == u"int") {
            values.emplace_back(count);
          } else {
            // The angle quotes and the argument's own name make each inserted text distinct, so
            // finding it in the result shows that this argument was inserted, not a similar word
            // of the translation or another argument.
            texts << QStringLiteral("\u2039%1\u203a").arg(name);
            values.emplace_back(texts.back());
          }
        }
        const QString text = formatWith(pattern, values, catalogue->canonicalLocale());
        const std::string where = catalogue->variantName().toStdString() + " " + it.key().toStdString() + " " +
                                  std::to_string(count);
        EXPECT_FALSE(text.contains(raw)) << where << ": " << text.toStdString();
        for (const QString& shown : texts) EXPECT_TRUE(text.contains(shown)) << where << ": " << text.toStdString();
        // Forms are chosen by the first argument, so the check applies when that one is an
        // integer. Counts 0 and 1 are left out because a form such as "No pages" may omit the
        // number. From 2 up it must appear, even where 21 falls in the "one" category, since a one
        // form without the count serves exactly 1.
        if (count >= 2 && !names.isEmpty() && kinds.value(names.front()).toString() == u"int") {
          EXPECT_TRUE(text.contains(QString::number(count))) << where << ": " << text.toStdString();
        }
      }
    }
  }
}

// Guards characters that escaping between the JSON and the catalogue could change: backslashes,
// line breaks, quotes and non-ASCII punctuation. It also keeps three full stops ("Loading...")
// apart from the single ellipsis character ("Manage presets…"), which look alike but compare as
// different.
TEST(AppLocalizationsData, textsKeepTheirSpecialCharacters) {
  const auto en = app("en");
  EXPECT_EQ(en->calibratedZoomDescription(),
            QString::fromUtf8("Use your display calibration so 100% zoom matches the document\u2019s printed size."));
  EXPECT_TRUE(en->localConnectionDirectoryDescription().contains(QStringLiteral("C:\\path\\to\\folder")));
  EXPECT_TRUE(en->connectionNameDescription().contains(QStringLiteral(".\n\nExample: Nextcloud.")));
  EXPECT_TRUE(en->webDavUrlDescription().contains(QStringLiteral("URL.\n\nExample: https://")));
  EXPECT_TRUE(en->webDavUrlDescription().endsWith(QStringLiteral("/remote.php/dav/files/USERNAME/")));
  EXPECT_TRUE(en->connectionPasswordDescription().contains(QString::fromUtf8("Personal settings \u2192 Security")));
  EXPECT_EQ(en->loading(), QStringLiteral("Loading..."));
  EXPECT_EQ(en->managePresets(), QString::fromUtf8("Manage presets\u2026"));
  EXPECT_EQ(en->limitViewportToPositiveCoordinates(), QStringLiteral("Limit Viewport to positive coordinates"));
  EXPECT_EQ(en->aspectRatioHint(), QStringLiteral("eg. 16:9 or 1.5"));
  EXPECT_EQ(app("de")->aspectRatioHint(), QStringLiteral("z. B. 16:9 oder 1,5"));
  // Equal to the English text, unlike the German one above, which has its own wording and a
  // decimal comma.
  EXPECT_EQ(app("zh")->aspectRatioHint(), QStringLiteral("eg. 16:9 or 1.5"));
  EXPECT_EQ(en->messageText(Message::areaAsInitial), QStringLiteral("Open area as initial view"));
  // These endings and the word "Hidden" hold in each offered locale, so a translation that changes
  // them fails here although its own data is consistent.
  for (const LocaleTag& locale : catalogueLocales()) {
    const auto catalogue = lookupAppLocalizations(locale);
    EXPECT_EQ(catalogue->hidden(), QStringLiteral("Hidden"));
    EXPECT_TRUE(catalogue->saveExportSelection().endsWith(QChar(0x2026)));
    EXPECT_TRUE(catalogue->saving().endsWith(QStringLiteral("...")));
  }
}

// One row of the lookup table. The tag is given as language, script and country, in that order,
// and an empty string leaves a part out.
struct LookupCase {
  LocaleTag locale;
  const char* variant;  // nullptr: unsupported
};

TEST(AppLocalizationsLookup, picksTheVariantByScriptCountryAndLanguage) {
  // Script decides first, then country, then language. "zh" with script Hant gives zh_Hant
  // whatever the country, while "zh" with country TW and no script gives plain zh. "pt" with
  // script Latn and country BR still reaches pt_BR, and a script without a variant, as in "sr"
  // with Latn, falls through to the language. The old codes iw, in and mo are read as he, id and
  // ro.
  const LookupCase cases[] = {
      {{"zh", "Hant", ""}, "zh_Hant"}, {{"zh", "Hant", "TW"}, "zh_Hant"},
      {{"zh", "", "TW"}, "zh"},        {{"zh", "", "Hant"}, "zh"},  // a country, however it reads, is not a script
      {{"zh", "Hans", "CN"}, "zh"},    {{"pt", "", "BR"}, "pt_BR"},
      {{"pt", "Latn", "BR"}, "pt_BR"}, {{"pt", "", "PT"}, "pt"},
      {{"pt", "Latn", ""}, "pt"},      {{"en", "", "US"}, "en"},
      {{"de", "", "AT"}, "de"},        {{"sr", "Latn", "RS"}, "sr"},
      {{"iw", "", ""}, "he"},          {{"iw", "", "IL"}, "he"},
      {{"in", "", ""}, "id"},          {{"mo", "", ""}, "ro"},
      {{"th", "", ""}, "th"},          {{"xx", "", ""}, nullptr},
      {{"ji", "", ""}, nullptr},  // Yiddish, once "ji", is not offered
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.locale.toTag().toStdString());
    // isSupported and load have to agree: where the first says no, the second must throw rather
    // than hand out English.
    EXPECT_EQ(AppLocalizations::delegate.isSupported(c.locale), c.variant != nullptr);
    if (c.variant) {
      const auto catalogue = AppLocalizations::delegate.load(c.locale);
      EXPECT_EQ(catalogue->variantName(), QString::fromLatin1(c.variant));
      EXPECT_EQ(catalogue->canonicalLocale(), QString::fromLatin1(c.variant));
    } else {
      EXPECT_THROW(AppLocalizations::delegate.load(c.locale), std::invalid_argument);
    }
  }
  EXPECT_FALSE(AppLocalizations::delegate.shouldReload(AppLocalizations::delegate));
}

TEST(AppLocalizationsLookup, unsupportedLocaleNamesItselfInTheError) {
  try {
    lookupAppLocalizations(LocaleTag{"xx", "Latn", "DD"});
    // Reached only if the lookup returns; without it a lookup that stopped throwing would let the
    // test pass with nothing checked.
    FAIL();
  } catch (const std::invalid_argument& e) {
    // Compares the characters, as what() returns a pointer. The country is given as DD and
    // expected as DE, its registered replacement, so the message shows the tag in its canonical
    // form, in the same way as "iw" is looked up as "he".
    EXPECT_STREQ(e.what(),
                 "AppLocalizations.delegate failed to load unsupported locale \"xx_Latn_DE\". This is likely an "
                 "issue with the localizations generation tool. Please file an issue on GitHub with a reproducible "
                 "sample app and the l10ngen configuration that was used.");
  }
}

// Brazilian Portuguese holds its own texts over Portuguese, and Traditional Chinese over Chinese.
// areaIndex and transitionDurationValue here come out in the parent's wording, while welcome
// differs between pt-BR and pt.
TEST(AppLocalizationsLookup, derivedVariantsFallBackToTheirParent) {
  const auto ptBr = app("pt-BR");
  EXPECT_EQ(ptBr->canonicalLocale(), QStringLiteral("pt_BR"));
  EXPECT_EQ(ptBr->areaIndex(2), QString::fromUtf8("Área 2"));  // Portuguese
  EXPECT_EQ(ptBr->transitionDurationValue(QStringLiteral("0.5")), QString::fromUtf8("Transição 0.5"));
  EXPECT_EQ(ptBr->welcome(QStringLiteral("Velvet Comet")), QStringLiteral("Ei, esta é a Quillet Tovari Velvet Comet"));
  EXPECT_EQ(app("pt")->welcome(QStringLiteral("X")), QString::fromUtf8("Olá, este é o Tovari Quillet X"));
  EXPECT_EQ(app("zh-Hant")->welcome(QStringLiteral("X")), QString::fromUtf8("嗨，這是 Tovari Quillet X"));
  // An intentionally empty text is a text of its own: it must not be replaced by the English
  // welcome. QString treats null and empty as equal, so the comparison accepts either.
  EXPECT_EQ(app("zh")->welcome(QStringLiteral("X")), QString());
  EXPECT_EQ(app("zh-Hant")->toolOnToolbarShort(3), QString::fromUtf8("工具列位置：3"));
}

using Build = std::function<QString(const AppLocalizations&, qint64)>;

// One message in one locale with its expected text at 0, 1, 2 and 21. The four counts tell apart
// an explicit zero form, the exact one, the plain plural, and languages whose singular returns at
// 21. The texts are UTF-8 and are converted when compared.
struct CountCase {
  const char* locale;
  const char* what;
  Build build;
  const char* forZero;
  const char* forOne;
  const char* forTwo;
  const char* forTwentyOne;
};

TEST(AppLocalizationsPlurals, countsZeroOneTwoAndTwentyOne) {
  const Build pages = [](const AppLocalizations& l, qint64 n) { return l.countPages(n); };
  const Build elements = [](const AppLocalizations& l, qint64 n) { return l.countElements(n); };
  const Build pdf = [](const AppLocalizations& l, qint64 n) { return l.pdfExportSummary(n); };
  const Build images = [](const AppLocalizations& l, qint64 n) {
    return l.imageExportSummary(n, QStringLiteral("PNG"));
  };
  // Ukrainian pages show the steps: 0 has a zero form; 21 is in category "one" and that form shows
  // its count, so it gives "21 сторінка"; 2 is "few", for which the message has no form, so it
  // takes the other form, "2 Сторінки". Chinese has just the category "other", yet its texts at 0
  // and 1 differ because the zero and one forms are matched by the number itself.
  const CountCase cases[] = {
      {"en", "pages", pages, "No pages", "1 page", "2 pages", "21 pages"},
      {"en", "pdf", pdf, "0 pages · One PDF", "1 page · One PDF", "2 pages · One PDF", "21 pages · One PDF"},
      {"en", "images", images, "0 PNG images", "1 PNG image", "2 PNG images", "21 PNG images"},
      // English fallbacks follow English rules: French "one" covers 0, and
      // Serbian "one" covers 21.
      {"fr", "images", images, "0 PNG images", "1 PNG image", "2 PNG images", "21 PNG images"},
      // A one form that shows its count serves every count of the category:
      // French reads 0 in the singular.
      {"fr", "pdf", pdf, "0 page · Un PDF", "1 page · Un PDF", "2 pages · Un PDF", "21 pages · Un PDF"},
      {"pt", "images", images, "0 PNG images", "1 PNG image", "2 PNG images", "21 PNG images"},
      // Portuguese "one" covers 0 as well, but a one form that writes the
      // digit stands for 1 alone.
      {"pt", "pdf", pdf, "0 páginas · Um PDF", "1 página · Um PDF", "2 páginas · Um PDF", "21 páginas · Um PDF"},
      {"sr", "pdf", pdf, "0 pages · One PDF", "1 page · One PDF", "2 pages · One PDF", "21 pages · One PDF"},
      {"uk", "pages", pages, "Немає сторінок", "1 сторінка", "2 Сторінки", "21 сторінка"},
      {"zh-Hant", "pages", pages, "沒有頁面", "共 1 頁", "共 2 頁", "共 21 頁"},
      {"zh-Hant", "elements", elements, "沒有元素", "1 個元素", "共有 2 個元素", "共有 21 個元素"},
      {"zh", "pages", pages, "没有页面", "1页面", "2 页", "21 页"},
      {"zh", "elements", elements, "没有元素", "元素", "元素2 元素", "元素21 元素"},
      {"zh", "pdf", pdf, "0 一个PDF", "1页 · 一个PDF", "2 一个PDF", "21 一个PDF"},
      {"ko", "elements", elements, "0개 요소", "요소 1개", "2개 요소", "21개 요소"},
      {"he", "pages", pages, "אין עמודים", "עמוד אחד", "2 עמודים", "21 עמודים"},
      {"ar", "elements", elements, "لا توجد عناصر", "عنصر 1", "2 عناصر", "21 عناصر"},
      {"ar", "pdf", pdf, "0 صفحات · ملف PDF واحد", "صفحة واحدة · ملف PDF واحد", "2 صفحات · ملف PDF واحد",
       "21 صفحات · ملف PDF واحد"},
      {"da", "pdf", pdf, "0 sider · One PDF", "1 side · One PDF", "2 sider · One PDF", "21 sider · One PDF"},
      {"tr", "pages", pages, "No pages", "1 page", "2 pages", "21 pages"},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.what);
    const auto catalogue = app(c.locale);
    EXPECT_EQ(c.build(*catalogue, 0), QString::fromUtf8(c.forZero));
    EXPECT_EQ(c.build(*catalogue, 1), QString::fromUtf8(c.forOne));
    EXPECT_EQ(c.build(*catalogue, 2), QString::fromUtf8(c.forTwo));
    EXPECT_EQ(c.build(*catalogue, 21), QString::fromUtf8(c.forTwentyOne));
  }
}

// A form is chosen by the first argument of a pattern, while this message has two counts that vary
// independently. Pairs such as (1, 0) and (21, 1) would read wrongly if one count decided for
// both: "1 storage location" has to stand beside "0 records".
TEST(AppLocalizationsPlurals, cleanupFeedbackChoosesEachPartForItsOwnCount) {
  const auto en = app("en");
  EXPECT_EQ(en->persistentStateCleanupFeedback(1, 0),
            QStringLiteral("Cleaned up 1 storage location; removed 0 records."));
  EXPECT_EQ(en->persistentStateCleanupFeedback(21, 1),
            QStringLiteral("Cleaned up 21 storage locations; removed 1 record."));
  // Ukrainian has no text of its own here, so the English one is used with English rules. Under
  // Ukrainian rules 21 would be "one"; the expected text keeps the plural in both parts.
  EXPECT_EQ(app("uk")->persistentStateCleanupFeedback(21, 21),
            QStringLiteral("Cleaned up 21 storage locations; removed 21 records."));
  // The pieces between and after the two parts are each language's own.
  EXPECT_EQ(app("es")->persistentStateCleanupFeedback(1, 2),
            QString::fromUtf8("¡Se limpió 1 ubicación de almacenamiento! ¡ se eliminaron 2 registros"));
  EXPECT_EQ(app("it")->persistentStateCleanupFeedback(2, 1),
            QStringLiteral("Ripulite 2 posizioni di archiviazione rimosso 1 record"));
  EXPECT_EQ(app("pt-BR")->persistentStateCleanupFeedback(3, 1),
            QStringLiteral("Limpos 3 locais de armazenamento removido 1 registro"));
  EXPECT_EQ(app("nl")->persistentStateCleanupFeedback(1, 3),
            QStringLiteral("1 opslaglocatie opgeschoond; 3 records verwijderd"));
}

// Spanish, Italian and Portuguese put whole millions in the CLDR category "many", which adds a
// preposition before the noun. 1000000 therefore gives "1000000 de páginas", while 1000001 is back
// in "other" and gives "1000001 páginas". The digits stay ungrouped at this size too.
TEST(AppLocalizationsPlurals, millionsTakeTheManyFormWhereTheLanguageHasOne) {
  struct Case {
    const char* locale;
    qint64 count;
    const char* text;
  };
  const Case cases[] = {
      {"es", 1000000, "1000000 de páginas"}, {"es", 1000001, "1000001 páginas"},
      {"it", 2000000, "2000000 di pagine"},  {"pt", 1000000, "1000000 de páginas"},
      {"pt-BR", 1000000, "1000000 de páginas"}, {"nl", 1000000, "1000000 pages"},  // Dutch keeps the English forms
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.count));
    EXPECT_EQ(app(c.locale)->countPages(c.count), QString::fromUtf8(c.text));
  }
}

TEST(AppLocalizationsArguments, integersAndTextsAreInsertedAsGiven) {
  const auto en = app("en");
  // Numbers are written without a thousands separator and keep their minus sign. The Arabic, Thai
  // and Hindi lines below expect the same ASCII digits, so locale-aware number formatting must not
  // be used for arguments.
  EXPECT_EQ(en->pageIndex(1234), QStringLiteral("Page 1234"));
  EXPECT_EQ(en->pageIndex(-5), QStringLiteral("Page -5"));
  EXPECT_EQ(app("ar")->pageIndex(1234), QString::fromUtf8("الصفحة 1234"));
  EXPECT_EQ(app("th")->areaIndex(1234), QString::fromUtf8("พื้นที่ 1234"));
  EXPECT_EQ(app("hi")->toolNumber(1234), QStringLiteral("Tool 1234"));
  EXPECT_EQ(app("zh")->pageIndex(1234), QString::fromUtf8("第 1234 页"));
  EXPECT_EQ(app("de")->toolNumber(3), QStringLiteral("3"));
  EXPECT_EQ(app("fr")->toolOnToolbarShort(2), QStringLiteral("Position de la barre d'outils : 2"));
  EXPECT_EQ(en->slideAtFrame(2, 40), QString::fromUtf8("Slide 2 · Frame 40"));
  EXPECT_EQ(app("ro")->slideAtFrame(2, 40), QString::fromUtf8("Slide 2 · 40"));
  EXPECT_EQ(en->deleteConnectionDescription(QStringLiteral("nas")),
            QStringLiteral(
                "Remove the connection \"nas\" from Quillet? Files stored in this connection will not be deleted."));
  EXPECT_EQ(
      app("no")->deleteConnectionDescription(QStringLiteral("nas")),
      QStringLiteral("Fjern tilkoblingen\"nas\" fra Quillet? Filer lagret i denne forbindelsen blir ikke slettet."));
  // The two versions have different values, 5 and 13, so that exchanging the current and the new
  // version in a translation changes the text and fails.
  EXPECT_EQ(app("th")->breakingChangesMessage(5, 13),
            QString::fromUtf8("มีการเปลี่ยนแปลงที่ไม่เข้ากันในเวอร์ชันนี้ โปรดอ่านบันทึกการเปลี่ยนแปลงก่อนอัปเดต "
                              "เวอร์ชันไฟล์ปัจจุบันคือ 5 และเวอร์ชันใหม่คือ 13"));
  EXPECT_EQ(en->breakingChangesMessage(5, 13),
            QStringLiteral("There are breaking changes in this version. Please read the changelog before updating. The "
                           "current file version is 5, the new version is 13."));
  const QString fingerprint = QStringLiteral("AB:CD");
  // The fingerprint is checked at the end of the sentence, with whatever the language writes after
  // it: nothing in Thai, a verb ending in Korean, a full stop in Traditional Chinese. A text that
  // dropped or moved the argument would fail.
  EXPECT_TRUE(app("th")->unsecureConnectionMessage(fingerprint).endsWith(fingerprint));
  EXPECT_TRUE(app("ko")->unsecureConnectionMessage(fingerprint).endsWith(QString::fromUtf8("AB:CD입니다.")));
  EXPECT_TRUE(app("hi")->unsecureConnectionMessage(fingerprint).endsWith(QString::fromUtf8("AB:CD है।")));
  EXPECT_TRUE(app("zh-Hant")->unsecureConnectionMessage(fingerprint).endsWith(QString::fromUtf8("AB:CD。")));
  // Greek has no translation of this warning, so it is compared with the English catalogue instead
  // of a second copy of the sentence.
  EXPECT_EQ(app("el")->unsecureConnectionMessage(fingerprint), en->unsecureConnectionMessage(fingerprint));
  EXPECT_TRUE(app("ko")->breakingChangesMessage(5, 13).endsWith(QString::fromUtf8("이고, 새 버전은 13입니다.")));
  EXPECT_TRUE(app("ja")->breakingChangesMessage(5, 13).endsWith(QString::fromUtf8("13 です。")));
  EXPECT_EQ(app("hu")->byAuthor(QStringLiteral("Ada")), QString::fromUtf8("Ada által"));
  EXPECT_EQ(app("or")->byAuthor(QStringLiteral("Ada")), QString::fromUtf8("Adaଙ୍କ ଦ୍ୱାରା"));
  EXPECT_EQ(app("ja")->byAuthor(QStringLiteral("Ada")), QStringLiteral("by Ada"));
  // The arguments themselves contain braces. They must come out unchanged, so an inserted text may
  // not be scanned again for placeholders.
  EXPECT_TRUE(en->templateFileNameDescription(QStringLiteral("{date}"), QStringLiteral("{time}"))
                  .contains(QStringLiteral("Combine your own text with {date} and {time}.")));
  // The duration is passed as a text, so its decimal point stays in Russian and German, whose own
  // texts may use a comma. What varies is the place of the value and whether a unit follows it.
  EXPECT_EQ(app("ru")->transitionDurationValue(QStringLiteral("1.5")), QString::fromUtf8("Переход 1.5с"));
  EXPECT_EQ(app("de")->transitionDurationValue(QStringLiteral("0.5")), QString::fromUtf8("0.5s Übergang"));
  EXPECT_EQ(app("ro")->transitionDurationValue(QStringLiteral("0.5")), QString::fromUtf8("0.5tranziție"));
  EXPECT_EQ(app("es")->transitionDurationValue(QStringLiteral("0.5")), QStringLiteral("0.5s transition"));
  EXPECT_EQ(en->keyframeAtFrame(7), QString::fromUtf8("Keyframe · Frame 7"));
}

TEST(AppLocaleResolution, settingThenSystemThenEnglish) {
  const QList<LocaleTag> none;
  EXPECT_EQ(resolveAppLocale(u"zh-Hant", none).toTag(), QStringLiteral("zh-Hant"));
  EXPECT_EQ(resolveAppLocale(u"pt-BR", none).toTag(), QStringLiteral("pt-BR"));
  // The setting wins although the system list names another supported locale.
  EXPECT_EQ(resolveAppLocale(u"de", {LocaleTag::parse(u"fr")}).toTag(), QStringLiteral("de"));
  // The result is the catalogue's entry, not the system's tag: the country in "ja-JP" is dropped
  // because Japanese has a single variant.
  EXPECT_EQ(resolveAppLocale(u"", {LocaleTag::parse(u"ja-JP")}).toTag(), QStringLiteral("ja"));
  EXPECT_EQ(resolveAppLocale(u"", {LocaleTag::parse(u"zh-Hant-TW")}).toTag(), QStringLiteral("zh-Hant"));
  EXPECT_EQ(resolveAppLocale(u"", {LocaleTag::parse(u"iw-IL")}).toTag(), QStringLiteral("he"));
  // An unsupported first preference is passed over and the next one is tried, so English comes in
  // only after the whole system list has failed.
  EXPECT_EQ(resolveAppLocale(u"", {LocaleTag::parse(u"xx"), LocaleTag::parse(u"fr-CA")}).toTag(), QStringLiteral("fr"));
  // Neither the setting nor the system: English, not the list's first entry.
  EXPECT_EQ(resolveAppLocale(u"", {LocaleTag::parse(u"xx-YY")}).toTag(), QStringLiteral("en"));
  EXPECT_EQ(resolveAppLocale(u"", none).toTag(), QStringLiteral("en"));
}

TEST(AppLocaleResolution, catalogueLocalesInTheirOrder) {
  const QList<LocaleTag>& locales = catalogueLocales();
  // An assertion, because the fixed index 32 used below would be out of range in a shorter list.
  // With 34 entries, index 32 is the last but one, directly before "zh".
  ASSERT_EQ(locales.size(), 34);
  QStringList tags;
  for (const LocaleTag& l : locales) tags.append(l.toTag());
  EXPECT_EQ(tags.first(), QStringLiteral("af"));
  // Fails as well when both tags are missing: indexOf then gives -1 on the left and -1 + 1 = 0 on
  // the right.
  EXPECT_EQ(tags.indexOf(QStringLiteral("pt-BR")), tags.indexOf(QStringLiteral("pt")) + 1);
  EXPECT_EQ(tags.indexOf(QStringLiteral("zh-Hant")), 32);
  EXPECT_EQ(tags.last(), QStringLiteral("zh"));
  // Hant has to be stored as the script, with the country empty. As a country it would select
  // plain Chinese, as the lookup table above shows.
  EXPECT_EQ(locales[32].script, QStringLiteral("Hant"));
  EXPECT_TRUE(locales[32].country.isEmpty());
  // Each entry reads back as itself: the language setting stores these tags.
  for (const LocaleTag& l : locales) EXPECT_EQ(resolveAppLocale(l.toTag(), {}), l);
}

TEST(AppLocalizationsScope, ofFindsTheNearestScopeOrEnglish) {
  EXPECT_EQ(AppLocalizations::of(nullptr).variantName(), QStringLiteral("en"));
  // Declared from parent to child, so that they are destroyed from child to parent. In the
  // opposite order a parent's destructor would delete a child that lives on the stack.
  QObject root;
  QObject middle(&root);
  QObject leaf(&middle);
  EXPECT_EQ(AppLocalizations::of(&leaf).variantName(), QStringLiteral("en"));
  AppLocalizations::install(root, app("de"));
  EXPECT_EQ(AppLocalizations::of(&leaf).variantName(), QStringLiteral("de"));
  AppLocalizations::install(middle, app("pt-BR"));
  EXPECT_EQ(AppLocalizations::of(&leaf).variantName(), QStringLiteral("pt_BR"));
  EXPECT_EQ(AppLocalizations::of(&root).variantName(), QStringLiteral("de"));
  // Installing again on the same object replaces its catalogue; German is no longer found there.
  AppLocalizations::install(root, app("ja"));
  EXPECT_EQ(AppLocalizations::of(&root).variantName(), QStringLiteral("ja"));

  // An object outside every scope reads the application's catalogue, until
  // the application's scope ends.
  test_support::WidgetApplication application;
  QObject loose;
  // instance() is dereferenced here, so this has to come after the application object has been
  // created.
  AppLocalizations::install(*QCoreApplication::instance(), app("es"));
  EXPECT_EQ(AppLocalizations::of(&loose).variantName(), QStringLiteral("es"));
  EXPECT_EQ(AppLocalizations::of(nullptr).variantName(), QStringLiteral("es"));
  EXPECT_EQ(AppLocalizations::of(&leaf).variantName(), QStringLiteral("pt_BR"));  // a nearer scope first
  // After this the fallback is English again, although the application object still exists: the
  // installed catalogue matters, not the application itself.
  AppLocalizations::uninstall(*QCoreApplication::instance());
  EXPECT_EQ(AppLocalizations::of(&loose).variantName(), QStringLiteral("en"));
}


// The Arabic, Hebrew and Indic texts that keep a shape of their own: Arabic
// counts by its own categories (a plural noun after 3 to 10, a singular after
// 11 to 99 and after 100), the given texts keep their forms, and some
// numbered texts stay in English although the rest is translated.
TEST(AppLocalizationsLocaleTexts, asianLanguagesKeepTheShapeOfTheirOwnTexts) {
  using Text = std::function<QString(const AppLocalizations&)>;
  struct Case {
    const char* locale;
    Text build;
    const char* text;
  };
  // The count is captured by value because the returned function runs later, in the loop below,
  // when the parameter no longer exists. The same holds for the helpers that follow.
  const auto pages = [](qint64 n) -> Text { return [=](const AppLocalizations& l) { return l.countPages(n); }; };
  const auto pdf = [](qint64 n) -> Text { return [=](const AppLocalizations& l) { return l.pdfExportSummary(n); }; };
  const auto cleanup = [](qint64 locations, qint64 records) -> Text {
    return [=](const AppLocalizations& l) { return l.persistentStateCleanupFeedback(locations, records); };
  };
  const Text author = [](const AppLocalizations& l) { return l.byAuthor(QStringLiteral("Ada")); };
  const Text tool = [](const AppLocalizations& l) { return l.toolNumber(3); };
  const Text transition = [](const AppLocalizations& l) { return l.transitionDurationValue(QStringLiteral("0.5")); };
  // The cleanup row with 3 and 11 covers two Arabic categories in one text: 3 takes the plural
  // noun and 11 the singular. The Hebrew rows show a translated page count beside summaries that
  // stay in English and so use English plurals, "1 page" and "2 records".
  const Case cases[] = {
      {"ar", pages(0), "لا توجد صفحات"},
      {"ar", pages(1), "صفحة واحدة"},
      {"ar", pages(3), "3 صفحات"},
      {"ar", pages(11), "11 صفحة"},
      {"ar", pages(100), "100 صفحة"},
      {"ar", cleanup(3, 11), "تم تنظيف 3 مواقع تخزين; حُذف 11 سجلًا."},
      {"ar", pdf(5), "5 صفحات · ملف PDF واحد"},
      {"ar", transition, "انتقال 0.5"},
      {"he", pages(2), "2 עמודים"},
      {"he", cleanup(1, 2), "Cleaned up 1 storage location; removed 2 records."},
      {"he", pdf(1), "1 page · One PDF"},
      {"hi", author, "Ada द्वारा"},
      {"hi", tool, "Tool 3"},
      {"hi", transition, "0.5s transition"},
      {"hi", pages(0), "कोई पृष्ठ नहीं"},
      {"hi", pages(2), "2 पृष्ठ"},
      {"or", author, "Adaଙ୍କ ଦ୍ୱାରା"},
      {"or", pages(1), "1ଟି ପୃଷ୍ଠା"},
      {"or", tool, "Tool 3"},
  };
  for (const Case& c : cases) {
    // The catalogue returned by app() lives until the end of this statement, which is enough
    // because the built text is an independent QString.
    const QString text = c.build(*app(c.locale));
    SCOPED_TRACE(std::string(c.locale) + ": " + text.toStdString());
    EXPECT_EQ(text, QString::fromUtf8(c.text));
  }
  EXPECT_TRUE(app("hi")->unsecureConnectionMessage(QStringLiteral("AB:CD")).endsWith(QString::fromUtf8("AB:CD है।")));
}

}  // namespace
}  // namespace quillet
