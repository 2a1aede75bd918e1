/*
 * Checks the shortcut texts in three steps: every supported locale against the message data in the
 * source folder, then how language tags resolve, then a few literal texts. The lookups go through
 * one helper that parses a tag and returns the texts found for it.
 */
#include <chordkit/l10n/chordkit_localizations.h>

#include <gtest/gtest.h>

#include <tools/l10ngen/catalogue_check.h>

#include <stdexcept>

namespace quillet {
namespace {

std::shared_ptr<const ChordkitLocalizations> chordkit(const char* tag) {
  return lookupChordkitLocalizations(LocaleTag::parse(QString::fromLatin1(tag)));
}

TEST(ChordkitLocalizationsData, everyLocaleReadsItsOwnTextsThenItsParentsThenEnglish) {
  ASSERT_EQ(ChordkitLocalizations::supportedLocales().size(), 30);
  const QString folder = QStringLiteral(QUILLET_CHORDKIT_SOURCE_DIR "/l10n/messages");
  l10ncheck::expectMatchesData<ChordkitLocalizations>(folder, lookupChordkitLocalizations);
  // Whole languages have every text of their own.
  for (const LocaleTag& locale : ChordkitLocalizations::supportedLocales()) {
    // Counting a locale's own texts catches a missing one that a fallback would otherwise hide.
    // The two variants skipped below may leave texts to their parent language.
    const QString name = lookupChordkitLocalizations(locale)->variantName();
    if (name == u"pt_BR" || name == u"zh_Hant") continue;
    EXPECT_EQ(l10ncheck::readTexts(folder, name).size(), ChordkitLocalizations::messageCount);
  }
}

TEST(ChordkitLocalizationsLookup, applicationLanguagesWithoutShortcutTextsReadEnglish) {
  // These tags count as supported although they resolve to the English texts, unlike "yi" below,
  // which is refused.
  for (const char* tag : {"hi", "id", "in", "or", "th"}) {
    SCOPED_TRACE(tag);
    EXPECT_TRUE(ChordkitLocalizations::delegate.isSupported(LocaleTag::parse(QString::fromLatin1(tag))));
    EXPECT_EQ(chordkit(tag)->variantName(), QStringLiteral("en"));
    EXPECT_EQ(chordkit(tag)->pressAnyKey(), QStringLiteral("Press any key..."));
  }
  // "iw" is the older code for Hebrew and must find the same texts as "he".
  EXPECT_EQ(chordkit("iw")->variantName(), QStringLiteral("he"));
  EXPECT_FALSE(ChordkitLocalizations::delegate.isSupported(LocaleTag::parse(u"yi")));
  EXPECT_THROW(chordkit("yi"), std::invalid_argument);
}

TEST(ChordkitLocalizationsTexts, examples) {
  const auto en = chordkit("en");
  EXPECT_EQ(en->controlKey() + u'+' + en->shiftKey() + u'+' + QStringLiteral("K"), QStringLiteral("Ctrl+Shift+K"));
  const auto de = chordkit("de");
  EXPECT_EQ(de->controlKey() + u'+' + de->shiftKey(), QStringLiteral("Strg+Umschalt"));
  const QString ukControl = chordkit("uk")->controlKey();
  EXPECT_NE(ukControl, QStringLiteral("Ctrl"));
  // The first letter is the Cyrillic U+0421, which looks like a Latin C, and the rest is Latin;
  // hence the text differs from "Ctrl" though it reads the same.
  EXPECT_EQ(ukControl.front(), QChar(0x0421));
  EXPECT_EQ(ukControl.mid(1), QStringLiteral("trl"));
  EXPECT_EQ(chordkit("pt-BR")->shiftKey(), QStringLiteral("Turno"));
  // The variant has no different text here, so it must agree with its parent.
  EXPECT_EQ(chordkit("pt-BR")->clickToSet(), chordkit("pt")->clickToSet());
  EXPECT_EQ(chordkit("zh-Hant")->shiftKey(), QStringLiteral("Shift"));
  EXPECT_EQ(chordkit("zh")->shiftKey(), QString::fromUtf8("偏移"));
  EXPECT_EQ(chordkit("fr")->resetTooltip(), QString::fromUtf8("Réinitialiser"));
  EXPECT_EQ(chordkit("ja")->mediaTrackNextKey(), QStringLiteral("Media Next"));
}

}  // namespace
}  // namespace quillet
