// Documents stored in the text form come back through the loader: the text
// reader builds the archive, and the migrations lift it from its version.

#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/converter/tests/fixture_documents.h>
#include <quillet_api/helpers/note_transfer.h>
#include <quillet_api/archive/archive_error.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>
#include <quillet_api/models/tool/tool.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

std::vector<std::string> toolKinds(const NoteData& document) {
  std::vector<std::string> kinds;
  if (const auto info = document.getInfo())
    for (const Tool& tool : info->tools()) kinds.emplace_back(tool.typeValue());
  return kinds;
}

TEST(TextFormLoadingTest, ATextBasedFileLoadsBack) {
  const NoteData document = noteDataMigrator(test_support::fixtureBytes("v12"));
  const NoteFile file = toFile(document, true);
  ASSERT_FALSE(file.data().isEmpty());
  EXPECT_EQ(file.data().front(), '{');
  const auto loaded = file.load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->name(), "Twelve");
  EXPECT_EQ(toolKinds(*loaded), (std::vector<std::string>{"shape", "shape", "eraser"}));
  // A display reads the same text form without migrating it.
  EXPECT_EQ(NoteFile(file.data()).display()->name(), "Twelve");
  // The archive form is the document's bytes.
  EXPECT_EQ(toFile(document).data(), document.exportAsBytes());
}

TEST(TextFormLoadingTest, AVersion3TextFormPassesEveryMigration) {
  const NoteData document = noteDataMigrator(test_support::fixtureFile("", "legacy_v3.tqlet"));
  EXPECT_EQ(document.getMetadata()->fileVersion(), 13);
  // The hand painter put first by the text form's own steps selects now.
  EXPECT_EQ(toolKinds(document), (std::vector<std::string>{"select", "undo", "redo", "pen", "eraser", "stamp"}));
  const auto info = document.getInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->tools()[4].as<EraserTool>()->mode(), EraserMode::path);
  const JsonValue page = test_support::entryObject(document, "QLET/pages/.json");
  EXPECT_EQ(test_support::at(page, {"backgrounds", 0, "type"}), "texture");
  EXPECT_EQ(test_support::at(page, {"layers", 0, "content", 0, "type"}), "pen");
}

TEST(TextFormLoadingTest, TextFormsWithEntriesOutsideTheArchiveFailClearly) {
  EXPECT_THROW(noteDataMigrator(R"({"type":"document","assets":{"../escape.png":""}})"), ArchiveFormatError);
}

}  // namespace
}  // namespace quillet
