#include <application/i18n/message_format.h>
#include <application/i18n/plural_rules.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

QString format(const char16_t* pattern, qint64 count, const char* locale) {
  return formatMessage(QStringView(pattern), {MessageArgument(count)}, QString::fromLatin1(locale));
}

TEST(MessageFormat, oneFormWithoutTheCountStandsForExactlyOne) {
  // Rules whose "one" covers more than 1 must not show a literal "1".
  EXPECT_EQ(pluralCategory(QStringLiteral("uk"), 21), PluralCategory::one);
  EXPECT_EQ(pluralCategory(QStringLiteral("fr"), 0), PluralCategory::one);
  const char16_t* literal = u"{0,plural,one{1 page} other{{0} pages}}";
  EXPECT_EQ(format(literal, 21, "uk"), QStringLiteral("21 pages"));
  EXPECT_EQ(format(literal, 21, "sr"), QStringLiteral("21 pages"));
  EXPECT_EQ(format(literal, 0, "fr"), QStringLiteral("0 pages"));
  EXPECT_EQ(format(literal, 1, "fr"), QStringLiteral("1 page"));
  // A one form that shows the count follows the locale's rule.
  EXPECT_EQ(format(u"{0,plural,one{{0} page} other{{0} pages}}", 21, "uk"), QStringLiteral("21 page"));
}

TEST(MessageFormat, eachCategoryPicksItsOwnFormOrElseTheOther) {
  const char16_t* russian = u"{0,plural,one{{0} страница} few{{0} страницы} many{{0} страниц} other{{0} страницы}}";
  struct Case {
    qint64 count;
    const char* expected;
  };
  for (const Case& c : {Case{1, "1 страница"}, Case{2, "2 страницы"}, Case{5, "5 страниц"}, Case{11, "11 страниц"},
                        Case{21, "21 страница"}, Case{22, "22 страницы"}, Case{101, "101 страница"}}) {
    EXPECT_EQ(format(russian, c.count, "ru"), QString::fromUtf8(c.expected)) << c.count;
  }
  // A language's category the message has no form for reads the other form.
  EXPECT_EQ(format(u"{0,plural,one{{0} a} two{{0} b} other{{0} c}}", 2, "he"), QStringLiteral("2 b"));
  EXPECT_EQ(format(u"{0,plural,one{{0} a} other{{0} c}}", 3, "ru"), QStringLiteral("3 c"));
  EXPECT_EQ(format(u"{0,plural,one{{0} a} few{{0} b} other{{0} c}}", 2, "en"), QStringLiteral("2 c"));
}

TEST(MessageFormat, zeroCategoryAndMalformedPatterns) {
  // Arabic 0 is the zero category; without a zero form it reads the other form.
  EXPECT_EQ(pluralCategory(QStringLiteral("ar"), 0), PluralCategory::zero);
  EXPECT_EQ(format(u"{0,plural,one{one} other{{0} many}}", 0, "ar"), QStringLiteral("0 many"));
  EXPECT_EQ(format(u"{0,plural,zero{none} one{one} other{{0} many}}", 0, "ar"), QStringLiteral("none"));
  EXPECT_EQ(pluralCategory(QStringLiteral("xx"), 1), PluralCategory::other);
  EXPECT_EQ(format(u"broken {0", 1, "en"), QStringLiteral("broken {0"));
  EXPECT_EQ(format(u"missing {3}", 1, "en"), QStringLiteral("missing {3}"));
  EXPECT_EQ(formatMessage(u"{0} and {1}", {MessageArgument(QStringLiteral("{1}")), MessageArgument(qint64(-7))},
                          QStringLiteral("en")),
            QStringLiteral("{1} and -7"));
}

}  // namespace
}  // namespace quillet
