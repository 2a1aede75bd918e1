// Loading stored bytes: telling the ZIP form from the text form, the stamp
// of the file version and load time, and the migrations of older versions
// on hand-written documents of each version.

#include <quillet_api/converter/load_limits.h>
#include <quillet_api/converter/load_guard.h>
#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/converter/tests/fixture_documents.h>
#include <quillet_api/archive/archive_error.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/page/document_page.h>
#include <quillet_api/models/pack/toolbar.h>
#include <quillet_api/models/tool/tool.h>

#include <QDateTime>

#include <new>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::at;
using test_support::entryObject;
using test_support::fixtureBytes;
using test_support::solid;

constexpr std::int64_t kRed = 0xFFF44336;

JsonValue info(const NoteData& document) { return entryObject(document, "QLET/info.json"); }
JsonValue page(const NoteData& document, const QString& stem) {
  return entryObject(document, "QLET/pages/" + stem + ".json");
}

TEST(NoteDataMigratorTest, TheFirstByteTellsTheForm) {
  // No bytes at all: the ZIP reader's empty archive, without metadata and so left as it is.
  const NoteData empty = noteDataMigrator(QByteArray());
  EXPECT_FALSE(empty.isValid());
  EXPECT_TRUE(empty.state().isEmpty());

  struct Case {
    QByteArray bytes;
    std::string message;  // a part of the error's text
  };
  const Case cases[] = {
      {"x", "neither a ZIP archive nor JSON text"},  // one byte other than "P": the text reader
      {"7", "must be a JSON object"},
      {"[1]", "must be a JSON object"},
      {"\xff\xfe", "nor UTF-8 text"},
      {"P", ""},  // the ZIP reader
  };
  for (const Case& c : cases) {
    try {
      noteDataMigrator(c.bytes);
      ADD_FAILURE() << c.bytes.toStdString() << " was read";
    } catch (const ArchiveFormatError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
      if (c.message.empty()) {
        EXPECT_EQ(std::string(error.what()).find("JSON"), std::string::npos) << error.what();
      }
    }
  }
}

TEST(NoteDataMigratorTest, ADocumentWithoutVersionIsStampedNotMigrated) {
  const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
  const NoteData document = noteDataMigrator(fixtureBytes("noversion"));
  const auto metadata = document.getMetadata();
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->fileVersion(), 13);
  EXPECT_EQ(metadata->name(), "Plain");
  ASSERT_TRUE(metadata->updatedAt());
  EXPECT_GE(*metadata->updatedAt(), before);
  // Only the metadata was rewritten: the page has no paint added.
  EXPECT_EQ(document.state().added().size(), 1u);
  EXPECT_EQ(document.getAsset("QLET/pages/0.a.json"), test_support::fixtureFile("noversion", "QLET/pages/0.a.json"));
}

TEST(NoteDataMigratorTest, ANewerVersionIsOpenedUnchanged) {
  const NoteData document = noteDataMigrator(fixtureBytes("v14"));
  EXPECT_TRUE(document.state().isEmpty());
  EXPECT_EQ(document.getMetadata()->fileVersion(), 14);
  EXPECT_EQ(document.getMetadata()->updatedAt(), QDateTime::fromMSecsSinceEpoch(5));
}

TEST(NoteDataMigratorTest, PasswordsOpenEncryptedDocuments) {
  const QByteArray bytes = test_support::fixtureData("v10").changePassword("pw").exportAsBytes();
  EXPECT_THROW(noteDataMigrator(bytes, QString("wrong")), WrongPasswordError);
  EXPECT_THROW(noteDataMigrator(bytes), WrongPasswordError);
  const NoteData document = noteDataMigrator(bytes, QString("pw"));
  EXPECT_EQ(document.getMetadata()->fileVersion(), 13);
  EXPECT_EQ(document.state().password()->text(), "pw");
}

