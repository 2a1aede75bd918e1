/*
 * Checks how old documents in the JSON text form are lifted before they become an archive.
 * legacyNoteDataJsonMigrator takes the whole document as one object and returns it rewritten, and
 * convertTextDataToArchive turns such an object into entries. The cases go from a version 3
 * fixture through inputs that join at version 5 or 7 to data that must come back unchanged and old
 * values that must throw. Expected values are mostly parsed from JSON text, so spacing in them
 * does not matter.
 */
#include <quillet_api/converter/text_form.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>

#include <record_kit/core/errors.h>

#include <gtest/gtest.h>

#include <QFile>

namespace quillet {
namespace {

JsonObject parseObject(const QByteArray& text) { return JsonValue::parse(text.toStdString()).toObject(); }

JsonObject fixture(const char* name) {
  QFile file(QStringLiteral(QUILLET_API_SOURCE_DIR "/converter/tests/data/") + name);
  // Only EXPECT works here, since the fatal ASSERT needs a function that returns void.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return parseObject(file.readAll());
}

// The key must be present, as the pointer is followed unchecked. The result refers into the
// object, which has to outlive it.
const JsonValue& at(const JsonObject& object, const char* key) { return *object.find(key); }

TEST(LegacyTextMigration, AVersionThreeDocumentPassesEveryStepIntoOnePage) {
  const JsonObject migrated = legacyNoteDataJsonMigrator(fixture("legacy_v3.tqlet"));

  // Colours become ARGB numbers with alpha in the top byte: 4294901760 is 0xFFFF0000, opaque red,
  // and 4294944000 is 0xFFFFA500.
  EXPECT_EQ(at(migrated, "palettes"), JsonValue::parse(R"([{"colors":[4294901760,4294944000],"name":"Warm"}])"));
  EXPECT_EQ(at(migrated, "painters"), JsonValue::parse(R"([{"type":"hand","includeEraser":true},{"type":"undo"},
      {"type":"redo"},{"type":"pen","property":{"strokeWidth":5.0}},{"type":"pathEraser"},
      {"type":"stamp","component":null}])"));
  EXPECT_EQ(at(migrated, "background"), JsonValue::parse(R"({"type":"box"})"));
  EXPECT_EQ(at(migrated, "createdAt"), JsonValue(std::int64_t(1588328430123)));
  EXPECT_EQ(at(migrated, "updatedAt"), JsonValue(std::int64_t(1588400000000)));

  const JsonArray& content = at(migrated, "content").toArray();
  ASSERT_EQ(content.size(), 4);
  EXPECT_EQ(content[0], JsonValue::parse(R"({"type":"pen","points":[]})"));
  const JsonObject& text = content[1].toObject();
  EXPECT_EQ(at(text, "type"), "text");
  EXPECT_EQ(at(text, "id"), "lbl");
  EXPECT_EQ(at(text, "position"), JsonValue::parse(R"({"x":5.0,"y":6.0})"));
  // Two alignments are kept apart: the property's own places the text vertically, the paragraph's
  // horizontally.
  const JsonObject& property = at(text, "property").toObject();
  EXPECT_EQ(at(property, "alignment"), "top");
  EXPECT_EQ(at(at(property, "paragraph").toObject(), "alignment"), "center");
  EXPECT_EQ(at(at(at(property, "paragraph").toObject(), "span").toObject(), "text"), "Hello");
  // Both sources become data URIs, but the image is base64 while the SVG stays text with percent
  // escapes, %3C for "<" and %22 for a quote.
  EXPECT_EQ(at(content[2].toObject(), "source"), "data:image/png;base64,iVBORw==");
  EXPECT_EQ(at(content[3].toObject(), "source"), "data:image/svg+xml;charset=utf-8,%3Csvg%20a%3D%221%22%2F%3E");

  const JsonObject& pages = at(migrated, "pages").toObject();
  ASSERT_EQ(pages.size(), 1);
  // The page with the empty name holds the same content that also remains at the top level.
  EXPECT_EQ(at(pages, "").toObject().find("content")->toArray(), content);

  // Read into an archive: the list of palettes is skipped, the page stays "".
  const NoteData note(convertTextDataToArchive(fixture("legacy_v3.tqlet")));
  EXPECT_EQ(note.getPages(true), QStringList({""}));
  // The conversion leaves the version at 3, so the archive migrations, which start below 9, still
  // run afterwards.
  EXPECT_EQ(note.getMetadata()->fileVersion(), 3);
  EXPECT_EQ(note.getMetadata()->name(), "Old notes");
  EXPECT_TRUE(note.getAssets("QLET/palettes/").isEmpty());
}

TEST(LegacyTextMigration, CurrentFilesAndPacksStayAsTheyAre) {
  // Version 8 is the first that this migrator leaves alone, a missing version counts as current,
  // and a pack is not touched even at version 3.
  for (const char* text : {R"({"type":"document","fileVersion":8,"content":[{"type":"paint"}]})",
                           R"({"type":"document","content":[{"type":"paint"}]})",
                           R"({"type":"pack","fileVersion":3,"palettes":{"a":[1]},"content":[{"type":"paint"}]})"}) {
    const JsonObject data = parseObject(text);
    EXPECT_EQ(legacyNoteDataJsonMigrator(data), data) << text;
  }
}

TEST(LegacyTextMigration, AnOldTemplateIsItsDocument) {
  // The inner document takes the wrapper's place. It has no version of its own, yet it is still
  // lifted into "pages".
  const JsonObject migrated = legacyNoteDataJsonMigrator(parseObject(
      R"({"type":"template","fileVersion":7,"document":{"type":"document","name":"Inner","painters":[],"content":[]}})"));
  EXPECT_EQ(at(migrated, "name"), "Inner");
  EXPECT_EQ(at(at(at(migrated, "pages").toObject(), "").toObject(), "name"), "Inner");
}

TEST(LegacyTextMigration, VersionFiveScaledPaintersAndUntypedBackgrounds) {
  const JsonObject migrated = legacyNoteDataJsonMigrator(parseObject(
      R"({"type":"document","fileVersion":5,"background":{"color":1},"content":[],
          "painters":[{"type":"svg","scale":2.0,"constraints":{"type":"scaled"}},{"type":"image","scale":3.0}]})"));
  const JsonArray& painters = at(migrated, "painters").toArray();
  // Three tools are put in front of the two old painters, which therefore move to indices 3 and 4.
  ASSERT_EQ(painters.size(), 5);
  // The single scale of 2.0 is copied to both axes of the scaled constraints. The image below has
  // no constraints and stays as it was.
  EXPECT_EQ(painters[3], JsonValue::parse(R"({"type":"svg","scale":2.0,
      "constraints":{"type":"scaled","scaleX":2.0,"scaleY":2.0}})"));
  EXPECT_EQ(painters[4], JsonValue::parse(R"({"type":"image","scale":3.0})"));
  // A background without a type becomes an empty one, and its colour is dropped.
  EXPECT_EQ(at(migrated, "background"), JsonValue::parse(R"({"type":"empty"})"));
}

TEST(LegacyTextMigration, MalformedOldValuesThrow) {
  // The first two fail on the version and the type themselves, the others on a value that an old
  // step has to convert, such as a colour that is text or a time that cannot be parsed.
  for (const char* text : {R"({"type":"document","fileVersion":"3"})", R"({"type":3})",
                           R"({"type":"document","fileVersion":3,"palettes":{"a":["red"]}})",
                           R"({"type":"document","fileVersion":6,"content":{"type":"label"}})",
                           R"({"type":"document","fileVersion":6,"content":[{"type":"image","pixels":"abc"}]})",
                           R"({"type":"document","fileVersion":6,"createdAt":"yesterday"})",
                           R"({"type":"document","fileVersion":7,"content":[{"type":"svg","source":5}]})"}) {
    EXPECT_THROW(legacyNoteDataJsonMigrator(parseObject(text)), JsonReadError) << text;
  }
}

}  // namespace
}  // namespace quillet
