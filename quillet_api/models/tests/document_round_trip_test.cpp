// A whole document written to ZIP bytes and opened again: every page with its
// layers, areas, waypoints, tracks and backgrounds comes back equal.

#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/archive/tests/archive_tools.h>
#include <quillet_api/models/tests/same_page.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Builds a page that depends on n through its stroke ids, the id of its first layer and its extra
// value, so pages that change places no longer compare equal.
DocumentPage richPage(int n) {
  // Derives both the id and the points from x: stroke(1) on page 0 has the id pen-0-1 and runs
  // from (1, 1) to (2, 2). The second point leaves its third argument to the default.
  const auto stroke = [n](double x) {
    return PadElement(
        PenElement({.id = QString("pen-%1-%2").arg(n).arg(x), .points = {PathPoint(x, 1, 0.5), PathPoint(x + 1, 2)}}));
  };
  // Some fields are left out on purpose to be covered as well: the second layer has no id and the
  // first waypoint no name. Later checks rely on that waypoint's scale of 1.5 and on the zoom of
  // 2.0 at frame 48.
  return DocumentPage({
      .animations = {AnimationTrack({.name = "Tour",
                                     .keys = {{0, AnimationKey({.cameraPosition = QPointF(0, 0), .breakpoint = true})},
                                              {48, AnimationKey({.cameraZoom = 2.0, .cameraRotation = -1.0})}},
                                     .duration = 96})},
      .layers = {DocumentLayer({.id = QString("ink-%1").arg(n), .name = "Ink", .content = {stroke(1), stroke(2)}}),
                 DocumentLayer({.name = "No id",
                                .content = {ImageElement(
                                    {.id = "img", .source = "QLET/images/a.png", .width = 3, .height = 4})}})},
      .backgrounds = {TextureBackground({.texture = PatternTexture()})},
      .waypoints = {Waypoint({.position = QPointF(-5, 5), .scale = 1.5}),
                    Waypoint({.name = "Top", .position = QPointF(0, -100)})},
      .areas = {Area({.name = "Figures/One",
                      .width = 200,
                      .height = 100,
                      .position = QPointF(10, 20),
                      .isInitial = true,
                      .color = SRGBColor(0xFF00FF00)})},
      .extra = {{"n", JsonValue(n)}},
  });
}

// The setters return a new document instead of changing the one they are called on, hence the
// chain and the reassignment in the loop below.
NoteData richDocument() {
  NoteData doc = NoteData()
                     .setMetadata(FileMetadata({.fileVersion = FileMetadata::kCurrentFileVersion,
                                                .type = NoteFileType::document,
                                                .createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000),
                                                .name = "Round trip"}))
                     .setInfo(DocumentInfo(
                         {.tools = {PenTool({.id = "pen"}), EraserTool({.id = "eraser"})},
                          .exportPresets = {ExportPreset(
                              {.name = "All", .areas = {AreaPreset({.page = "Intro", .name = "Figures/One"})}})}}))
                     .setThumbnail("\x89PNG fake");
  // The page count before each call serves as n, giving 0, 1 and 2. The dot and digit inside
  // "Chapter 1.2" check that the numeric prefix of a stored name is told apart from the name
  // itself.
  for (const char* name : {"Intro", "Chapter 1.2", "Notes"})
    doc = doc.addPage(richPage(int(doc.getPages().size())), name).first;
  return doc;
}

// The ASSERT macros return from this helper only, so a caller carries on after a fatal mismatch.
// The page lists are compared first because the loop looks up the names of a in b.
void expectSameDocument(const NoteData& a, const NoteData& b) {
  ASSERT_EQ(a.getPages(true), b.getPages(true));
  for (const QString& stem : a.getPages(true)) {
    SCOPED_TRACE(stem.toStdString());
    ASSERT_TRUE(b.getPage(stem));
    EXPECT_TRUE(test_support::samePage(*a.getPage(stem), *b.getPage(stem)));
  }
  EXPECT_EQ(a.getMetadata(), b.getMetadata());
  ASSERT_TRUE(b.getInfo());
  EXPECT_EQ(a.getInfo()->toJsonText(), b.getInfo()->toJsonText());  // tools compare by identity
  EXPECT_EQ(a.getThumbnail(), b.getThumbnail());
}

TEST(DocumentRoundTripTest, WrittenAndReopenedEqual) {
  const NoteData doc = richDocument();
  // With true the names carry their position as a prefix. The lookups below use the plain names,
  // so getPage accepts both forms.
  EXPECT_EQ(doc.getPages(true), (QStringList{"0.Intro", "1.Chapter 1.2", "2.Notes"}));
  const NoteData reopened = NoteData::fromArchiveBytes(doc.exportAsBytes());
  expectSameDocument(doc, reopened);
  EXPECT_EQ(reopened.getPage("Chapter 1.2")->getOriginWaypoint().scale(), 1.5);
  // Frame 100 lies past the last key at 48 and past the duration of 96, and the zoom of that last
  // key still holds.
  EXPECT_EQ(reopened.getPage("Notes")->getAnimation("Tour")->interpolateCameraZoom(100), 2.0);

  // Changing one page of the reopened document leaves the others as stored.
  const NoteData edited = reopened.setPage(richPage(9), "Notes").first;
  const NoteData again = NoteData::fromArchiveBytes(edited.exportAsBytes());
  // The comparison is with the edited document, as Notes now differs from the first one: its extra
  // value is 9, which no original page has, instead of 2.
  expectSameDocument(edited, again);
  EXPECT_EQ(again.getPage("Notes")->extra().find("n")->toInteger(), 9);
}

TEST(DocumentRoundTripTest, EncryptedRoundTripAndSevenZipAgrees) {
  const NoteData doc = richDocument().changePassword(QStringLiteral("correct horse"));
  const QByteArray bytes = doc.exportAsBytes();
  expectSameDocument(doc, NoteData::fromArchiveBytes(bytes, QStringLiteral("correct horse")));

  // The directory is deleted when this object goes out of scope, so it has to outlive both runs of
  // the tool and the read of the extracted page.
  QTemporaryDir dir;
  test_support::writeFile(dir.filePath("doc.qlet"), bytes);
  // Needs a 7z program on the machine. The password contains a space and stays within one argument
  // of the list.
  const auto tested = test_support::runTool("7z", {"t", "-pcorrect horse", dir.filePath("doc.qlet")});
  EXPECT_EQ(tested.exitCode, 0) << tested.output.toStdString();
  const auto extracted =
      test_support::runTool("7z", {"x", "-pcorrect horse", "-o" + dir.filePath("out"), dir.filePath("doc.qlet")});
  // Fatal, unlike the check before it, because the next line reads a file that exists only if the
  // extraction worked.
  ASSERT_EQ(extracted.exitCode, 0) << extracted.output.toStdString();
  EXPECT_EQ(test_support::readFile(dir.filePath("out/QLET/pages/1.Chapter 1.2.json")), *doc.getRawPage("Chapter 1.2"));
}

}  // namespace
}  // namespace quillet
