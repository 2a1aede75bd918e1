// What new documents, templates and packs start from, and the built-in pack.

#include <application/i18n/app_localizations.h>
#include <application/models/document_defaults.h>
#include <quillet_api/helpers/pack_items.h>
#include <quillet_api/models/pack/color_palette.h>
#include <quillet_api/models/background/background.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>
#include <quillet_api/models/texture/pattern_template.h>
#include <quillet_api/models/tool/tool.h>
#include <tov_file_system/tests/test_support.h>

#include <QSet>
#include <gtest/gtest.h>

#include <stdexcept>

namespace quillet {
namespace {

using test_support::await;

// Returns the colour of the first pen in the document's tools, or a default colour if there is
// none. The document must have an info, and the pen a solid paint, since std::get throws on
// another kind. Keeping the info in a local makes it outlive the loop over its tools.
SRGBColor penColor(const NoteData& document) {
  const DocumentInfo info = *document.getInfo();
  for (const Tool& tool : info.tools()) {
    if (const auto* pen = std::get_if<PenTool>(&tool.variant())) {
      return std::get<SolidElementPaint>(pen->property().paint().variant()).color();
    }
  }
  return SRGBColor();
}

TEST(DocumentDefaultsTest, NewDocumentHasMetadataToolsAndOptionallyAPage) {
  const NoteData document = DocumentDefaults::createDocument("Trip");
  EXPECT_EQ(document.getMetadata()->name(), "Trip");
  EXPECT_EQ(document.getMetadata()->fileVersion(), 13);
  EXPECT_EQ(document.getPages(true), QStringList{"0."});
  const NoteData bare = DocumentDefaults::createDocument("", false);
  EXPECT_TRUE(bare.getMetadata().has_value());
  EXPECT_TRUE(bare.getInfo().has_value());
  EXPECT_TRUE(bare.getPages().isEmpty());

  // Two documents with six tools each must give twelve ids. A tool without an id would add the
  // empty string, and several of those would collapse into one entry and lower the count.
  QSet<QString> ids;
  for (const NoteData& d : {document, DocumentDefaults::createDocument()}) {
    const DocumentInfo info = *d.getInfo();
    ASSERT_EQ(info.tools().size(), 6u);
    for (const Tool& tool : info.tools()) ids.insert(tool.id().value_or(""));
  }
  EXPECT_EQ(ids.size(), 12) << "every tool of every new document has its own id";
}

TEST(DocumentDefaultsTest, TemplateToolsFitTheFirstBackground) {
  const Background dark = TextureBackground({.texture = texture(PatternTemplate::plainDark)});
  const Background image = ImageBackground({.source = "file:///a.png", .width = 1, .height = 1});
  EXPECT_EQ(penColor(DocumentDefaults::createTemplate("d", std::nullopt, {dark})), SRGBColor(0xFFFFFFFF));
  // The dark texture sits second here and is ignored: the image in front decides, and the pen
  // stays black.
  EXPECT_EQ(penColor(DocumentDefaults::createTemplate("i", std::nullopt, {image, dark})), SRGBColor(0xFF000000))
      << "another kind of first background counts as white";
  // The thumbnail is stored as the bytes given; "png" is no real image and still comes back
  // unchanged.
  const NoteData plain = DocumentDefaults::createTemplate("t", QByteArray("png"));
  EXPECT_EQ(plain.getMetadata()->type(), NoteFileType::template_);
  EXPECT_EQ(plain.getThumbnail(), QByteArray("png"));
}

TEST(DocumentDefaultsTest, CorePackHoldsThePresetsAndIsReadAgainAfterAFailure) {
  const NoteData pack = await(DocumentDefaults::getCorePack());
  const auto presets = getNamedToolPresets(pack);
  ASSERT_EQ(presets.size(), 30u);
  EXPECT_EQ(presets[21].name(), "core-21");
  EXPECT_EQ(presets[21].item().toJsonText().find("\"fullSceen\"") != std::string::npos, true);
  EXPECT_FALSE(getNamedPalettes(pack).empty());

  int reads = 0;
  // The reader is shared static state and this lambda refers to a local counter, so it must be
  // replaced before the test returns. The pack was already loaded above, yet the next call reaches
  // this reader, so an earlier result is not served after the reader changes.
  DocumentDefaults::setAssetReader([&](const QString& path) -> QByteArray {
    ++reads;
    throw std::runtime_error(("Missing application asset " + path).toStdString());
  });
  EXPECT_THROW(await(DocumentDefaults::getCorePack()), std::runtime_error);
  EXPECT_THROW(await(DocumentDefaults::getCorePack()), std::runtime_error);
  EXPECT_EQ(reads, 2) << "a failed read is not kept";
  // An empty function brings the default reader back, as the 30 presets on the next line show. The
  // checks above are EXPECT, not ASSERT, so a failure there still reaches this reset.
  DocumentDefaults::setAssetReader({});
  EXPECT_EQ(getNamedToolPresets(await(DocumentDefaults::getCorePack())).size(), 30u);
}

TEST(DocumentDefaultsTest, DarkCoreTemplatesInOrderWithThumbnails) {
  const auto templates =
      await(DocumentDefaults::getCoreTemplates(AppLocalizations::english(), PatternBackground::dark));
  QStringList names;
  for (const NoteData& t : templates) {
    names << t.getMetadata()->name();
    EXPECT_TRUE(t.getThumbnail().has_value());
  }
  // The extra parentheses are needed because the preprocessor would otherwise split the braced
  // list at its commas into several macro arguments.
  EXPECT_EQ(names, (QStringList{"Plain dark", "Ruled dark", "Ruled simple dark", "Quad dark", "Quad simple dark",
                                "Music dark", "Dotted dark", "Red lined ruled dark", "Red lined quad dark"}));
  EXPECT_EQ(templates.back().getPage()->backgrounds().size(), 2u);
  // Without a pattern argument the list has 18 templates, twice the nine dark ones.
  EXPECT_EQ(await(DocumentDefaults::getCoreTemplates(AppLocalizations::english())).size(), 18u);
}

TEST(DocumentDefaultsTest, StyleNamesTranslate) {
  const AppLocalizations& en = AppLocalizations::english();
  // A leading "$" marks a name to translate, and a plain name passes through. In the third case
  // the string is a backslash followed by "/h2"; the backslash is an escape and is dropped from
  // the result.
  EXPECT_EQ(DocumentDefaults::translateParagraph("$h2", en), en.headline(2));
  EXPECT_EQ(DocumentDefaults::translateParagraph("custom", en), "custom");
  EXPECT_EQ(DocumentDefaults::translateParagraph("\\/h2", en), "/h2");
  // Block names are looked up without the "$" prefix.
  EXPECT_EQ(DocumentDefaults::translateBlock("strong", en), "Strong");
}

}  // namespace
}  // namespace quillet
