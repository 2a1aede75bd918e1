/*
 * Checks what the searches find, in which order, and that they read no further than they are asked
 * to. The helpers build small pages, run a search to its end and turn results into text for
 * failure messages. Most tests store their pages in a NoteData and search that, so the results
 * have been through the stored form, while the last one searches a page and a document info
 * directly.
 */
#include <quillet_api/helpers/search/document_search.h>
#include <quillet_api/helpers/tests/damaged_entry.h>
#include <quillet_api/archive/archive_error.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// The expected results of the order test rely on the default position and spell it out as
// QPointF(1, 2).
PadElement text(const QString& value, QPointF position = QPointF(1, 2)) {
  return TextElement({.position = position,
                      .area = TextArea({.paragraph = TextParagraph({.textSpans = {TextSpan({.text = value})}})})});
}

DocumentPage pageOf(List<PadElement> elements, List<Area> areas = {}, List<Waypoint> waypoints = {}) {
  return DocumentPage({.layers = {DocumentLayer({.name = "One", .content = std::move(elements)})},
                       .waypoints = std::move(waypoints),
                       .areas = std::move(areas)});
}

// Pulls until next() gives nothing, so it suits only searches that are meant to run to their end;
// an error from the sequence passes through to the test.
std::vector<SearchResult> drain(SearchSequence sequence) {
  std::vector<SearchResult> out;
  while (auto result = sequence.next()) out.push_back(std::move(*result));
  return out;
}

QStringList forms(const std::vector<SearchResult>& results) {
  QStringList out;
  for (const auto& r : results) out.push_back(r.is<ToolResult>() ? "tool " + r.as<ToolResult>()->name() : r.toString());
  return out;
}

TEST(DocumentSearchTest, FindsPagesAreasWaypointsLabelsAndToolsInDocumentOrder) {
  const Area area({.name = "Intro/Figure", .width = 10, .height = 10, .position = QPointF(0, 0)});
  const Waypoint named({.name = QString("INTRO view"), .position = QPointF(5, 5)});
  const PadElement md = MarkdownElement({.position = QPointF(3, 4), .text = "an *intro*"});
  // Neighbours that must give no result are mixed in: a text and an area with other words, a shape
  // without any text, and a waypoint without a name.
  const DocumentPage first = pageOf({text("The Intro text"), md, text("other"),
                                     ShapeElement({.property = ShapeProperty({.shape = RectangleShape()})})},
                                    {area, Area({.name = "Other", .width = 1, .height = 1, .position = QPointF(0, 0)})},
                                    {Waypoint({.position = QPointF(0, 0)}), named});
  auto [note, introStem] = NoteData().addPage(first, "Intro");
  QString secondStem;
  // addPage returns the new document together with the stem it chose, and tie stores both, so
  // later steps build on the document that holds both pages.
  std::tie(note, secondStem) = note.addPage(pageOf({text("intro again")}), "Second");
  note =
      note.setInfo(DocumentInfo({.tools = {PenTool({.name = "Intro pen"}), HandTool(), PenTool({.name = "intro 2"})}}));

  const auto results = drain(GlobalSearchHelper::search(note, literalSearchPattern("intro")));
  // The second page has no page result because "Second" does not match; only its text does.
  const std::vector<SearchResult> expected = {
      PageResult({.name = introStem}),
      AreaResult({.area = area, .page = introStem}),
      WaypointResult({.waypoint = named, .page = introStem}),
      ElementResult(
          {.text = "The Intro text", .page = introStem, .position = QPointF(1, 2), .element = text("The Intro text")}),
      ElementResult({.text = "an *intro*", .page = introStem, .position = QPointF(3, 4), .element = md}),
      ElementResult(
          {.text = "intro again", .page = secondStem, .position = QPointF(1, 2), .element = text("intro again")}),
  };
  // The 2 on top of the six expected results are the matching tools, which are checked separately
  // below.
  ASSERT_EQ(results.size(), expected.size() + 2) << forms(results).join("\n").toStdString();
  // A stored element without id reads back with a new one.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto* found = results[i].as<ElementResult>();
    const SearchResult result = found ? found->withElement(found->element().withId(std::nullopt)) : results[i];
    EXPECT_EQ(result, expected[i]) << i << ": " << result.toString().toStdString();
  }
  EXPECT_EQ(results[4].as<ElementResult>()->label().text(), "an *intro*");
  // Tools compare by identity, and these were read back from the archive.
  const auto* tool = results[6].as<ToolResult>();
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->name(), "Intro pen");
  EXPECT_EQ(tool->index(), 0);
  EXPECT_TRUE(tool->tool().is<PenTool>());
  // The hand tool in between does not match but still takes index 1, so the second hit has index
  // 2.
  EXPECT_EQ(results[7].as<ToolResult>()->index(), 2);
  EXPECT_EQ(results[0].toString(), "SearchResult.page(name: " + introStem + ")");
  // The pattern is literal: "." is no wildcard.
  EXPECT_TRUE(drain(GlobalSearchHelper::search(note, literalSearchPattern("intr."))).empty());
}