TEST(NoteDataMigratorTest, Version8MovesTheInfoOutOfThePage) {
  const NoteData document = noteDataMigrator(fixtureBytes("v8"));
  const JsonValue tools = at(info(document), {"tools"});
  ASSERT_EQ(tools.toArray().size(), 3u);        // the waypoint painter is dropped
  EXPECT_EQ(at(tools, {0, "type"}), "select");  // hand painters select,
  EXPECT_EQ(at(tools, {1, "type"}), "hand");    // move painters are the hand tool
  EXPECT_EQ(at(tools, {2, "type"}), "pen");
  EXPECT_EQ(at(tools, {2, "property", "paint"}), solid(kRed));
  EXPECT_EQ(at(info(document), {"view"}), 1);

  // The whole chain gives records that the current readers accept.
  const auto documentInfo = document.getInfo();
  ASSERT_TRUE(documentInfo);
  EXPECT_TRUE(documentInfo->tools()[0].is<SelectTool>());
  EXPECT_TRUE(documentInfo->tools()[1].is<HandTool>());
  const auto defaultPage = document.getPage("default");
  ASSERT_TRUE(defaultPage);
  ASSERT_EQ(defaultPage->backgrounds().size(), 1u);
  EXPECT_TRUE(defaultPage->backgrounds()[0].is<TextureBackground>());
  ASSERT_EQ(defaultPage->layers().size(), 1u);
  const auto& pen = defaultPage->layers()[0].content()[0];
  EXPECT_EQ(pen.collection(), "ink");
  // A filled pen keeps its colour as its paint and fills with it.
  EXPECT_EQ(pen.as<PenElement>()->property().paint(),
            ElementPaint(SolidElementPaint({.color = SRGBColor(0xFF0000FF)})));
  EXPECT_EQ(pen.as<PenElement>()->property().fillPaint(),
            ElementPaint(SolidElementPaint({.color = SRGBColor(0xFF0000FF)})));
}

TEST(NoteDataMigratorTest, Version9PagesGetBackgroundLists) {
  const NoteData document = noteDataMigrator(fixtureBytes("v9"));
  // A page without background has none to list; an empty background lists nothing.
  EXPECT_EQ(at(page(document, "0.bare"), {"backgrounds"}), JsonArray());
  EXPECT_EQ(at(page(document, "1.empty"), {"backgrounds"}), JsonArray());
  EXPECT_EQ(at(page(document, "1.empty"), {"background", "type"}), "empty");  // kept
  EXPECT_TRUE(document.getPage("bare"));
  EXPECT_EQ(at(info(document), {"view"}), 0);
}

TEST(NoteDataMigratorTest, Version10ContentBecomesOneLayer) {
  const NoteData document = noteDataMigrator(fixtureBytes("v10"));
  const JsonValue layers = at(page(document, "0.main"), {"layers"});
  ASSERT_EQ(layers.toArray().size(), 1u);
  EXPECT_FALSE(at(layers, {0, "id"}).toQString().isEmpty());
  EXPECT_EQ(at(layers, {0, "content", 0, "collection"}), "a");
  EXPECT_EQ(at(layers, {0, "content", 1, "collection"}), JsonValue());
  EXPECT_EQ(at(info(document), {"tools", 0, "type"}), "collection");
  // Two loads give the layer different ids.
  EXPECT_NE(at(page(noteDataMigrator(fixtureBytes("v10")), "0.main"), {"layers", 0, "id"}), at(layers, {0, "id"}));
}

