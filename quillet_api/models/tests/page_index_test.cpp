// The page index a document carries through its changes must always agree
// with the one built afresh from its entries, and older values must keep theirs.

#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <gtest/gtest.h>

#include <random>

namespace quillet {
namespace {

std::vector<PageName> rebuilt(const NoteData& doc) {
  // A value over the same archive and overlay lists its pages from the entries.
  return NoteData(doc.archive(), doc.state()).getPagesWithNames();
}

TEST(PageIndexTest, CarriedIndexAgreesWithTheEntriesThroughEveryChange) {
  // An archive with pages of its own, so that changes mix archive and overlay entries.
  NoteData base;
  for (const char* stem : {"0.a", "1.b", "1.b2", "3.c", "default", "x.y"})
    base = base.setAsset(QStringLiteral("QLET/pages/%1.json").arg(stem), "{}");
  base = NoteData::fromArchiveBytes(base.exportAsBytes());

  std::mt19937 random(7);
  NoteData doc = base;
  std::vector<std::vector<PageName>> history;
  std::vector<NoteData> values;
  for (int step = 0; step < 400; ++step) {
    const auto pages = doc.getPages(true);
    const auto pick = [&] { return pages.isEmpty() ? QString("none") : pages[int(random() % pages.size())]; };
    const auto someIndex = [&] { return std::int64_t(random() % (pages.size() + 2)) - 1; };
    switch (random() % 8) {
      case 0: doc = doc.addPage(DocumentPage(), "").first; break;
      case 1: doc = doc.addPage(DocumentPage(), "p", random() % 2).first; break;
      case 2: doc = doc.addPage(DocumentPage(), "", true, someIndex()).first; break;
      case 3: doc = doc.removePage(pick()); break;
      case 4: doc = doc.reorderPage(pick(), someIndex()); break;
      case 5: doc = doc.renamePage(pick(), random() % 2 ? "r" : "").first; break;
      case 6: doc = doc.removeAssets({"QLET/pages/" + pick() + ".json", "QLET/other.json"}); break;
      case 7: doc = doc.setAsset("QLET/pages/" + QString::number(someIndex()) + ".raw.json", "{}"); break;
    }
    ASSERT_EQ(doc.getPagesWithNames(), rebuilt(doc)) << "step " << step;
    values.push_back(doc);
    history.push_back(doc.getPagesWithNames());
  }
  // Older values still list what they listed.
  for (std::size_t k = 0; k < values.size(); k += 37) EXPECT_EQ(values[k].getPagesWithNames(), history[k]);
  EXPECT_EQ(base.getPages(true), (QStringList{"default", "x.y", "0.a", "1.b", "1.b2", "3.c"}));
}

TEST(PageIndexTest, EmptyNamesTakeTheFirstFreeNumber) {
  NoteData doc;
  for (int k = 0; k < 5; ++k) doc = doc.addPage(DocumentPage(), "").first;
  doc = doc.removePage("1.2").removePage("3.4");
  auto [next, stem] = doc.addPage(DocumentPage(), "");
  // The new page goes to the end, at the page count.
  EXPECT_EQ(stem, "3.2");
  EXPECT_EQ(next.addPage(DocumentPage(), "").second, "4.4");
  // A page named "2" by hand, and a stem without a dot, take their numbers too.
  auto named = doc.addPage(DocumentPage(), "2").first.setAsset("QLET/pages/4.json", "{}");
  EXPECT_EQ(named.addPage(DocumentPage(), "").second, "5.6");
}

}  // namespace
}  // namespace quillet
