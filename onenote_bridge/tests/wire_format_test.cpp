/*
 * Pins the bridge's byte format from both ends: literal bytes for what the writer produces, and
 * hand-built or round-tripped messages for what the reader accepts. Values are encoded into a
 * WireWriter, copied out as a vector and, where a test decodes, walked by a WireReader over that
 * vector, which must outlive the reader because the reader keeps just a pointer. Damaged input is
 * expected as a WireError and a non-success status as a BridgeCallError, told apart by kind. The
 * writer copies numbers in the processor's byte order, so the literals, spelled least significant
 * byte first, hold on little-endian machines.
 */
#include <onenote_bridge/wire/onenote_wire.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace quillet::onenote::wire {
namespace {

// Copies the bytes, because the span from bytes() points into the writer's buffer, which a later
// write may move and the destructor frees.
std::vector<std::uint8_t> bytesOf(WireWriter& writer) { return {writer.bytes().begin(), writer.bytes().end()}; }

// With a buffer of one byte the first byte written already reaches the end, so encoding here goes
// through the growth path as well.
template <typename T>
std::vector<std::uint8_t> encode(T value) {
  WireWriter writer(1);
  write(writer, std::move(value));
  return bytesOf(writer);
}

// Lets both kinds of exception through and ignores bytes left behind the section, which the test
// of lenient reading relies on.
OneNoteSection decodeSectionMessage(const std::vector<std::uint8_t>& message) {
  WireReader reader(message.data(), message.size());
  return readParseSectionBytesResult(reader);
}

TEST(WireFormat, ResultMessagesHaveTheirGoldenBytes) {
  WireWriter init(1);
  writeInitAppSuccess(init);
  EXPECT_EQ(bytesOf(init), (std::vector<std::uint8_t>{0x00}));

  // Status 1, the text's length as four bytes, then the one byte of "x" (0x78).
  WireWriter error(1);
  writeParseSectionBytesError(error, "x");
  EXPECT_EQ(bytesOf(error), (std::vector<std::uint8_t>{0x01, 0x01, 0x00, 0x00, 0x00, 0x78}));

  WireWriter success(1);
  writeParseSectionBytesSuccess(success, OneNoteSection{"abc", {}, std::nullopt, {}});
  // Status (1), length of the name (4), "abc" (3), count of page series (4), absent colour (1),
  // count of warnings (4): 17 bytes.
  const std::vector<std::uint8_t> expected{0x00, 0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(bytesOf(success), expected);
  EXPECT_EQ(expected.size(), 17u);
}

TEST(WireFormat, AbsentValuesEmptyListsAndBareVariantsTakeTheirFixedSizes) {
  // Absent optional colour: one byte, not five; a present one is five.
  EXPECT_EQ(encode(OneNoteTableCell{}).size(), 4u + 1 + 1 + 4);
  // An empty cell takes 10 bytes: the count of its contents, two absent values and the count of
  // its last list. The present colour keeps its presence byte and adds four channels of one byte,
  // which makes 14.
  OneNoteTableCell coloured;
  coloured.backgroundColor = OneNoteColor{255, 1, 2, 3};
  EXPECT_EQ(encode(coloured).size(), 4u + 5 + 1 + 4);
  // Absent bounding box: one byte, not seventeen.
  // An empty drawing (two empty lists, three absent values), then the absent box.
  EXPECT_EQ(encode(OneNoteEmbeddedInk{}), (std::vector<std::uint8_t>(12, 0)));
  // Empty text, empty list and empty byte list: four zero bytes each.
  EXPECT_EQ(encode(OneNoteWarning{}), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0}));
  // A variant without a value is nothing but its four-byte tag. These numbers are part of the
  // format: if one changes, a writer and a reader built apart no longer agree.
  EXPECT_EQ(encode(OneNoteContent::unknown()), (std::vector<std::uint8_t>{5, 0, 0, 0}));
  EXPECT_EQ(encode(OneNotePageContent::unknown()), (std::vector<std::uint8_t>{4, 0, 0, 0}));
  EXPECT_EQ(encode(OneNoteEmbeddedObject::inkLineBreak()), (std::vector<std::uint8_t>{2, 0, 0, 0}));
  // Plain structs put nothing around their fields: 8 is two four-byte numbers, 16 is four.
  EXPECT_EQ(encode(OneNoteInkPoint{}).size(), 8u);
  EXPECT_EQ(encode(OneNoteInkBoundingBox{}).size(), 16u);
}