TEST(NoteDataMigratorTest, Version11ReferencesResolveFromAStoredPack) {
  const NoteData document = test_support::fixtureData("v11");
  const QByteArray bytes = document.setAsset("QLET/packs/basic.qlet", fixtureBytes("packs/basic")).exportAsBytes();
  const NoteData migrated = noteDataMigrator(bytes);

  const JsonValue content = at(page(migrated, "0.main"), {"layers", 0, "content"});
  EXPECT_EQ(at(content, {0, "styleSheet"}),
            JsonObject({{"name", "Heading"}, {"item", JsonObject{{"fontFamily", "Serif"}}}}));
  EXPECT_EQ(at(content, {0, "stylesheet"}), "<absent>");
  EXPECT_EQ(at(content, {1, "styleSheet"}), JsonValue());  // no such style in the pack
  // The filled pen keeps its colour as its fill, and gets a paint of that colour rather than black.
  EXPECT_EQ(at(content, {2, "property", "fill"}), kRed);
  EXPECT_EQ(at(content, {2, "property", "paint"}), solid(kRed));
  EXPECT_EQ(at(content, {2, "property", "fillPaint"}), solid(kRed));

  const JsonValue tools = at(info(migrated), {"tools"});
  EXPECT_EQ(at(tools, {0, "component", "name"}), "Star");
  // The pack was migrated before its item was taken: the component's pen has a paint.
  EXPECT_EQ(at(tools, {0, "component", "item", "elements", 0, "property", "paint"}), solid(kRed));
  EXPECT_EQ(at(tools, {1, "component"}), JsonValue());  // the pack is not there

  // The current readers take the resolved items.
  const auto readPage = migrated.getPage("main");
  ASSERT_TRUE(readPage);
  const auto* text = readPage->layers()[0].content()[0].as<TextElement>();
  ASSERT_TRUE(text && text->styleSheet());
  EXPECT_EQ(text->styleSheet()->item().fontFamily(), "Serif");
  const auto readInfo = migrated.getInfo();
  ASSERT_TRUE(readInfo);
  const auto* stamp = readInfo->tools()[0].as<StampTool>();
  ASSERT_TRUE(stamp && stamp->component());
  EXPECT_EQ(stamp->component()->item().elements().size(), 1u);
  // The old markdown tool is a label tool in markdown mode that keeps its style sheet.
  const auto* label = readInfo->tools()[2].as<LabelTool>();
  ASSERT_TRUE(label && label->styleSheet());
  EXPECT_EQ(label->mode(), LabelMode::markdown);
  EXPECT_EQ(label->styleSheet()->item().fontFamily(), "Serif");
}

TEST(NoteDataMigratorTest, Version12ToolsGetPaints) {
  const NoteData document = noteDataMigrator(fixtureBytes("v12"));
  const JsonValue tools = at(info(document), {"tools"});
  // A line has no inside: a paint, but no fill paint.
  EXPECT_EQ(at(tools, {0, "property", "paint"}), solid(kRed));
  EXPECT_EQ(at(tools, {0, "property", "shape", "fillPaint"}), "<absent>");
  EXPECT_EQ(at(tools, {1, "property", "paint"}), solid(0xFF000000));
  EXPECT_EQ(at(tools, {1, "property", "shape", "fillPaint"}), solid(0xFF00FF00));
  EXPECT_EQ(at(tools, {2}), JsonObject({{"type", "eraser"}, {"mode", "path"}}));
  EXPECT_EQ(at(entryObject(document, "QLET/toolbars/Main.json"), {"tools", 0, "type"}), "eraser");

  const auto readInfo = document.getInfo();
  ASSERT_TRUE(readInfo);
  const auto* eraser = readInfo->tools()[2].as<EraserTool>();
  ASSERT_TRUE(eraser);
  EXPECT_EQ(eraser->mode(), EraserMode::path);
}

TEST(NoteDataMigratorTest, AMigratedDocumentSavesInTheCurrentForm) {
  const NoteData migrated = noteDataMigrator(fixtureBytes("v8"));
  const NoteData reloaded = noteDataMigrator(migrated.exportAsBytes());
  EXPECT_EQ(reloaded.state().added().size(), 1u);  // only the stamp
  EXPECT_EQ(reloaded.getAsset("QLET/pages/default.json"), migrated.getAsset("QLET/pages/default.json"));
  EXPECT_EQ(reloaded.getAsset("QLET/info.json"), migrated.getAsset("QLET/info.json"));
}

