// Reading an entry spends from the load budget: a page, or any other record
// entry, that would take more memory than a read may use fails with an
// error naming it, before its memory is set aside.

#include <quillet_api/archive/tests/archive_tools.h>
#include <quillet_api/converter/load_limits.h>
#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/helpers/pack_items.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/entry_json.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/element/pen_element.h>
#include <quillet_api/models/page/document_page.h>
#include <quillet_api/models/pack/quillet_component.h>
#include <quillet_api/models/state/persisted_document_state.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quillet {
namespace {

// A page of about size bytes of the smallest elements: the text that takes
// the most memory to read for its size.
QByteArray smallestElements(qsizetype size) {
  QByteArray out = R"({"layers":[{"content":[)";
  out.reserve(size + 64);
  while (out.size() < size) out += R"({"type":"pen"},)";
  out.chop(1);
  return out + "]}]}";
}

std::string budgetErrorOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const LoadBudgetError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("another error: ") + e.what();
  }
  return "no error";
}

TEST(EntryReadBudgetTest, APageReadSpendsFromTheBudgetAndNamesThePage) {
  const NoteData note = NoteData().setRawPage(smallestElements(1 << 20), "p").first;
  const QString stem = "0.p";
  const NoteData stored = NoteData::fromArchiveBytes(note.exportAsBytes());
  for (const NoteData& document : {note, stored}) {
    {
      const LoadBudget::Scope budget(std::uint64_t(4) << 20);
      const std::string error = budgetErrorOf([&] { (void)document.getPage(stem); });
      EXPECT_NE(error.find("Reading the page \"QLET/pages/0.p.json\" needs more than the 4 MiB of memory it may use"),
                std::string::npos)
          << error;
      // What the read set aside is given back.
      EXPECT_EQ(LoadBudget::current()->left(), LoadBudget::current()->total());
    }
    {
      const LoadBudget::Scope budget(std::uint64_t(64) << 20);
      const auto page = document.getPage(stem);
      ASSERT_TRUE(page);
      EXPECT_GT(page->content().size(), 60000u);
      EXPECT_EQ(LoadBudget::current()->left(), LoadBudget::current()->total());
    }
    // Outside a load each read has a budget of its own, of the default size.
    EXPECT_TRUE(document.getPage(stem));
    EXPECT_EQ(LoadBudget::current(), nullptr);
  }
}

// A file of 1.75 MB whose page declares 330 MiB, just under the reader's
// ratio: a budget smaller than the claim refuses it before it is inflated
// (which would fail here, as the entry is shorter than it declares).
TEST(EntryReadBudgetTest, APageClaimingMoreThanTheBudgetIsRefusedBeforeItIsRead) {
  const QByteArray bytes = test_support::withDeclaredSize(
      NoteData().setAsset("QLET/pages/0.a.json", test_support::noise(qsizetype(7) << 18)).exportAsBytes(),
      std::uint32_t(330) << 20);
  const NoteData document = NoteData::fromArchiveBytes(bytes);
  const LoadBudget::Scope budget(std::uint64_t(256) << 20);
  const std::string error = budgetErrorOf([&] { (void)document.getPage("0.a"); });
  EXPECT_NE(error.find("Reading the page \"QLET/pages/0.a.json\" needs more than the 256 MiB of memory it may use: "
                       "its 330 MiB take at least"),
            std::string::npos)
      << error;
}

DocumentPage strokesPage(int strokes, int points) {
  std::vector<PadElement> elements;
  for (int s = 0; s < strokes; ++s) {
    std::vector<PathPoint> path;
    for (int p = 0; p < points; ++p) path.emplace_back(s * 0.37 + p * 1.01, s * 0.11 - p * 0.52, 0.3 + p * 0.01);
    elements.push_back(PenElement({.id = QString::number(s), .points = List<PathPoint>(std::move(path))}));
  }
  return DocumentPage({.layers = {DocumentLayer({.id = "ink", .content = List<PadElement>(std::move(elements))})}});
}

// The bound charges every point's text as if it made a whole record, and a
// parse of the whole text sets aside 14 times the text: a page of long
// strokes that the program writes took several times more than it needs,
// and a large one more than any budget. Read item by item, a stroke's
// points are charged what they take; a page of the smallest elements of the
// same size (whose every item is a record) is still refused.
TEST(EntryReadBudgetTest, APageOfLongStrokesReadsInABudgetItsWholeTextsBoundExceeds) {
  const DocumentPage page = strokesPage(2000, 40);
  const NoteData stored = NoteData::fromArchiveBytes(NoteData().addPage(page, "p").first.exportAsBytes());
  const QString stem = stored.getPages(true).front();
  const QByteArray text = *stored.getRawPage(stem);
  const std::uint64_t budget = 3 * std::uint64_t(text.size());
  ASSERT_GT(std::uint64_t(text.size()) + recordBytesBound(text), budget);
  {
    const LoadBudget::Scope scope(budget);
    const std::optional<DocumentPage> read = stored.getPage(stem);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->toJsonText(), page.toJsonText());
    EXPECT_EQ(LoadBudget::current()->left(), LoadBudget::current()->total());
  }
  const NoteData smallest = NoteData().setRawPage(smallestElements(text.size()), "p").first;
  const LoadBudget::Scope scope(budget);
  EXPECT_NE(budgetErrorOf([&] { (void)smallest.getPage("0.p"); }).find("Reading the page \"QLET/pages/0.p.json\""),
            std::string::npos);
  EXPECT_EQ(LoadBudget::current()->left(), LoadBudget::current()->total());
}

