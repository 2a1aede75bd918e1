#include <application/i18n/app_localizations.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quillet {
namespace {

// Texts whose shape is a language's own: the joints of the two-part cleanup
// summary, the millions form of Catalan plurals, and the messages a
// catalogue keeps in English although it translates the rest.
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
  };
  for (const Case& c : cases) {
    const QString text = c.build(*app(c.locale));
    SCOPED_TRACE(std::string(c.locale) + ": " + text.toStdString());
    EXPECT_EQ(text, QString::fromUtf8(c.text));
  }
  EXPECT_EQ(app("ca")->deleteConnectionDescription(QStringLiteral("nas")),
            app("en")->deleteConnectionDescription(QStringLiteral("nas")));
}

}  // namespace
}  // namespace quillet