TEST(WireFormat, NumbersKeepTheirFullRangeThroughARoundTrip) {
  OneNotePage page;
  // As a signed 32-bit number -1 has all its bits set, which a narrower field or one clamped at
  // zero would not show.
  page.level = -1;
  const auto bytes = encode(page);
  // id (4), no title (1), then the level.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 5, bytes.begin() + 9), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));

  OneNoteEmbeddedFile file;
  // Neither a signed 64-bit number nor a double can represent 2^63 + 5 exactly, so a detour
  // through either type would be noticed.
  file.size = (std::uint64_t{1} << 63) + 5;
  const auto fileBytes = encode(file);
  WireReader reader(fileBytes.data(), fileBytes.size());
  EXPECT_EQ(readOneNoteEmbeddedFile(reader).size, (std::uint64_t{1} << 63) + 5);
}

TEST(WireFormat, ATreeReadsBackAsWritten) {
  // The text has 8 characters but 14 bytes in UTF-8, and the count on the wire is in bytes;
  // counting characters would cut it short and shift everything behind it.
  OneNoteRichText text{"Grüße 中文", {0, 3}, {OneNoteTextStyle{.bold = true}, OneNoteTextStyle{.font = "Calibri"}},
                       OneNoteTextStyle{.fontSize = 22}, 0.5f, 0.25f, std::nullopt, "Left",
                       {OneNoteEmbeddedObject::inkSpace({1, 2}), OneNoteEmbeddedObject::inkLineBreak()}};
  // The one cell holds an outline element of its own, and the table is itself put into an outline
  // element below, so elements and their contents are read inside one another.
  OneNoteTable inner{1, 1, {OneNoteTableRow{{OneNoteTableCell{{OneNoteOutlineElement{{OneNoteContent::richText(text)}, std::nullopt, 0, {}}}, OneNoteColor{255, 9, 8, 7}, 3.0f, {0.5f}}}}}, {1, 2}, {2.5f}, true};
  OneNoteOutlineElement element{{OneNoteContent::table(inner), OneNoteContent::unknown()}, 1.5f, 2, {}};
  OneNoteOutline outline;
  outline.items = {OneNoteOutlineItem::group({1, {OneNoteOutlineItem::element(element)}})};
  // The outer ink has no strokes and no box, its one child has both, so the recursion and both
  // states of the optional box are covered.
  OneNoteInk ink{{}, {OneNoteInk{{OneNoteInkStroke{{{1, 2}, {3, -4}}, 1, 2, 3.0f, 4.0f, 0x00BB6531, "a"}}, {}, OneNoteInkBoundingBox{1, 2, 3, 4}, 5.0f, std::nullopt}}, std::nullopt, std::nullopt, std::nullopt};
  OneNotePage page{"id", "Title", 2, "c", "u", "Author", 10.0f,
                   {OneNotePageContent::outline(outline), OneNotePageContent::ink(ink), OneNotePageContent::unknown()},
                   "recognized"};
  OneNoteSection section{"Section", {OneNotePageSeries{{page}}, OneNotePageSeries{}}, OneNoteColor{255, 1, 2, 3},
                         {OneNoteWarning{"w", "id", "Title"}}};
  OneNoteNotebook notebook{{OneNoteSectionEntry::sectionGroup({"Outer", {OneNoteSectionEntry::sectionGroup({"Inner", {OneNoteSectionEntry::section(section)}})}}),
                            OneNoteSectionEntry::section(section)},
                           std::nullopt, {}};

  WireWriter writer(1);
  // Passes a copy, because the original is still needed for the comparison with the decoded tree.
  writeParsePackageBytesSuccess(writer, OneNoteNotebook(notebook));
  const auto message = bytesOf(writer);
  WireReader reader(message.data(), message.size());
  const OneNoteNotebook decoded = readParsePackageBytesResult(reader);
  EXPECT_EQ(decoded, notebook);
  EXPECT_EQ(hashOf(decoded), hashOf(notebook));
  // Equality alone would not notice surplus bytes at the end of the message; nothing remaining
  // shows that both sides agree on its length.
  EXPECT_EQ(reader.remaining(), 0u);
  ASSERT_TRUE(decoded.entries[0].isSectionGroup());
  EXPECT_EQ(decoded.entries[0].asSectionGroup().entries[0].asSectionGroup().name, "Inner");
}

