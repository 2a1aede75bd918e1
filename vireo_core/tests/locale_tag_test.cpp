/*
 * Runs a table of tags through parse and toTag, comparing the parts and the rewritten text with
 * the expected ones.
 */
#include <vireo_core/locale/locale_tag.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(LocaleTagTest, ReadsLanguageScriptAndCountry) {
  // Rows mix separators, letter case, a numeric region, a trailing dash and surplus subtags; the
  // last column is the normalised form.
  const struct {
    const char* text;
    const char* language;
    const char* script;
    const char* country;
    const char* tag;
  } cases[] = {
      {"", "", "", "", ""},
      {"de", "de", "", "", "de"},
      {"pt-BR", "pt", "", "BR", "pt-BR"},
      {"zh-Hant", "zh", "Hant", "", "zh-Hant"},
      {"zh_hant_tw", "zh", "Hant", "TW", "zh-Hant-TW"},
      {"es-419", "es", "", "419", "es-419"},
      {"en-", "en", "", "", "en"},
      {"EN-us-x-private", "en", "", "US", "en-US"},
      {"sr-Latn-RS-extra", "sr", "Latn", "RS", "sr-Latn-RS"},
  };
  for (const auto& c : cases) {
    const LocaleTag tag = LocaleTag::parse(QString::fromUtf8(c.text));
    EXPECT_EQ(tag.language, QString::fromUtf8(c.language)) << c.text;
    EXPECT_EQ(tag.script, QString::fromUtf8(c.script)) << c.text;
    EXPECT_EQ(tag.country, QString::fromUtf8(c.country)) << c.text;
    EXPECT_EQ(tag.toTag(), QString::fromUtf8(c.tag)) << c.text;
    // Parsing the normalised text must give the same tag again, so writing and rereading loses
    // nothing. The streamed input identifies the failing row.
    EXPECT_EQ(LocaleTag::parse(tag.toTag()), tag) << c.text;
  }
}

}  // namespace
}  // namespace quillet
