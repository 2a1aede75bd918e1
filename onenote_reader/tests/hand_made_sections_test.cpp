/*
 * Section bytes, loaded from test data or built on the spot, go through the parser and the
 * converter, and the tests compare the resulting model with the values that went into the
 * encoding. The first test ties the stored files to their encoders byte for byte, so the tests
 * that load those files also speak for the builders. The last test builds its store in place from
 * objects, because it is about how styles combine and needs no file. The helpers flatten the first
 * outline of the first page, so a fixture has to put what it tests there.
 */
#include <onenote_reader/conversion/section_conversion.h>
#include <onenote_reader/one/section_reader.h>
#include <onenote_reader/tests/hand_made_sections.h>
#include <onenote_reader/tests/test_files.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quillet::onenote_reader {
namespace {

using namespace onenote;
using namespace test_support;

// Runs both stages, so an exception from either one ends the calling test.
OneNoteSection readBytes(const std::vector<std::uint8_t>& bytes) { return convertSection(readSectionBytes(bytes, "Built")); }

// The contents of the page's outline elements, top to bottom.
std::vector<OneNoteContent> elementContents(const OneNoteSection& section) {
  // Each at() throws on a missing page or content, which fails the test rather than reading past
  // an end. Children nested under an element are not visited.
  std::vector<OneNoteContent> found;
  for (const auto& item : section.pageSeries.at(0).pages.at(0).contents.at(0).asOutline().items)
    for (const auto& content : item.asElement().contents) found.push_back(content);
  return found;
}

// Joins the texts of all paragraphs in the cell with "|", so paragraphs "Ana" and "Ben" give
// "Ana|Ben". The separator depends on whether any text was gathered so far, so an empty paragraph
// at the start leaves no trace in the result.
std::string cellText(const OneNoteTableCell& cell) {
  std::string text;
  for (const auto& element : cell.contents)
    for (const auto& content : element.contents) text += (text.empty() ? "" : "|") + content.asRichText().text;
  return text;
}

TEST(HandMadeSections, TheFilesOfTestDataAreTheBytesOfTheirEncoding) {
  // The printout is encoded from the XPS file of the test data, so a change to that file also
  // changes the bytes expected of printout.one.
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files{
      {"table.one", tableSection()},
      {"ink_in_paragraph.one", inkInParagraphSection()},
      {"printout.one", printoutSection(testData("two_pages.xps"))},
  };
  for (const auto& [name, bytes] : files) {
    if (testData(name) == bytes) continue;
    // Written beside the build for a look, and to replace the file with.
    const auto written = std::filesystem::temp_directory_path() / name;
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the failure names it.
    std::ofstream(written, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failure that does not return, so the remaining files are still compared and written in the
    // same run.
    ADD_FAILURE() << name << " is not what its encoding gives; the encoding's bytes are in " << written;
  }
}

TEST(HandMadeSections, ATableReadsWithItsCountsWidthsBordersColoursAndCells) {
  const OneNoteSection section = readBytes(testData("table.one"));
  EXPECT_TRUE(section.warnings.empty());
  const auto contents = elementContents(section);
  ASSERT_EQ(contents.size(), 2u);
  EXPECT_EQ(contents[0].asRichText().text, "Who does what");
  const OneNoteTable& table = contents[1].asTable();
  EXPECT_EQ(table.rowCount, 2u);
  EXPECT_EQ(table.columnCount, 3u);
  // Compared exactly, which works because small whole numbers have an exact float form.
  EXPECT_EQ(table.columnWidths, (std::vector<float>{4.0f, 6.0f, 3.0f}));
  EXPECT_TRUE(table.bordersVisible);
  ASSERT_EQ(table.rows.size(), 2u);
  std::vector<std::string> texts;
  for (const auto& row : table.rows)
    for (const auto& cell : row.cells) texts.push_back(cellText(cell));
  // Row by row, left to right. The last cell holds blanks only and must come back untrimmed, and
  // the cell of two paragraphs shows as "Ana|Ben".
  EXPECT_EQ(texts, (std::vector<std::string>{"Task", "Owner", "Due", "Draft the plan", "Ana|Ben", "   "}));
  const auto& header = table.rows[0].cells[0].backgroundColor;
  // The colour is optional and is dereferenced below, so the test has to stop here if it is
  // absent.
  ASSERT_TRUE(header);
  EXPECT_EQ((std::vector<int>{header->alpha, header->red, header->green, header->blue}), (std::vector<int>{255, 0xB0, 0xD8, 0xF0}));
  // A cell without a colour has none at all, not a default such as white.
  EXPECT_FALSE(table.rows[1].cells[0].backgroundColor);
}

TEST(HandMadeSections, InkWrittenIntoAParagraphReadsInItsReadingOrder) {
  const OneNoteSection section = readBytes(testData("ink_in_paragraph.one"));
  // The streamed part runs only when the expectation fails, and then there is a first warning, so
  // at(0) does not throw on an empty list.
  EXPECT_TRUE(section.warnings.empty()) << section.warnings.at(0).message;
  const auto contents = elementContents(section);
  ASSERT_EQ(contents.size(), 2u);
  EXPECT_TRUE(contents[0].asRichText().embeddedObjects.empty());
  const auto& objects = contents[1].asRichText().embeddedObjects;
  ASSERT_EQ(objects.size(), 5u);
  // Blanks and line breaks between the ink words are objects of their own, in reading order: word,
  // blank, word, break, word.
  EXPECT_TRUE(objects[0].isInk() && objects[1].isInkSpace() && objects[2].isInk() && objects[3].isInkLineBreak() &&
              objects[4].isInk());
  // A blank at 11 pt: a quarter of its em wide, in half-inches.
  EXPECT_FLOAT_EQ(objects[1].asInkSpace().width, 0.25f * 11 / 36);
  // A half-inch is 36 points, so 1.2 lines of 11 points are 13.2 / 36, about 0.367 half-inches.
  EXPECT_FLOAT_EQ(objects[1].asInkSpace().height, 1.2f * 11 / 36);
  // Each word keeps its stroke, the box its steps cover and the box its
  // container states (both in ink units).
  const OneNoteEmbeddedInk& zigzag = objects[2].asInk();
  ASSERT_EQ(zigzag.drawing.strokes.size(), 1u);
  EXPECT_EQ(zigzag.drawing.strokes[0].path.size(), 5u);
  EXPECT_EQ(zigzag.drawing.strokes[0].color, 0x00802020u);
  // Both boxes are optional and are dereferenced below. The drawing's box has to match exactly,
  // while the one its container states is allowed 0.01 of difference.
  ASSERT_TRUE(zigzag.drawing.boundingBox && zigzag.boundingBox);
  EXPECT_EQ(zigzag.drawing.boundingBox->x, 2600.0f);
  EXPECT_EQ(zigzag.drawing.boundingBox->width, 1500.0f);
  EXPECT_EQ(zigzag.drawing.boundingBox->height, 1000.0f);
  EXPECT_NEAR(zigzag.boundingBox->x, 2600.0f, 0.01f);
  EXPECT_NEAR(zigzag.boundingBox->width, 1500.0f, 0.01f);
}

TEST(HandMadeSections, APrintoutsPicturesCarryItsDocumentAndTheirPagesOrElseTheirPictures) {
  const auto xps = testData("two_pages.xps");
  const OneNoteSection printed = readBytes(testData("printout.one"));
  EXPECT_TRUE(printed.warnings.empty()) << printed.warnings.at(0).message;
  const auto contents = elementContents(printed);
  ASSERT_EQ(contents.size(), 3u);
  // The pictures start at index 1, after the first content. Both carry the whole document, not
  // their own page of it, and differ in the page number, which counts from 0.
  for (std::uint32_t page = 0; page < 2; ++page) {
    const OneNoteImage& image = contents[1 + page].asImage();
    EXPECT_EQ(image.extension, "xps");
    EXPECT_EQ(image.data, xps);
    EXPECT_EQ(image.size, xps.size());
    EXPECT_EQ(image.fileName, "Quarterly report.xps");
    EXPECT_EQ(image.displayedPageNumber, page);
  }
  // The XPS file named but not in the file: the pictures OneNote made stay.
  const OneNoteSection pictures = readBytes(printoutSection({}));
  ASSERT_EQ(pictures.warnings.size(), 1u);
  EXPECT_NE(pictures.warnings[0].message.find("printed document of a printout is not in the file"), std::string::npos);
  // A copy, because elementContents returns a temporary vector and a reference into it would
  // dangle after this statement.
  const OneNoteImage picture = elementContents(pictures).at(1).asImage();
  EXPECT_EQ(picture.extension, "png");
  EXPECT_EQ(picture.data->size(), 71u);
  // The page number belongs to the printed document, so a picture that stands in for it has none.
  EXPECT_FALSE(picture.displayedPageNumber);
}

TEST(HandMadeSections, RunsTakeFromTheParagraphStyleWhatTheirOwnLeavesOut) {
  using namespace hand_made;
  // Object 1 is the paragraph's style: Cambria, size 40, bold. Object 2 states a language only,
  // and object 3 states a size and an explicit "not bold".
  std::vector<TestObject> objects{style(1, u"Cambria", 40, true),
                                  {object(2), jcid::paragraphStyleObject, {TestProperty::u32(prop::languageId, 1031)}},
                                  {object(3), jcid::paragraphStyleObject, {u16(prop::fontSize, 22), flag(prop::bold, false)}}};
  // One little-endian 32-bit position, 5, splits "Large small" into two runs: "Large" takes the
  // style of object 2 and " small" that of object 3. Two runs need just the one boundary.
  std::vector<std::uint8_t> ends{5, 0, 0, 0};
  objects.push_back({object(4), jcid::richTextNode,
                     {TestProperty::text(prop::richEditTextUnicode, u"Large small"),
                      TestProperty{prop::textRunIndex, ends, {}, {}, false},
                      TestProperty::ids(prop::textRunFormatting, {object(2), object(3)}),
                      TestProperty::ids(prop::paragraphStyle, {object(1)})}});
  objects.push_back(element(5, {object(4)}));
  addPage(objects, {object(5)});
  StoreBuilder builder;
  const OneNoteRichText text = elementContents(readBytes(builder.section(objects, object(1000)))).at(0).asRichText();
  ASSERT_EQ(text.textRunStyles.size(), 2u);
  // The first run's own style has neither size, font nor bold, so these three come from the
  // paragraph, while the language below is its own.
  EXPECT_EQ(text.textRunStyles[0].fontSize, 40);
  EXPECT_EQ(text.textRunStyles[0].font, "Cambria");
  EXPECT_TRUE(text.textRunStyles[0].bold);
  EXPECT_EQ(text.textRunStyles[0].languageCode, 1031u);
  EXPECT_EQ(text.textRunStyles[1].fontSize, 22);
  EXPECT_EQ(text.textRunStyles[1].font, "Cambria");
  // A stated false wins over the paragraph's true. Treating false like an absent value would make
  // this run bold.
  EXPECT_FALSE(text.textRunStyles[1].bold);
}

}  // namespace
}  // namespace quillet::onenote_reader