TEST(WireFormat, TheApplicationSideReadsLeniently) {
  // A bool byte of 2 is true; bytes after a complete value are not looked at.
  auto message = std::vector<std::uint8_t>{0x00, 0x01, 0x00, 0x00, 0x00, 0x61, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0xEE, 0xEE};
  // The section is complete after 15 bytes: status, length, "a" and nine zeros for two empty lists
  // and the absent colour. The two 0xEE bytes stay unread.
  EXPECT_EQ(decodeSectionMessage(message).name, "a");
  OneNoteTable table;
  auto tableBytes = encode(table);
  // The border flag is the last field of a table, so its byte can be replaced from the end.
  tableBytes.back() = 2;
  WireReader reader(tableBytes.data(), tableBytes.size());
  EXPECT_TRUE(readOneNoteTable(reader).bordersVisible);
}

TEST(WireFormat, DamagedMessagesFailWithTheirKindOfError) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> message;
    WireError::Kind kind;
  };
  // The first name announces 5 bytes where 1 is left. In the second, 0xC3 opens a two-byte
  // sequence, but the name is one byte long, and the zeros behind it belong to other fields. Four
  // 0xFF bytes are a count of -1. The last message has an empty name, so its large count is that
  // of the page series.
  const std::vector<Case> cases{
      {"ends inside the name", {0x00, 0x05, 0x00, 0x00, 0x00, 0x61}, WireError::Kind::range},
      {"malformed UTF-8", {0x00, 0x01, 0x00, 0x00, 0x00, 0xC3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, WireError::Kind::format},
      {"negative count", {0x00, 0xFF, 0xFF, 0xFF, 0xFF}, WireError::Kind::format},
      // Two billion page series announced in a message of a few bytes: refused
      // before anything is allocated for them.
      {"count beyond the bytes", {0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F}, WireError::Kind::range},
  };
  for (const Case& c : cases) {
    try {
      decodeSectionMessage(c.message);
      // Reached when no exception came; it records the failure without leaving the loop, so the
      // other cases still run.
      ADD_FAILURE() << c.name << " decoded";
    } catch (const WireError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.name;
    }
  }
  const std::vector<std::uint8_t> badTag{9, 0, 0, 0};
  WireReader reader(badTag.data(), badTag.size());
  try {
    readOneNoteContent(reader);
    ADD_FAILURE() << "tag 9 decoded";
  } catch (const WireError& error) {
    EXPECT_EQ(error.kind(), WireError::Kind::unknownVariant);
    // Callers have to go by kind(): wireErrorText gives an unknown tag no text at all, and this
    // line holds it to that.
    EXPECT_STREQ(error.what(), "");
  }
}

TEST(WireFormat, NestingBeyondTheCapFailsInsteadOfExhaustingTheStack) {
  // Ink inside ink, deeper than the reader follows: strokes (0), then one child.
  std::vector<std::uint8_t> message;
  // Each round opens one more level in 8 bytes, 40,000 in all. The cap of 1000 levels has to stop
  // the reader long before the data runs out, which would be reported as Kind::range instead.
  for (int i = 0; i < 5000; ++i) message.insert(message.end(), {0, 0, 0, 0, 1, 0, 0, 0});
  WireReader reader(message.data(), message.size());
  try {
    readOneNoteInk(reader);
    ADD_FAILURE() << "decoded";
  } catch (const WireError& error) {
    EXPECT_EQ(error.kind(), WireError::Kind::tooDeep);
  }
}

TEST(WireFormat, StatusBytesBecomeTheirCallErrors) {
  struct Case {
    std::vector<std::uint8_t> message;
    BridgeCallError::Kind kind;
    std::string text;
  };
  // Statuses 1 and 3 carry a text, a count and then its bytes; 2 and 7 consist of the status byte
  // alone.
  const std::vector<Case> cases{
      {{1, 1, 0, 0, 0, 'x'}, BridgeCallError::Kind::error, "x"},
      {{2}, BridgeCallError::Kind::endOfStream, ""},
      {{3, 2, 0, 0, 0, 'n', 'o'}, BridgeCallError::Kind::failure, "no"},
      {{7}, BridgeCallError::Kind::unknownStatus, ""},
  };
  for (const Case& c : cases) {
    try {
      decodeSectionMessage(c.message);
      ADD_FAILURE() << int(c.message[0]) << " decoded";
    } catch (const BridgeCallError& error) {
      EXPECT_EQ(error.kind(), c.kind);
      // An empty text marks the cases where the message is the bridge's own description, whose
      // wording is left open here.
      if (!c.text.empty()) {
        EXPECT_EQ(error.message(), c.text);
      }
    }
  }
  // The same bytes as the first case above, but this call has no error text, so the payload is not
  // decoded and the kind differs.
  const std::vector<std::uint8_t> initError{1, 1, 0, 0, 0, 'x'};
  WireReader reader(initError.data(), initError.size());
  try {
    readInitAppResult(reader);
    ADD_FAILURE() << "decoded";
  } catch (const BridgeCallError& error) {
    EXPECT_EQ(error.kind(), BridgeCallError::Kind::noErrorDecoder);
  }
}

