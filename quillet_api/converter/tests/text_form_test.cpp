/*
 * Checks that a document written as JSON text comes back with the same entries, and that malformed
 * text is refused with the right kind of error. fullDocument() builds a document with pages, pack
 * items, a nested pack and imported assets; exportAsTextBytes() or convertDocumentToText() writes
 * it, and readText() parses the text and rebuilds an archive. entries() flattens a document into a
 * map of names to bytes, so that both sides can be compared. The last two tests feed hand-written
 * JSON to readText() and tell values of a wrong shape apart from names that must not become
 * archive entries.
 */
#include <quillet_api/converter/text_form.h>
#include <quillet_api/helpers/asset_import.h>
#include <quillet_api/helpers/fonts_textures.h>
#include <quillet_api/helpers/pack_items.h>
#include <quillet_api/helpers/stored_packs.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/models/pack/color_palette.h>
#include <quillet_api/models/pack/quillet_component.h>
#include <quillet_api/models/pack/toolbar.h>
#include <quillet_api/models/page/document_page.h>
#include <quillet_api/models/text/text_style_sheet.h>
#include <quillet_api/models/tool/tool.h>

#include <record_kit/core/errors.h>
#include <tov_file_system_api/archive/entry_name.h>

#include <gtest/gtest.h>

#include <map>