TEST(NoteDataMigratorTest, UnreadableEntriesFailTheLoadClearly) {
  struct Case {
    QString path;
    QByteArray bytes;
    std::string message;
  };
  const Case cases[] = {
      {"QLET/pages/0.a.json", "\xc3\x28", "\"QLET/pages/0.a.json\" is not valid UTF-8"},
      {"QLET/pages/0.a.json", "{\"content\":", "\"QLET/pages/0.a.json\" is not JSON"},
      {"QLET/pages/0.a.json", "[]", "\"QLET/pages/0.a.json\" does not hold a JSON object"},
      {"QLET/pages/0.a.json", R"({"content":{}})", "\"content\" of \"page\" is not a list"},
      {"QLET/info.json", R"({"tools":[]})", "has no list \"painters\""},
      {"QLET/info.json", R"({"painters":{}})", "\"painters\" of \"QLET/info.json\" is not a list"},
  };
  for (const Case& c : cases) {
    const QByteArray bytes = NoteData()
                                 .setAsset("META-INF/quillet.json", R"({"fileVersion":9,"type":"document"})")
                                 .setAsset(c.path, c.bytes)
                                 .exportAsBytes();
    const QByteArray copy(bytes.constData(), bytes.size());
    try {
      noteDataMigrator(bytes);
      ADD_FAILURE() << c.message << " was read";
    } catch (const ArchiveFormatError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
    EXPECT_EQ(bytes, copy);
  }
}

TEST(NoteDataMigratorTest, MigrationStopsAtTheLoadBudget) {
  // A version 12 document whose page is rewritten by the migration.
  NoteData old = NoteData()
                     .setAsset("META-INF/quillet.json", R"({"type":"document","fileVersion":12})")
                     .setAsset("QLET/pages/0.a.json", "{\"layers\":[],\"pad\":\"" + QByteArray(600 << 10, 'x') + "\"}");
  const QByteArray bytes = old.exportAsBytes();
  ASSERT_NO_THROW(noteDataMigrator(bytes));
  {
    // A load inside an outer one spends from its budget: here 4 MiB, less
    // than the page's tree would take.
    const LoadBudget::Scope small(4 << 20);
    try {
      (void)noteDataMigrator(bytes);
      ADD_FAILURE() << "migrated";
    } catch (const LoadBudgetError& e) {
      EXPECT_NE(std::string(e.what()).find("QLET/pages/0.a.json"), std::string::npos) << e.what();
    }
  }
  // The budget ends with its load.
  EXPECT_EQ(LoadBudget::current(), nullptr);
  EXPECT_NO_THROW(noteDataMigrator(bytes));
}

// A version-11 document whose tool takes its style from the pack it embeds,
// which does the same, depth times over.
QByteArray packChain(int depth) {
  const QByteArray metadata = R"({"fileVersion":11,"type":"document"})";
  QByteArray bytes =
      NoteData().setAsset("META-INF/quillet.json", metadata).setAsset("QLET/styles/Heading.json", "{}").exportAsBytes();
  for (int level = 0; level < depth; ++level) {
    bytes =
        NoteData()
            .setAsset("META-INF/quillet.json", metadata)
            .setAsset("QLET/info.json", R"({"tools":[{"type":"markdown","stylesheet":{"pack":"p","name":"Heading"}}]})")
            .setAsset("QLET/styles/Heading.json", "{}")
            .setAsset("QLET/packs/p.qlet", bytes)
            .exportAsBytes();
  }
  return bytes;
}

TEST(NoteDataMigratorTest, PacksNestedTooDeepFailTheLoadClearly) {
  // The document and 31 packs inside one another: the deepest the loader follows.
  const NoteData deepest = noteDataMigrator(packChain(31));
  EXPECT_EQ(at(info(deepest), {"tools", 0, "styleSheet", "name"}), "Heading");

  const QByteArray tooDeep = packChain(32);
  const QByteArray text = R"({"fileVersion":13,"type":"document","packs":{"p":")" + tooDeep.toBase64() + "\"}}";
  for (const QByteArray& bytes : {tooDeep, text}) {
    try {
      noteDataMigrator(bytes);
      ADD_FAILURE() << "loaded";
    } catch (const PackDepthError& error) {
      EXPECT_STREQ(error.what(), "Packs are nested more than 32 levels deep");
    }
  }
  // The depth is counted per load: the next one starts again at the top.
  EXPECT_NO_THROW(noteDataMigrator(packChain(31)));
}

TEST(NoteDataMigratorTest, LoadFailuresStayInsideTheLoadersErrors) {
  EXPECT_THROW(guardLoad<ArchiveFormatError>([]() -> int { throw std::bad_alloc(); }), LoadBudgetError);
  try {
    guardLoad<ArchiveFormatError>([]() -> int { throw JsonWriteError("Cannot write infinity"); });
    ADD_FAILURE();
  } catch (const ArchiveFormatError& error) {
    EXPECT_STREQ(error.what(), "The document holds a value that cannot be stored: Cannot write infinity");
  }
  EXPECT_EQ(guardLoad<ArchiveFormatError>([] { return 7; }), 7);
}

}  // namespace
}  // namespace quillet