TEST(WireFormat, ArgumentBuffersGrowByTheBridgeRule) {
  struct Recording {
    std::vector<std::pair<std::int32_t, std::int32_t>> resizes;
  } recording;
  // WireAllocator holds plain function pointers, so the lambdas cannot capture; the recording
  // reaches them through the context pointer and has to outlive the writer.
  WireAllocator allocator{
      [](void*, std::int32_t length) { return static_cast<std::uint8_t*>(std::calloc(length, 1)); },
      [](void* context, std::uint8_t* data, std::int32_t oldLength, std::int32_t newLength) {
        static_cast<Recording*>(context)->resizes.emplace_back(oldLength, newLength);
        return static_cast<std::uint8_t*>(std::realloc(data, newLength));
      },
      [](void*, std::uint8_t* data, std::int32_t) { std::free(data); }, &recording};
  WireWriter writer(8, allocator);
  const std::vector<std::uint8_t> file(10, 7);
  writeParseSectionBytesArguments(writer, file, "ab.one");
  // Count (4) reaches 4 < 8; the file's 10 bytes end at 14: grow to 16; the
  // name's count ends at 18: grow to 32.
  EXPECT_EQ(recording.resizes, (std::vector<std::pair<std::int32_t, std::int32_t>>{{8, 16}, {16, 32}}));
  // The name ends at byte 24, below the 32 allocated, so there is no third resize.
  EXPECT_EQ(writer.length(), 4 + 10 + 4 + 6);
  // Reading the arguments back also shows that the bytes written before each resize were kept.
  WireReader reader(writer.bytes().data(), writer.bytes().size());
  const auto arguments = readParseSectionBytesArguments(reader);
  EXPECT_EQ(arguments.sectionBytes, file);
  EXPECT_EQ(arguments.fileName, "ab.one");
}

TEST(OneNoteModel, UnionsPrintTheirVariantAndBareVariantsAreEqual) {
  EXPECT_EQ(toString(OneNoteContent::unknown()), "OneNoteContent.unknown()");
  EXPECT_EQ(toString(OneNotePageContent::unknown()), "OneNotePageContent.unknown()");
  EXPECT_EQ(toString(OneNoteEmbeddedObject::inkLineBreak()), "OneNoteEmbeddedObject.inkLineBreak()");
  // A search that may match at position 0 alone is a test for a prefix; how the payload prints is
  // left open.
  EXPECT_EQ(toString(OneNoteEmbeddedObject::inkSpace({1, 2})).rfind("OneNoteEmbeddedObject.inkSpace(field0: ", 0), 0u);
  EXPECT_EQ(OneNoteContent::unknown(), OneNoteContent::unknown());
  EXPECT_EQ(hashOf(OneNoteContent::unknown()), hashOf(OneNoteContent::unknown()));
  // Even with an empty payload the variants differ, since the choice of variant counts in the
  // comparison.
  EXPECT_NE(OneNoteContent::unknown(), OneNoteContent::richText({}));
  // Absent and empty differ.
  EXPECT_NE(OneNotePage{.title = std::nullopt}, OneNotePage{.title = ""});
  // The callable for a variant without a value takes no argument, and its 5 shows that no other
  // one was chosen.
  const int visited = OneNoteContent::unknown().visit([](const OneNoteRichText&) { return 0; }, [](const OneNoteTable&) { return 1; },
                                                     [](const OneNoteImage&) { return 2; }, [](const OneNoteEmbeddedFile&) { return 3; },
                                                     [](const OneNoteInk&) { return 4; }, [] { return 5; });
  EXPECT_EQ(visited, 5);
}

}  // namespace
}  // namespace quillet::onenote::wire