namespace quillet {
namespace {

// Order counts: the list is compared with the keys as they are written, including fields that
// metadata() leaves unset, such as author.
const QStringList metadataKeys = {"fileVersion", "type",   "createdAt", "updatedAt", "name",
                                  "description", "author", "directory", "fileName",  "version"};

// The creation time is fixed, so it does not depend on the clock. The version follows the
// constant, while EveryEntrySurvivesAWriteAndARead expects a literal 13, so raising the constant
// means changing that text too.
FileMetadata metadata(NoteFileType type, const QString& name) {
  return FileMetadata({.fileVersion = FileMetadata::kCurrentFileVersion,
                       .type = type,
                       .createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000),
                       .name = name});
}

DocumentPage page(const QString& id) {
  return DocumentPage({.layers = {DocumentLayer({.id = id, .name = "Ink", .content = {PenElement({.id = id})}})}});
}

// The helpers return the changed document, so every result is assigned back. The entries add up to
// the 17 that EveryEntrySurvivesAWriteAndARead expects: metadata, info and thumbnail make 3, the
// pages 4, the palette, style, component, tool preset, toolbar and font 6, the palette inside the
// nested pack 1, and the three imports 3. Adding an item here changes that count.
NoteData fullDocument() {
  NoteData doc = NoteData()
                     .setMetadata(metadata(NoteFileType::document, "Full"))
                     .setInfo(DocumentInfo({.tools = {PenTool({.id = "pen"})}}))
                     .setThumbnail("\x89PNG thumb");
  doc = doc.setPage(page("a"), "a").first;
  doc = doc.setPage(page("b"), "b").first;
  doc = doc.setPage(page("d"), "d").first;
  // The explicit index leaves a gap and gives the stem 10.c. With two digits, number order and
  // text order differ, which the checks on page order rely on.
  doc = doc.setPage(page("c"), "c", 10).first;
  doc = setPalette(doc, "Warm", ColorPalette({.colors = {SRGBColor(4294901760)}}));
  doc = setStyle(doc, "Serif", TextStyleSheet({.fontFamily = "Serif"}));
  doc = setComponent(doc, "Star",
                     QuilletComponent({.thumbnail = QByteArray("png"), .elements = {PenElement({.id = "s"})}}));
  doc = setToolPreset(doc, "Fine pen", PenTool({.name = "Fine", .id = "fine"}));
  doc = setToolbar(doc, "Drawing", Toolbar({.tools = {PenTool({.id = "t1"}), EraserTool({.id = "t2"})}}));
  doc = setFont(doc, "Hand.ttf", "font bytes");
  doc = setBundledPack(doc, setPalette(NoteData().setMetadata(metadata(NoteFileType::pack, "Inner")), "p",
                                       ColorPalette({.colors = {SRGBColor(1)}})));
  doc = importImage(doc, "image bytes", "jpg").first;
  doc = importTexture(doc, "texture bytes", "png").first;
  doc = importPdf(doc, "%PDF-1.4").first;
  return doc;
}

// Every entry by name; a stored pack by its own entries, since it is
// written again when it is read in.
std::map<QString, QByteArray> entries(const NoteData& note) {
  std::map<QString, QByteArray> out;
  for (const QString& name : note.getAssets(QString())) {
    const QByteArray bytes = *note.getAsset(name);
    if (!name.endsWith(".qlet")) {
      out[name] = bytes;
      continue;
    }
    // Recursion covers packs inside packs, joining the names with an exclamation mark. The pack's
    // own META-INF/quillet.json is left out, so a difference there does not show up. No password
    // is passed, so this does not suit locked packs.
    for (const auto& [inner, innerBytes] : entries(NoteData::fromArchiveBytes(bytes)))
      if (inner != "META-INF/quillet.json") out[name + "!" + inner] = innerBytes;
  }
  return out;
}

// Parsing, taking the top-level object and converting it all happen in this one call, so an
// expected exception may come from any of these steps.
NoteData readText(const QByteArray& bytes) {
  return NoteData(convertTextDataToArchive(JsonValue::parse(bytes.toStdString()).toObject()));
}

NoteData readText(const char* json) { return readText(QByteArray(json)); }

QStringList keys(const JsonObject& object) {
  QStringList out;
  for (const auto& [key, value] : object) out.push_back(key);
  return out;
}

TEST(TextForm, EveryEntrySurvivesAWriteAndARead) {
  const NoteData doc = fullDocument();
  const QByteArray text = exportAsTextBytes(doc);
  EXPECT_TRUE(text.startsWith("{\n\t\"fileVersion\": 13,\n\t\"type\": \"document\",")) << text.left(80).toStdString();

  const NoteData back = readText(text);
  const auto expected = entries(doc);
  const auto actual = entries(back);
  EXPECT_EQ(expected.size(), 17);
  // Going name by name makes a failure tell which entry was lost or changed. The size check after
  // the loop catches entries that only the document read back has.
  for (const auto& [name, bytes] : expected) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(actual.count(name));
    EXPECT_EQ(actual.at(name), bytes);
  }
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_EQ(getBundledPacks(back), QStringList({"Inner"}));
  // Here the pages follow their numbers, so 10.c comes last, although as text it sorts before 2.d.
  EXPECT_EQ(back.getPages(true), QStringList({"0.a", "1.b", "2.d", "10.c"}));
}

// The stored bytes are taken out after the round trip and opened with the original password.
// Finding the palette again shows that the pack came through the text still readable under that
// password.
TEST(TextForm, AStoredPackWithItsOwnPasswordIsKeptAsWritten) {
  const NoteData locked =
      setPalette(NoteData().setMetadata(metadata(NoteFileType::pack, "Locked")), "p", ColorPalette())
          .changePassword(QStringLiteral("secret"));
  const NoteData doc = setBundledPack(NoteData().setMetadata(metadata(NoteFileType::document, "D")), locked);
  const NoteData back = readText(exportAsTextBytes(doc));
  const NoteData reopened = NoteData::fromArchiveBytes(*getBundledPackData(back, "Locked"), QStringLiteral("secret"));
  EXPECT_TRUE(getPalette(reopened, "p"));
}

