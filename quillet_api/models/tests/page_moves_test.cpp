// Pages that an insertion moves are renamed in the archive, not read and
// written again: their stored data survives the move and the next save.

#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>
#include <quillet_api/archive/tests/archive_tools.h>

#include <gtest/gtest.h>

#include <map>

namespace quillet {
namespace {

using test_support::readFile;
using test_support::runTool;
using test_support::strokeText;
using test_support::writeFile;

QString pagePath(const QString& stem) { return "QLET/pages/" + stem + ".json"; }

class PageMovesTest : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return dir.filePath(name); }

  // An archive made by zip, which compresses differently from our writer, so
  // that a page compressed again would show in the saved bytes.
  QByteArray zipOf(const std::map<QString, QByteArray>& pages) {
    for (const auto& [stem, text] : pages) writeFile(path("tree/" + pagePath(stem)), text);
    EXPECT_EQ(runTool("zip", {"-q", "-1", "-r", path("pages.zip"), "QLET"}, path("tree")).exitCode, 0);
    return readFile(path("pages.zip"));
  }

  QTemporaryDir dir;
};

TEST_F(PageMovesTest, InsertingRenamesLaterPagesAndTheSaveCopiesThem) {
  // "3.a" moves onto the old name of "2.a", which moves first.
  const std::map<QString, QByteArray> pages = {
      {"2.a", strokeText(20000, 1)}, {"3.a", strokeText(20000, 2)}, {"5.b", strokeText(30, 3)}};
  const QByteArray original = zipOf(pages);
  const NoteData doc = NoteData::fromArchiveBytes(original);
  const std::map<QString, QString> movedTo = {{"2.a", "1.a"}, {"3.a", "2.a"}, {"5.b", "3.b"}};

  const auto check = [&](const NoteData& d, const char* when) {
    EXPECT_EQ(d.getPages(true), (QStringList{"0.n", "1.a", "2.a", "3.b"})) << when;
    for (const auto& [from, to] : movedTo)
      EXPECT_EQ(d.getAsset(pagePath(to)), pages.at(from)) << when << " " << from.toStdString();
    EXPECT_EQ(d.getAsset(pagePath("5.b")), std::nullopt) << when;
  };
  const NoteData inserted = doc.addPage(DocumentPage(), "n", true, 0).first;
  check(inserted, "before saving");
  EXPECT_TRUE(inserted.state().added().size() == 1) << inserted.state().added().toString().toStdString();

  const QByteArray saved = inserted.exportAsBytes();
  writeFile(path("saved.zip"), saved);
  const auto tested = runTool("unzip", {"-t", path("saved.zip")});
  EXPECT_EQ(tested.exitCode, 0) << tested.output.toStdString();
  EXPECT_TRUE(saved.contains(original.mid(original.size() / 3, 512)));
  check(NoteData::fromArchiveBytes(saved), "after saving");

  // A page written over after its move is the new one; the others still read.
  const NoteData rewritten = inserted.setPage(DocumentPage(), "2.a").first;
  EXPECT_EQ(rewritten.getPages(true), inserted.getPages(true));
  EXPECT_EQ(NoteData::fromArchiveBytes(rewritten.exportAsBytes()).getAsset(pagePath("1.a")), pages.at("2.a"));

  // Encrypted, the save goes through the general writer, which renames too.
  const NoteData locked =
      NoteData::fromArchiveBytes(doc.changePassword(QStringLiteral("pw")).exportAsBytes(), QStringLiteral("pw"));
  const QByteArray lockedSaved = locked.addPage(DocumentPage(), "n", true, 0).first.exportAsBytes();
  check(NoteData::fromArchiveBytes(lockedSaved, QStringLiteral("pw")), "after an encrypted save");
}

}  // namespace
}  // namespace quillet
