/*
 * Checks the kit's translations in three steps: the compiled catalogues against the message files
 * they come from, the choice of a catalogue for a language tag, and a few texts by value. The
 * tests reach a catalogue through the same lookup function, mostly by way of a small helper that
 * parses the tag.
 */
#include <material_vireo/l10n/vireo_localizations.h>

#include <gtest/gtest.h>

#include <tools/l10ngen/catalogue_check.h>

#include <stdexcept>

namespace quillet {
namespace {

std::shared_ptr<const VireoLocalizations> vireo(const char* tag) {
  return lookupVireoLocalizations(LocaleTag::parse(QString::fromLatin1(tag)));
}

TEST(VireoLocalizationsData, everyLocaleReadsItsOwnTextsThenItsParentsThenEnglish) {
  ASSERT_EQ(VireoLocalizations::supportedLocales().size(), 31);
  // The macro has to expand to a string literal, since it is joined with the path at compile time.
  const QString folder = QStringLiteral(QUILLET_MATERIAL_VIREO_SOURCE_DIR "/l10n/messages");
  l10ncheck::expectMatchesData<VireoLocalizations>(folder, lookupVireoLocalizations);
  // Whole languages have every text of their own.
  for (const LocaleTag& locale : VireoLocalizations::supportedLocales()) {
    const QString name = lookupVireoLocalizations(locale)->variantName();
    // These two hold only part of the texts and take the rest from their parent language, so a
    // full count would fail for them.
    if (name == u"pt_BR" || name == u"zh_Hant") continue;
    EXPECT_EQ(l10ncheck::readTexts(folder, name).size(), VireoLocalizations::messageCount);
  }
}

TEST(VireoLocalizationsLookup, applicationLanguagesWithoutKitTextsReadEnglish) {
  for (const char* tag : {"hi", "or", "th", "th-TH"}) {
    // Names the tag in a failure message, as the loop runs the same checks for each.
    SCOPED_TRACE(tag);
    EXPECT_TRUE(VireoLocalizations::delegate.isSupported(LocaleTag::parse(QString::fromLatin1(tag))));
    const auto catalogue = vireo(tag);
    EXPECT_EQ(catalogue->variantName(), QStringLiteral("en"));
    EXPECT_EQ(catalogue->minimize(), QStringLiteral("Minimize"));
  }
  // Outdated codes lead to their current ones: in to id, iw to he, mo to ro. A region or script
  // without a catalogue of its own is dropped, so sr-Latn-RS reads sr.
  EXPECT_EQ(vireo("in")->variantName(), QStringLiteral("id"));
  EXPECT_EQ(vireo("iw-IL")->variantName(), QStringLiteral("he"));
  EXPECT_EQ(vireo("mo")->variantName(), QStringLiteral("ro"));
  EXPECT_EQ(vireo("zh-Hant-TW")->variantName(), QStringLiteral("zh_Hant"));
  EXPECT_EQ(vireo("sr-Latn-RS")->variantName(), QStringLiteral("sr"));
  EXPECT_FALSE(VireoLocalizations::delegate.isSupported(LocaleTag::parse(u"xx")));
  try {
    vireo("xx-BU");
    // Reached only when the lookup did not throw; FAIL records the failure and leaves the test.
    FAIL();
  } catch (const std::invalid_argument& e) {
    // The message names the normalised tag: the outdated region BU has become MM, and the
    // separator is an underscore.
    EXPECT_STREQ(e.what(),
                 "VireoLocalizations.delegate failed to load unsupported locale \"xx_MM\". This is likely an issue "
                 "with the localizations generation tool. Please file an issue on GitHub with a reproducible sample "
                 "app and the l10ngen configuration that was used.");
  }
}

TEST(VireoLocalizationsTexts, examples) {
  EXPECT_EQ(vireo("pt")->close(), QStringLiteral("FECHAR"));
  EXPECT_EQ(vireo("pt")->restore(), QStringLiteral("RESTAURAR"));
  EXPECT_EQ(vireo("pt-BR")->close(), QStringLiteral("Fechar"));
  EXPECT_EQ(vireo("pt-BR")->restore(), QStringLiteral("Restaurar"));
  EXPECT_EQ(vireo("pt-BR")->blue(), QStringLiteral("azul"));
  EXPECT_EQ(vireo("uk")->exitAlwaysOnTop(), QString::fromUtf8("Вийти з режиму \"Завжди зверху\""));
  EXPECT_EQ(vireo("nl")->name(), QStringLiteral("naam"));
  EXPECT_EQ(vireo("de")->name(), QStringLiteral("Name"));
  // Traditional Chinese has no text of its own here and reads its parent's; the next line shows
  // one it does have.
  EXPECT_EQ(vireo("zh-Hant")->maximize(), vireo("zh")->maximize());
  EXPECT_EQ(vireo("zh-Hant")->close(), QString::fromUtf8("關閉"));
  EXPECT_EQ(vireo("sr")->create(), QString::fromUtf8("Направи"));
  EXPECT_EQ(vireo("en")->copyMessage(), QStringLiteral("Copied to clipboard"));
  EXPECT_EQ(VireoLocalizations::of(nullptr).shouldNotEmpty(), QStringLiteral("This value should not be empty"));
}

}  // namespace
}  // namespace quillet