TEST(TextForm, KeysComeInTheirOrderAndPageStemsSortAsText) {
  const JsonObject text = convertDocumentToText(fullDocument());
  EXPECT_EQ(keys(text), metadataKeys + QStringList({"assets", "packs", "palettes", "styles", "components", "fonts",
                                                    "toolPresets", "toolbars", "pages", "thumbnail", "info"}));
  EXPECT_EQ(keys(text.find("pages")->toObject()), QStringList({"0.a", "1.b", "10.c", "2.d"}));
  EXPECT_EQ(text.find("thumbnail")->toQString(), "data:image/png;base64," + QByteArray("\x89PNG thumb").toBase64());

  // Nothing but the metadata for a document without entries.
  EXPECT_EQ(keys(convertDocumentToText(NoteData().setMetadata(metadata(NoteFileType::pack, "Empty")))), metadataKeys);
}

TEST(TextForm, ItemsOfTheParentAreWrittenWithTheDocumentsOwn) {
  const NoteData parent = setPalette(NoteData(), "Inherited", ColorPalette({.colors = {SRGBColor(2)}}));
  const NoteData own =
      setPalette(NoteData().setMetadata(metadata(NoteFileType::document, "Child")), "Own", ColorPalette());
  // Joins the child's archive and state with a parent, so the two palettes come from different
  // documents but must end up in one section.
  const JsonObject text =
      convertDocumentToText(NoteData(own.archive(), own.state(), std::make_shared<NoteData>(parent)));
  EXPECT_EQ(keys(text.find("palettes")->toObject()), QStringList({"Inherited", "Own"}));
}

TEST(TextForm, ReadingIgnoresOrRefusesOddValues) {
  // Lists of palettes come from old files and are skipped; an empty thumbnail is none.
  const NoteData odd = readText(R"({"type":"document","palettes":[{"name":"a"}],"thumbnail":"","unknown":1})");
  EXPECT_TRUE(odd.getAssets("QLET/palettes/").isEmpty());
  EXPECT_FALSE(odd.getThumbnail());
  // Without the base64 marker the data is percent-encoded: %89 is the single byte 0x89, and PNG
  // follows as it stands.
  EXPECT_EQ(readText(R"({"type":"document","thumbnail":"data:image/png,%89PNG"})").getThumbnail(), "\x89PNG");

  // Each text breaks one rule: a list where an object is needed, a number as an asset, no type, or
  // a string that does not decode. Unlike a palettes list, a styles list is an error.
  for (const char* text :
       {R"({"type":"document","styles":[]})", R"({"type":"document","info":[]})",
        R"({"type":"document","assets":{"QLET/images/a.png":5}})", R"({"fileVersion":13})",
        R"({"type":"document","packs":{"x":"not base64!"}})", R"({"type":"document","thumbnail":"not a data uri"})",
        R"({"type":"document","fonts":{"a.ttf":"@@"}})"}) {
    EXPECT_THROW(readText(text), JsonReadError) << text;
  }
}

TEST(TextForm, NamesThatWouldLeaveTheirFolderAreRefused) {
  // Asset paths are held to more than staying inside the archive: QLET/info.json is refused there,
  // and so is QLET/images, which has no file name below the folder. In the raw string a\\b is JSON
  // for one backslash, and the ordinary string beside it also holds just one.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {R"({"type":"document","pages":{"../x":{}}})", "page stem \"../x\""},
      {R"({"type":"document","palettes":{"..":{}}})", "palette name \"..\""},
      {R"({"type":"document","styles":{"a\\b":{}}})", "style name \"a\\b\""},
      {R"({"type":"document","fonts":{"../../evil.dll":""}})", "font file name"},
      {R"({"type":"document","packs":{"a/b":""}})", "pack name \"a/b\""},
      {R"({"type":"document","toolbars":{".":{}}})", "toolbar name \".\""},
      {R"({"type":"document","assets":{"QLET/info.json":"e30="}})", "asset path \"QLET/info.json\""},
      {R"({"type":"document","assets":{"QLET/images/../info.json":"e30="}})", "asset path"},
      {R"({"type":"document","assets":{"QLET/images":"e30="}})", "asset path"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    // The message shows which section refused the name. An exception of another type is not caught
    // here and fails the test.
    try {
      readText(text);
      ADD_FAILURE() << "no error";
    } catch (const InvalidEntryNameError& error) {
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace quillet