TEST(DocumentSearchTest, TheEditorsPageStandsInForItsStoredVersion) {
  auto [note, stem] = NoteData().addPage(pageOf({text("stored")}), "Draft");
  const DocumentPage unsaved = pageOf({text("stored"), text("unsaved words")});
  // The word occurs only in the unsaved page, so a hit proves that this version was searched and
  // not the stored one.
  const auto pattern = literalSearchPattern("unsaved");
  EXPECT_EQ(drain(GlobalSearchHelper::search(note, pattern, "Draft", unsaved)).size(), 1u) << "by name";
  EXPECT_EQ(drain(GlobalSearchHelper::search(note, pattern, stem, unsaved)).size(), 1u) << "by stem";
  // Without an unsaved page, or with a name that no page carries, the stored version is searched,
  // and it lacks the word.
  EXPECT_TRUE(drain(GlobalSearchHelper::search(note, pattern, "Draft")).empty());
  EXPECT_TRUE(drain(GlobalSearchHelper::search(note, pattern, "Elsewhere", unsaved)).empty());
}

TEST(DocumentSearchTest, AnUnreadablePageYieldsNothingNotEvenItsName) {
  NoteData note = NoteData().addPage(pageOf({text("word")}), "word one").first;
  // This entry is valid JSON of the wrong shape and the next is no JSON at all. Both can still be
  // fetched from the archive, so the search skips them instead of throwing.
  note = note.setAsset("QLET/pages/1.word two.json", "{\"layers\": 5}");
  note = note.setAsset("QLET/pages/2.word three.json", "not json");
  const auto results = drain(GlobalSearchHelper::search(note, literalSearchPattern("word")));
  // All three page names contain the word, but only the first page is readable: its name and its
  // text make 2.
  EXPECT_EQ(forms(results).size(), 2) << forms(results).join("\n").toStdString();
}

TEST(DocumentSearchTest, ACallerThatStopsEarlyNeverReadsTheLaterPages) {
  // damageEntry flips the bytes from a quarter to half of the entry's stored size, so the page
  // needs enough varied text for that range to hit real content.
  std::vector<PadElement> filler;
  for (int i = 0; i < 40; ++i)
    filler.push_back(text(QString("needle %1 in a longer text that fills the entry").arg(i)));
  NoteData note = NoteData().addPage(pageOf({text("needle first"), text("needle second")}), "A").first;
  note = note.addPage(pageOf(List<PadElement>(filler)), "B").first;
  note = note.setInfo(DocumentInfo({.tools = {PenTool({.name = "needle pen"})}}));
  // Page B was added second, which gives it the stem "1.B" and the entry name used here.
  const NoteData damaged =
      NoteData::fromArchiveBytes(test_support::damageEntry(note.exportAsBytes(), "QLET/pages/1.B.json"));

  auto results = GlobalSearchHelper::search(damaged, literalSearchPattern("needle"));
  // The page name "A" does not match, so the first result is already a text element.
  EXPECT_TRUE(results.next()->is<ElementResult>());
  EXPECT_EQ(results.next()->as<ElementResult>()->text(), "needle second");
  // Asking past the first page reaches the damaged entry, and says so.
  EXPECT_THROW(results.next(), ArchiveError);
  // An exception ends the coroutine for good, so next() must report the end and not go on to the
  // tools, although "needle pen" would match.
  EXPECT_FALSE(results.next()) << "a failed sequence has ended";
}

TEST(DocumentSearchTest, AnEmptyPatternMatchesEverythingNamedAndOnlyToolsAreNotMoved) {
  const DocumentPage page =
      pageOf({text(""), text("x"), PenElement()}, {Area({.width = 1, .height = 1, .position = QPointF(0, 0)})},
             {Waypoint({.position = QPointF(0, 0)}), Waypoint({.name = QString(""), .position = QPointF(1, 1)})});
  const auto onPage = drain(PageSearchHelper::search(page, QRegularExpression()));
  // The four are the area, the waypoint whose name is empty, and both texts. The waypoint without
  // a name and the pen element offer nothing to match, even for an empty pattern.
  ASSERT_EQ(onPage.size(), 4u) << forms(onPage).join("\n").toStdString();
  EXPECT_TRUE(onPage[0].is<AreaResult>());
  EXPECT_TRUE(onPage[1].is<WaypointResult>());
  // The page search leaves the stem empty, so setting an empty one must change nothing.
  for (const auto& result : onPage) EXPECT_EQ(result.withPage("").toString(), result.toString()) << "empty stems";

  const auto tools =
      drain(DocumentInfoSearchHelper::search(DocumentInfo({.tools = {HandTool()}}), QRegularExpression()));
  ASSERT_EQ(tools.size(), 1u);
  // A tool belongs to the document and not to a page, so moving it gives back an equal result.
  EXPECT_EQ(tools[0].withPage("1.P"), tools[0]);
  EXPECT_EQ(onPage[0].withPage("1.P").as<AreaResult>()->page(), "1.P");
  // For a page result the stem is the name itself, so "0.A" is replaced by "1.P".
  EXPECT_EQ(SearchResult(PageResult({.name = "0.A"})).withPage("1.P"), SearchResult(PageResult({.name = "1.P"})));
}

}  // namespace
}  // namespace quillet
