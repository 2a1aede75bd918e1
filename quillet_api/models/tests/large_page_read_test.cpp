// Large pages are read on every core; they must read exactly as a page read
// whole does, from the overlay and from a saved archive alike.

#include <quillet_api/converter/load_limits.h>
#include <quillet_api/models/document/entry_json.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/models/page/document_page.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quillet {
namespace {

List<PadElement> strokes(int count, int first) {
  std::vector<PadElement> out;
  for (int s = 0; s < count; ++s) {
    std::vector<PathPoint> points;
    for (int p = 0; p < 20; ++p) points.emplace_back(first + s + p * 0.25, p * 1.5, 0.5);
    out.push_back(PenElement({.id = QString::number(first + s), .points = List<PathPoint>(std::move(points))}));
  }
  return List<PadElement>(std::move(out));
}

// Two layers of well over a megabyte.
DocumentPage largePage(int first) {
  return DocumentPage({.layers = {DocumentLayer({.id = "a", .content = strokes(1500, first)}),
                                  DocumentLayer({.id = "b", .name = "second", .content = strokes(1500, 5000)})}});
}

DocumentPage wholeRead(const QByteArray& text) {
  return readEntryRecord<DocumentPage>(paddedEntryBytes(text.toStdString()), "page");
}

TEST(LargePageReadTest, ReadsAsWrittenFromTheOverlayAndFromTheArchive) {
  const DocumentPage one = largePage(0), two = largePage(100000);
  const auto [withOne, stemOne] = NoteData().setPage(one, "one");
  const auto [written, stemTwo] = withOne.setPage(two, "two");
  ASSERT_GT(written.getRawPage(stemOne)->size(), 1 << 20);
  EXPECT_EQ(written.getPage(stemOne), one);

  const NoteData opened = NoteData::fromArchiveBytes(written.exportAsBytes());
  // A page's bytes kept while the next large page is read stay its own.
  const QByteArray keptText = *opened.getRawPage(stemOne);
  EXPECT_EQ(opened.getPage(stemTwo), two);
  EXPECT_EQ(opened.getPage(stemOne), one);
  EXPECT_EQ(keptText, *written.getRawPage(stemOne));
}

TEST(LargePageReadTest, RepeatedKeysAndBadElementsReadAsAWholeRead) {
  const QByteArray layer = QByteArray::fromStdString(DocumentLayer({.content = strokes(1500, 0)}).toJsonText());
  const QByteArray content = QByteArray::fromStdString(DocumentLayer({.content = strokes(1500, 9000)}).toJsonText());
  // The same layer with a second "content": a reader keeps the last.
  QByteArray repeated = layer;
  repeated.chop(1);
  repeated += "," + content.mid(1);
  const QByteArray twice = "{\"layers\":[" + repeated + "]}";
  const auto [doc, stem] = NoteData().setRawPage(twice, "p");
  const auto read = doc.getPage(stem);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, wholeRead(twice));
  EXPECT_EQ(read->layers()[0].content(), strokes(1500, 9000));
  // A page read from an archive into a buffer of its own (above 16 MiB) gives
  // its text back as the split read goes: where that read then meets a repeat
  // it cannot vouch for (the first layers left unread), the whole read reads
  // the entry again.
  const QByteArray big = QByteArray::fromStdString(DocumentLayer({.content = strokes(12000, 0)}).toJsonText());
  const QByteArray layersTwice = "{\"layers\":[" + big + "],\"layers\":[" + big + "," + content + "]}";
  ASSERT_GT(layersTwice.size(), 16 << 20);
  const auto [twiceDoc, twiceStem] = NoteData().setRawPage(layersTwice, "p");
  const NoteData opened = NoteData::fromArchiveBytes(twiceDoc.exportAsBytes());
  const auto reopened = opened.getPage(twiceStem);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(*reopened, wholeRead(layersTwice));
  EXPECT_EQ(reopened->layers()[1].content(), strokes(1500, 9000));
  EXPECT_EQ(*opened.getRawPage(twiceStem), layersTwice);

  // One element of the wrong kind makes the page unreadable, as it does read whole.
  QByteArray bad = layer;
  bad.replace(bad.lastIndexOf("]"), 1, ",42]");
  const auto [badDoc, badStem] = NoteData().setRawPage("{\"layers\":[" + bad + "]}", "p");
  EXPECT_FALSE(badDoc.getPage(badStem));
}

// What the editor would build of a page of more elements than a page may
// hold is never built: the page is refused as it is read, with its count.
// A ratio bomb of tiny strokes took 3.3 GB to show.
TEST(LargePageReadTest, APageOfMoreElementsThanAPageMayHoldIsRefusedAsItIsRead) {
  const auto page = [](std::size_t count) {
    QByteArray text = "{\"layers\":[{\"id\":\"a\",\"content\":[";
    text.reserve(qsizetype(count * 16 + 64));
    for (std::size_t i = 0; i < count; ++i) text += i ? ",{\"type\":\"pen\"}" : "{\"type\":\"pen\"}";
    return text + "]}]}";
  };
  const auto [fits, fitsStem] = NoteData().setRawPage(page(kMaxPageElements), "fits");
  const std::optional<DocumentPage> read = fits.getPage(fitsStem);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->layers()[0].content().size(), kMaxPageElements);
  const auto [over, overStem] = NoteData().setRawPage(page(kMaxPageElements + 1), "over");
  try {
    (void)over.getPage(overStem);
    ADD_FAILURE() << "read";
  } catch (const LoadBudgetError& error) {
    EXPECT_STREQ(error.what(), "The page holds 500001 elements, more than the 500000 a page may hold");
  }
}

// A large text is copied into its entry bytes in pieces on every core.
TEST(LargePageReadTest, LargeEntryBytesHoldTheTextWithThePaddingAfterIt) {
  for (const std::size_t size : {std::size_t(8) << 20, (std::size_t(9) << 20) + 7, (std::size_t(25) << 20) + 1}) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i) text[i] = char('a' + (i * 7919) % 26);
    QByteArray bytes = paddedEntryBytes(text);
    ASSERT_EQ(std::size_t(bytes.size()), size);
    EXPECT_TRUE(std::string_view(bytes.constData(), size) == text) << size;
    EXPECT_GE(bytes.data_ptr().freeSpaceAtEnd(), qsizetype(json::Document::kPadding));
  }
}

}  // namespace
}  // namespace quillet