// A large page with a fault in one item is that fault, also when the whole
// read that would report it passes the budget.
TEST(EntryReadBudgetTest, ADamagedLargePageIsADamagedPageEvenWhenTooLargeToReadWhole) {
  QByteArray text = strokesPage(2000, 40).toJsonText().c_str();
  text.insert(text.lastIndexOf("\"y\""), ",");
  const NoteData note = NoteData().setRawPage(text, "p").first;
  {
    const LoadBudget::Scope scope(3 * std::uint64_t(text.size()));
    EXPECT_FALSE(note.getPage("0.p"));
  }
  EXPECT_FALSE(note.getPage("0.p"));
}

// A page of long strokes from the version before is migrated element by
// element: a parse of its whole text takes about fourteen times the text,
// which refused it here; the page it becomes reads in the same budget.
TEST(EntryReadBudgetTest, APageOfLongStrokesMigratesAndReadsInABudgetItsWholeParseExceeds) {
  const DocumentPage page = strokesPage(2000, 40);
  const QByteArray bytes =
      NoteData()
          .setMetadata(FileMetadata({.fileVersion = FileMetadata::kCurrentFileVersion - 1, .type = NoteFileType::document}))
          .addPage(page, "p")
          .first.exportAsBytes();
  const std::uint64_t text = page.toJsonText().size();
  const LoadBudget::Scope scope(6 * text);
  ASSERT_GT(json::Document::parserBytes(text), 6 * text);
  const NoteData migrated = noteDataMigrator(bytes);
  const std::optional<DocumentPage> read = migrated.getPage(migrated.getPages(true).front());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->toJsonText(), page.toJsonText());
}

// The document's other record entries and its view state are read the same way.
TEST(EntryReadBudgetTest, OtherEntriesSpendFromTheBudgetToo) {
  const QByteArray large = smallestElements(1 << 20);
  const NoteData document = NoteData()
                                .setAsset("QLET/info.json", R"({"extra":{"a":)" + large + "}}")
                                .setAsset("QLET/components/c.json", R"({"elements":[]})")
                                .setAsset("META-INF/quillet.json", R"({"type":"document","name":"n"})");
  const LoadBudget::Scope budget(std::uint64_t(4) << 20);
  EXPECT_NE(budgetErrorOf([&] { (void)document.getInfo(); }).find("Reading the info \"QLET/info.json\""),
            std::string::npos);
  EXPECT_TRUE(getComponent(document, "c"));
  EXPECT_EQ(document.name(), "n");
  const NoteData bloated = document.setAsset("QLET/components/c.json", R"({"elements":[],"extra":)" + large + "}")
                               .setAsset("META-INF/quillet.json", R"({"type":"document","extra":)" + large + "}");
  EXPECT_NE(budgetErrorOf([&] { (void)getComponent(bloated, "c"); })
                .find("Reading the component \"QLET/components/c.json\""),
            std::string::npos);
  // Metadata that cannot be read, for any reason, is no metadata.
  EXPECT_FALSE(bloated.getMetadata());
  EXPECT_NE(budgetErrorOf([&] { (void)decodePersistedDocumentState(large); })
                .find("Reading the view state of the document needs more than the 4 MiB"),
            std::string::npos);
}

// The bound on the records counts every brace and colon, eight bytes at a
// time and in the bytes left over.
TEST(EntryReadBudgetTest, TheRecordBoundCountsEveryObjectAndMember) {
  for (int length = 0; length < 40; ++length) {
    QByteArray text;
    std::uint64_t objects = 0, members = 0;
    for (int i = 0; i < length; ++i) {
      const char c = "{:a}{\xFB:\x7B"[(i * 7 + length) % 9];
      text += c;
      objects += c == '{';
      members += c == ':';
    }
    EXPECT_EQ(recordBytesBound(text), objects * 192 + members * 16) << length;
  }
}

// Entries are checked for UTF-8 a piece at a time, without a decoded copy:
// a sequence across two pieces is whole, one cut by the end is not.
TEST(EntryReadBudgetTest, UTF8IsCheckedAcrossPieces) {
  const QByteArray e = "\xC3\xA9";
  for (const qsizetype before : {qsizetype(0), qsizetype(65535), qsizetype(65536), qsizetype(131071)}) {
    const QByteArray text(before, 'a');
    EXPECT_TRUE(isValidUtf8(text + e + "b")) << before;
    EXPECT_TRUE(isValidUtf8(text + e)) << before;
    EXPECT_FALSE(isValidUtf8(text + e.left(1))) << before;
    EXPECT_FALSE(isValidUtf8(text + "\xC3(" + QByteArray(70000, 'a'))) << before;
    EXPECT_FALSE(isValidUtf8(text + "\xFF")) << before;
  }
  EXPECT_TRUE(isValidUtf8(QByteArray()));
}

}  // namespace
}  // namespace quillet
