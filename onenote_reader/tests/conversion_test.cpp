/*
 * Pins down how the reader's pages, warnings and notebooks become the library's result types, and
 * how stored numbers become names, colours and texts. The tests build their input in memory and
 * call the conversion functions directly, so no section file is parsed. Expected strings are
 * compared in full, which makes a change of spacing, digits or wording fail here.
 */
#include <onenote_reader/bridge/reader_jobs.h>
#include <onenote_reader/conversion/content_names.h>
#include <onenote_reader/conversion/section_conversion.h>

#include <gtest/gtest.h>

namespace quillet::onenote_reader {
namespace {

using namespace onenote;

TEST(Conversion, TimesAreWrittenAsTheLibrarysText) {
  // 2024-03-05 09:07:02 UTC.
  constexpr std::int64_t base = 1709629622;
  struct Case {
    UtcTime time;
    const char* text;
  };
  const std::vector<Case> cases{
      {{base, 0}, "2024-03-05 9:07:02.0 +00"},
      {{base, 500000000}, "2024-03-05 9:07:02.5 +00"},
      {{base, 123000000}, "2024-03-05 9:07:02.123 +00"},
      {{base + 15 * 3600, 7}, "2024-03-06 0:07:02.000000007 +00"},
      {UtcTime::fromTime32(0), "1980-01-01 0:00:00.0 +00"},
      {UtcTime::fromFileTime(0), "1601-01-01 0:00:00.0 +00"},
      {UtcTime::fromFileTime(133546512000000001ULL), "2024-03-11 17:20:00.0000001 +00"},
  };
  // The hour has no leading zero, and the fraction loses its trailing zeros but keeps at least one
  // digit. Adding 15 hours to 9:07 also crosses midnight, which must move the date. The last file
  // time ends in a single tick of 100 nanoseconds, hence the seventh decimal.
  for (const Case& c : cases) EXPECT_EQ(timeText(c.time), c.text);
}

TEST(Conversion, PagesTakeTheirCreationTimeWhenNeverChangedAndJoinRecognizedText) {
  ReaderPage page;
  page.createdAt = {1709629622, 0};
  page.recognizedText = std::vector<std::vector<std::optional<std::string>>>{{"a", std::nullopt, "b"}, {"c"}};
  // Converts a copy, because the page is changed and converted again below.
  const OneNotePage converted = convertPage(ReaderPage(page));
  EXPECT_EQ(converted.updatedAt, converted.createdAt);
  // Entries of an inner list are joined by a blank and the lists by a line break. The missing
  // entry between "a" and "b" leaves no second blank.
  EXPECT_EQ(converted.recognizedText, "a b\nc");
  EXPECT_FALSE(converted.title);

  // Lists without text still count as lines: three of them give two line breaks.
  EXPECT_EQ(joinRecognizedText({{std::nullopt}, {}, {std::nullopt}}), "\n\n");
  EXPECT_EQ(joinRecognizedText({}), "");
  // No recognized text at all must stay absent, unlike an empty list, which joins to an empty
  // string.
  page.recognizedText.reset();
  EXPECT_FALSE(convertPage(std::move(page)).recognizedText);
}

TEST(Conversion, WarningsNameTheirPageByItsGuidOrNothing) {
  PageContext context{*Guid::parse("{7B5C52E4-D88C-4DA7-AEB1-5378D02996D3}"), "Title"};
  const auto warnings = convertWarnings({{"whole section", std::nullopt}, {"one page", context}});
  EXPECT_FALSE(warnings[0].pageId);
  EXPECT_FALSE(warnings[0].pageTitle);
  // The GUID went in with braces and capitals; it comes out bare and in lowercase.
  EXPECT_EQ(warnings[1].pageId, "7b5c52e4-d88c-4da7-aeb1-5378d02996d3");
  EXPECT_EQ(warnings[1].pageTitle, "Title");
  EXPECT_EQ(warnings[1].message, "one page");
}

TEST(Conversion, NotebooksKeepTheirEntriesInOrderAndEmptyPartsStay) {
  ReaderSection first{"First", {{}}, std::nullopt, {}};
  ReaderSection inner{"Inner", {}, colorFromColorRef(0x00FF0000), {}};
  ReaderNotebook notebook;
  notebook.entries.emplace_back(first);
  // The same section twice: duplicates must not be merged.
  notebook.entries.emplace_back(ReaderSectionGroup{"Group", {inner, inner}});
  notebook.entries.emplace_back(ReaderSectionGroup{"Empty", {}});
  notebook.entries.emplace_back(ReaderSection{"Last", {}, std::nullopt, {}});
  const OneNoteNotebook converted = convertNotebook(std::move(notebook));
  // Stops the test on a wrong count, since the lines below index into the entries.
  ASSERT_EQ(converted.entries.size(), 4u);
  EXPECT_EQ(converted.entries[0].asSection().name, "First");
  ASSERT_EQ(converted.entries[0].asSection().pageSeries.size(), 1u);
  EXPECT_TRUE(converted.entries[0].asSection().pageSeries[0].pages.empty());
  EXPECT_EQ(converted.entries[1].asSectionGroup().entries.size(), 2u);
  // The colour was stored as 0x00FF0000: a top byte of 0 gives a first component of 255, and the
  // FF in the third byte ends up last.
  EXPECT_EQ(converted.entries[1].asSectionGroup().entries[0].asSection().color, (OneNoteColor{255, 0, 0, 255}));
  EXPECT_TRUE(converted.entries[2].asSectionGroup().entries.empty());
  EXPECT_EQ(converted.entries[3].asSection().name, "Last");
}

TEST(Conversion, StoredValuesGetTheirNames) {
  EXPECT_EQ(paragraphAlignmentName(paragraphAlignmentFromStored(1)), "Center");
  EXPECT_EQ(paragraphAlignmentName(paragraphAlignmentFromStored(0)), "Left");
  EXPECT_EQ(paragraphAlignmentName(paragraphAlignmentFromStored(2)), "Right");
  // A number without a name of its own yields "Unknown" and no error; a missing file kind below
  // does the same.
  EXPECT_EQ(paragraphAlignmentName(paragraphAlignmentFromStored(9)), "Unknown");
  EXPECT_EQ(attachedFileKindName(std::nullopt), "Unknown");
  EXPECT_EQ(attachedFileKindName(1u), "Audio");
  EXPECT_EQ(attachedFileKindName(2u), "Video");
  // Left on the left margin, top on the top margin.
  EXPECT_EQ(layoutAlignmentText(0x1u | 0x8u | (1u << 12) | (1u << 27)),
            "LayoutAlignment { alignment_horizontal: Left, alignment_margin_horizontal: Left, alignment_vertical: Top, "
            "alignment_margin_vertical: Top }");
  EXPECT_FALSE(layoutAlignmentText(0x80000000u));
  // Only the top byte is set, which gives a colour of all zeros, whereas all 32 bits set means no
  // colour.
  EXPECT_EQ(colorFromColorRef(0xFF000000u), (OneNoteColor{0, 0, 0, 0}));
  EXPECT_FALSE(colorFromColorRef(0xFFFFFFFFu));
}

TEST(Conversion, SectionNamesLoseEveryTrailingOneEnding) {
  EXPECT_EQ(sectionNameFromFileName("Notes.one"), "Notes");
  EXPECT_EQ(sectionNameFromFileName("Notes.one.one"), "Notes");
  // The ending is matched by case, so capitals stay.
  EXPECT_EQ(sectionNameFromFileName("Notes.ONE"), "Notes.ONE");
  // A name that is nothing but the ending becomes empty; no substitute name is made up.
  EXPECT_EQ(sectionNameFromFileName(".one"), "");
}

}  // namespace
}  // namespace quillet::onenote_reader
