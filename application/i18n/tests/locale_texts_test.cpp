#include <application/i18n/app_localizations.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quillet {
namespace {

// Texts whose shape is a language's own: the joints of the two-part cleanup
// summary, the plural forms of languages that count in more than two ways,
// the texts given for a language (Russian's cleanup places, Greek's
// transition, Turkish's author),
// and the messages a catalogue keeps in English although it translates the
// rest.
TEST(AppLocalizationsLocaleTexts, eachLanguageKeepsTheShapeOfItsOwnTexts) {
  const auto app = [](const char* tag) { return lookupAppLocalizations(LocaleTag::parse(QString::fromLatin1(tag))); };
  using Build = std::function<QString(const AppLocalizations&)>;
  struct Case {
    const char* locale;
    Build build;
    const char* text;
  };
  const auto cleanup = [](qint64 locations, qint64 records) -> Build {
    return [=](const AppLocalizations& l) { return l.persistentStateCleanupFeedback(locations, records); };
  };
  const auto pages = [](qint64 count) -> Build {
    return [=](const AppLocalizations& l) { return l.countPages(count); };
  };
  const Build pdfOne = [](const AppLocalizations& l) { return l.pdfExportSummary(1); };
  const Build slide = [](const AppLocalizations& l) { return l.slideAtFrame(2, 40); };
  const Build tool = [](const AppLocalizations& l) { return l.toolNumber(3); };
  const Build transition = [](const AppLocalizations& l) { return l.transitionDurationValue(QStringLiteral("0.5")); };
  const Build pdfThree = [](const AppLocalizations& l) { return l.pdfExportSummary(3); };
  const Build area = [](const AppLocalizations& l) { return l.areaIndex(4); };
  const Build author = [](const AppLocalizations& l) { return l.byAuthor(QStringLiteral("Ada")); };
  const Build removeConnection = [](const AppLocalizations& l) {
    return l.deleteConnectionDescription(QStringLiteral("nas"));
  };
  const auto elements = [](qint64 count) -> Build {
    return [=](const AppLocalizations& l) { return l.countElements(count); };
  };
  const Build pdfTwo = [](const AppLocalizations& l) { return l.pdfExportSummary(2); };
  const Build undo = [](const AppLocalizations& l) { return l.undo(); };
  const Build user = [](const AppLocalizations& l) { return l.defaultUserName(7); };
  const Build welcome = [](const AppLocalizations& l) { return l.welcome(QStringLiteral("Velvet Comet")); };
  const Build toolbar = [](const AppLocalizations& l) { return l.toolOnToolbarShort(2); };
  const Build headline = [](const AppLocalizations& l) { return l.headline(2); };
  const Case cases[] = {
      // The joints: Danish a space and a full stop, Norwegian "! ! " and
      // nothing after, Swedish and Finnish like English.
      {"da", cleanup(1, 2), "Ryddede op i 1 lagerplacering fjernede 2 poster."},
      {"no", cleanup(2, 1), "Ryddet opp i 2 lagringsplasseringer! ! fjernet 1 oppføring"},
      {"sv", cleanup(3, 0), "Rensade 3 lagringsplatser; tog bort 0 poster."},
      {"fi", cleanup(1, 1), "Siivottiin 1 tallennussijainti; poistettiin 1 tietue."},
      // Catalan counts a million "de" things; one more million and one does not.
      {"ca", pages(1000000), "1000000 de pàgines"},
      {"ca", pages(1000001), "1000001 pàgines"},
      {"ca", pages(0), "Cap pàgina"},
      {"fi", pages(21), "21 sivua"},
      // Kept in English: Catalan's summaries and numbered texts, Finnish's
      // slide position.
      {"ca", cleanup(1, 0), "Cleaned up 1 storage location; removed 0 records."},
      {"ca", pdfOne, "1 page · One PDF"},
      {"ca", slide, "Slide 2 · Frame 40"},
      {"ca", tool, "Tool 3"},
      {"ca", transition, "0.5s transition"},
      {"fi", slide, "Slide 2 · Frame 40"},
      {"da", slide, "Slide 2 · Ramme 40"},
      {"sv", slide, "Dra 2 · Frame 40"},
      {"sv", transition, "0.5s övergång"},
      // Czech ends the cleanup summary without a full stop, Polish with
      // " . .", Romanian joins with a space and says "one" in words.
      {"cs", cleanup(1, 3), "Vyčištěno 1 umístění úložiště; odstraněny 3 záznamy"},
      {"pl", cleanup(5, 1), "Wyczyszczono 5 lokalizacji przechowywania; usunięto 1 rekord . ."},
      {"ro", cleanup(1, 20), "A curățat o locație de stocare a eliminat 20 de înregistrări"},
      // Czech and Polish have a form for two to four and another for five and
      // up (Polish also for 12 to 14 and for 22 and up ending in 0, 1, 5 to
      // 9); Romanian counts 20 and up "de" things unless the last two digits
      // are 1 to 19; Serbian takes its singular for 21, 31, ... as well.
      {"cs", pages(0), "Žádné stránky"},
      {"cs", pages(3), "3 stránky"},
      {"cs", pages(5), "5 stránek"},
      {"cs", pages(21), "21 stránek"},
      {"pl", pages(2), "2 strony"},
      {"pl", pages(5), "5 stron"},
      {"pl", pages(12), "12 stron"},
      {"pl", pages(22), "22 strony"},
      {"pl", pages(101), "101 stron"},
      {"pl", pdfThree, "3 strony · Jeden PDF"},
      {"ro", pages(1), "1 pagină"},
      {"ro", pages(19), "19 pagini"},
      {"ro", pages(20), "20 de pagini"},
      {"ro", pages(101), "101 pagini"},
      {"ro", pages(120), "120 de pagini"},
      {"hu", pages(11), "11 oldal"},
      {"sr", pages(0), "Нема страница"},
      {"sr", pages(2), "2 странице"},
      {"sr", pages(11), "11 страница"},
      {"sr", pages(21), "21 страница"},
      {"sr", pages(22), "22 странице"},
      {"sr", [](const AppLocalizations& l) { return l.countElements(21); }, "21 елемент"},
      {"cs", [](const AppLocalizations& l) { return l.documentEncryptionPasswordChanged(4); },
       "Uloženo. 4 uložené dokumenty nyní používají nové heslo."},
      {"pl", [](const AppLocalizations& l) { return l.documentEncryptionPasswordChanged(25); },
       "Zapisano. 25 zapisanych dokumentów używa teraz nowego hasła."},
      // Their own word order and script: Romanian's slide position without
      // the frame's word, the transitions, Hungarian's author and welcome,
      // the Latin-script area and author Czech and Serbian share.
      {"cs", slide, "Slajd 2 · Snímek 40"},
      {"ro", slide, "Slide 2 · 40"},
      {"cs", transition, "Přechod 0.5s"},
      {"pl", transition, "Przejście 0.5"},
      {"ro", transition, "0.5tranziție"},
      {"ro", [](const AppLocalizations& l) { return l.pageIndex(7); }, "Pagina 7"},
      {"hu", author, "Ada által"},
      {"hu", [](const AppLocalizations& l) { return l.welcome(QStringLiteral("Velvet Comet")); },
       "Szia, Tovari Quillet Velvet Comet vagyok"},
      {"cs", area, "Oblast 4"},
      {"sr", area, "Oblast 4"},
      {"sr", author, "od Ada"},
      {"cs", removeConnection,
       "Odebrat připojení „nas“ z Quilletu? Soubory uložené v tomto připojení nebudou smazány."},
      {"cs", tool, "Nástroj 3"},
      // Kept in English by Hungarian and Serbian: the summaries, the slide
      // position, the numbered tool, the transition, the removal question.
      {"hu", cleanup(1, 0), "Cleaned up 1 storage location; removed 0 records."},
      {"sr", cleanup(2, 2), "Cleaned up 2 storage locations; removed 2 records."},
      {"hu", pdfThree, "3 pages · One PDF"},
      {"hu", slide, "Slide 2 · Frame 40"},
      {"sr", slide, "Slide 2 · Frame 40"},
      {"hu", tool, "Tool 3"},
      {"sr", tool, "Tool 3"},
      {"hu", transition, "0.5s transition"},
      {"sr", removeConnection,
       "Remove the connection \"nas\" from Quillet? Files stored in this connection will not be deleted."},
      // Indonesian, Japanese, Korean and Chinese have only the other plural
      // category: the count takes the other form unless the message spells
      // out zero or exactly one.
      {"id", pages(0), "Tidak ada halaman"},
      {"id", pages(1), "1 halaman"},
      {"id", elements(21), "21 elemen"},
      {"ja", pages(1), "1 ページ"},
      {"ja", pages(21), "21 ページ"},
      {"ko", pages(0), "페이지 없음"},
      {"ko", pages(2), "2페이지"},
      {"zh", pages(21), "21 页"},
      // The cleanup joints: Japanese "! " with English record words and
      // nothing after, Chinese "; " and nothing after.
      {"ja", cleanup(1, 0), "1 か所の保存場所を整理しました! removed 0 records"},
      {"ja", cleanup(2, 1), "2 か所の保存場所を整理しました! removed 1 レコード"},
      {"zh", cleanup(1, 2), "已清理 1 个存储位置; 删除了 2 条记录"},
      {"ja", slide, "スライド 2 · フレーム 40"},
      // Kept in English.
      {"id", cleanup(1, 0), "Cleaned up 1 storage location; removed 0 records."},
      {"id", pdfTwo, "2 pages · One PDF"},
      {"id", slide, "Slide 2 · Frame 40"},
      {"id", transition, "0.5s transition"},
      {"ja", pdfTwo, "2 pages · One PDF"},
      {"ko", cleanup(2, 2), "Cleaned up 2 storage locations; removed 2 records."},
      {"ko", tool, "Tool 3"},
      {"ko", slide, "Slide 2 · Frame 40"},
      {"zh", slide, "Slide 2 · Frame 40"},
      {"zh", transition, "0.5s transition"},
      // Thai and Vietnamese count in the other form too: no word changes with
      // the count, the zero form and the count-free texts stay their own.
      {"th", pages(0), "ไม่มีหน้า"},
      {"th", pages(1), "1 หน้า"},
      {"th", pages(21), "21 หน้า"},
      {"th", elements(2), "2 องค์ประกอบ"},
      {"th", undo, "เลิกทำ"},
      {"th", area, "พื้นที่ 4"},
      {"th", toolbar, "ตำแหน่งบนแถบเครื่องมือ: 2"},
      {"vi", pages(0), "Không có trang"},
      {"vi", pages(1), "1 trang"},
      {"vi", pages(101), "101 trang"},
      {"vi", elements(11), "11 phần tử"},
      {"vi", undo, "Hoàn tác"},
      {"vi", user, "Người dùng 7"},
      {"vi", welcome, "Xin chào, đây là Tovari Quillet Velvet Comet"},
      {"vi", [](const AppLocalizations& l) { return l.documentEncryptionPasswordChanged(0); },
       "Đã lưu. Không có tài liệu đã lưu nào cần mật khẩu mới."},
      // Kept in English by both: the summaries, the numbered tool, the slide
      // position and the transition.
      {"th", cleanup(1, 0), "Cleaned up 1 storage location; removed 0 records."},
      {"th", pdfTwo, "2 pages · One PDF"},
      {"th", slide, "Slide 2 · Frame 40"},
      {"th", tool, "Tool 3"},
      {"th", transition, "0.5s transition"},
      {"vi", cleanup(2, 1), "Cleaned up 2 storage locations; removed 1 record."},
      {"vi", pdfOne, "1 page · One PDF"},
      {"vi", slide, "Slide 2 · Frame 40"},
      {"vi", tool, "Tool 3"},
      {"vi", transition, "0.5s transition"},
      // Traditional Chinese over Chinese: its own term, and English where it
      // keeps English although Chinese translates.
      {"zh", undo, "撤销"},
      {"zh-Hant", undo, "復原"},
      {"zh", tool, "工具 3"},
      {"zh-Hant", tool, "Tool 3"},
      {"zh-Hant", pdfTwo, "2 pages · One PDF"},
      {"zh-Hant", cleanup(1, 1), "Cleaned up 1 storage location; removed 1 record."},
      // Russian: "; " between the parts and nothing after; every count but
      // one names the places alone.
      {"ru", cleanup(1, 1), "Очищено 1 место хранения; удалена 1 запись"},
      {"ru", cleanup(3, 5), "3 Места для хранения; удалено 5 записей"},
      {"ru", cleanup(21, 22), "Очищено 21 место хранения; удалены 22 записи"},
      {"ru", slide, "Слайд 2 · Кадр 40"},
      {"ru", transition, "Переход 0.5с"},
      {"ru", headline, "Заголовок 2"},
      // Ukrainian keeps the cleanup summary and the slide position in English.
      {"uk", cleanup(21, 21), "Cleaned up 21 storage locations; removed 21 records."},
      {"uk", slide, "Slide 2 · Frame 40"},
      {"uk", transition, "Перехід 0.5"},
      {"uk", headline, "Заголовок 2"},
      // Greek joins the cleanup parts like English, puts the number first in
      // the transition, and keeps five texts in English.
      {"el", cleanup(1, 2), "Εκκαθαρίστηκε 1 θέση αποθήκευσης; αφαιρέθηκαν 2 εγγραφές."},
      {"el", transition, "0.5s μετάβαση"},
      {"el", tool, "Tool 3"},
      {"el", user, "User 7"},
      {"el", toolbar, "Toolbar Position: 2"},
      {"el", welcome, "Hey, this is Tovari Quillet Velvet Comet"},
      // Turkish puts the author first and keeps the summaries, the numbered
      // texts and the welcome in English; so does Afrikaans its summaries and
      // numbered texts, while its user name is its own.
      {"tr", [](const AppLocalizations& l) { return l.byAuthor(QStringLiteral("Ada")); }, "Ada tarafından"},
      {"tr", cleanup(1, 0), "Cleaned up 1 storage location; removed 0 records."},
      {"tr", tool, "Tool 3"},
      {"tr", transition, "0.5s transition"},
      {"tr", welcome, "Hey, this is Tovari Quillet Velvet Comet"},
      {"tr", toolbar, "Araç çubuğu konumu: 2"},
      {"af", user, "Gebruiker 7"},
      {"af", pages(21), "21 bladsye"},
      {"af", pdfOne, "1 page · One PDF"},
      {"af", cleanup(2, 1), "Cleaned up 2 storage locations; removed 1 record."},
      {"af", slide, "Slide 2 · Frame 40"},
      {"af", tool, "Tool 3"},
      {"af", transition, "0.5s transition"},
  };
  for (const Case& c : cases) {
    const QString text = c.build(*app(c.locale));
    SCOPED_TRACE(std::string(c.locale) + ": " + text.toStdString());
    EXPECT_EQ(text, QString::fromUtf8(c.text));
  }
  EXPECT_EQ(app("ca")->deleteConnectionDescription(QStringLiteral("nas")),
            app("en")->deleteConnectionDescription(QStringLiteral("nas")));
  for (const char* locale : {"id", "ko", "zh", "zh-Hant", "tr", "af", "th", "vi"}) {
    SCOPED_TRACE(locale);
    EXPECT_EQ(app(locale)->deleteConnectionDescription(QStringLiteral("nas")),
              app("en")->deleteConnectionDescription(QStringLiteral("nas")));
    EXPECT_EQ(app(locale)->templateFileNameDescription(QStringLiteral("{date}"), QStringLiteral("{time}")),
              app("en")->templateFileNameDescription(QStringLiteral("{date}"), QStringLiteral("{time}")));
  }
  EXPECT_EQ(app("el")->unsecureConnectionMessage(QStringLiteral("AB:CD")),
            app("en")->unsecureConnectionMessage(QStringLiteral("AB:CD")));
}

// Russian and Ukrainian choose one form for 1, 21 and 101, few for 2 to 4
// and 22, many for 5 to 20 and 25 (11 to 14 included); the zero form stands
// for 0 alone. Greek has one and other only.
TEST(AppLocalizationsLocalePlurals, oneFewAndManyFollowTheLastDigits) {
  using Count = std::function<QString(const AppLocalizations&, qint64)>;
  const Count pages = [](const AppLocalizations& l, qint64 n) { return l.countPages(n); };
  const Count elements = [](const AppLocalizations& l, qint64 n) { return l.countElements(n); };
  const Count pdf = [](const AppLocalizations& l, qint64 n) { return l.pdfExportSummary(n); };
  const Count states = [](const AppLocalizations& l, qint64 n) { return l.documentStatesSummary(n); };
  struct Case {
    const char* locale;
    Count build;
    qint64 count;
    const char* text;
  };
  const Case cases[] = {
      {"ru", pages, 0, "Нет страниц"},
      {"ru", pages, 1, "1 страница"},
      {"ru", pages, 2, "2 страницы"},
      {"ru", pages, 5, "5 страниц"},
      {"ru", pages, 11, "11 страниц"},
      {"ru", pages, 12, "12 страниц"},
      {"ru", pages, 21, "21 страница"},
      {"ru", pages, 22, "22 страницы"},
      {"ru", pages, 101, "101 страница"},
      {"ru", elements, 14, "14 элементов"},
      {"ru", elements, 23, "23 элемента"},
      {"ru", pdf, 0, "0 страниц · Один PDF"},
      {"ru", states, 21, "Сохранённый вид 21 заметки"},
      {"ru", states, 3, "Сохранённые виды 3 заметок"},
      {"uk", elements, 0, "Немає елементів"},
      {"uk", elements, 1, "1 елемент"},
      {"uk", elements, 2, "2 елементи"},
      {"uk", elements, 11, "11 елементів"},
      {"uk", elements, 21, "21 елемент"},
      {"uk", elements, 25, "25 елементів"},
      {"uk", pdf, 3, "3 сторінки · Один PDF"},
      {"uk", pdf, 5, "5 сторінок · Один PDF"},
      // The Ukrainian page count keeps its given forms: "Сторінки" with a
      // capital for every count outside one, as it has no few or many form.
      {"uk", pages, 5, "5 Сторінки"},
      {"uk", pages, 21, "21 сторінка"},
      {"el", pages, 0, "Καμία σελίδα"},
      {"el", pages, 1, "1 σελίδα"},
      {"el", pages, 21, "21 σελίδες"},
  };
  for (const Case& c : cases) {
    const QString text = c.build(*lookupAppLocalizations(LocaleTag::parse(QString::fromLatin1(c.locale))), c.count);
    SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.count) + ": " + text.toStdString());
    EXPECT_EQ(text, QString::fromUtf8(c.text));
  }
}

}  // namespace
}  // namespace quillet
