/*
 * Reads sample files from the test data within the test program and compares the result with
 * values known for each sample. Sections go from bytes through readSectionBytes and convertSection
 * to the model, while tables of contents go through RevisionStore and readTableOfContents. Files
 * that must be refused go through parseErrorOf, which turns the exception into text. The helpers
 * that pick out pages and paragraphs return references and pointers into the section, so a test
 * has to keep that section in a variable while it uses them.
 */
#include <onenote_reader/conversion/section_conversion.h>
#include <onenote_reader/one/section_reader.h>
#include <onenote_reader/tests/test_files.h>

#include <gtest/gtest.h>

#include <random>

namespace quillet::onenote_reader {
namespace {

using namespace onenote;
using test_support::testData;

// The name is fixed, so "Sample" is what a section from here is called. The file's bytes are gone
// when this returns, so the tests rely on the section for everything they look at, pictures
// included.
OneNoteSection readSample(const std::string& name) {
  const auto bytes = testData(name);
  return convertSection(readSectionBytes(bytes, "Sample"));
}

// Returns a reference into section, so calling it on a temporary would leave it dangling. It
// throws because the ASSERT macros cannot be used in a function that returns a value.
const OneNotePage& onlyPage(const OneNoteSection& section) {
  if (section.pageSeries.size() != 1 || section.pageSeries[0].pages.size() != 1) {
    throw std::runtime_error("expected one page");
  }
  return section.pageSeries[0].pages[0];
}

// The paragraphs of a page's outlines, top to bottom.
std::vector<const OneNoteRichText*> paragraphs(const OneNotePage& page) {
  std::vector<const OneNoteRichText*> found;
  // A std::function, so that the lambda can call itself by name. It goes depth first: an element's
  // own text comes before that of its children, and content other than rich text is passed over.
  std::function<void(const std::vector<OneNoteOutlineItem>&)> walk = [&](const std::vector<OneNoteOutlineItem>& items) {
    for (const auto& item : items) {
      if (item.isGroup()) {
        // A group has no text of its own, just further items.
        walk(item.asGroup().items);
        continue;
      }
      for (const auto& content : item.asElement().contents) {
        if (content.isRichText()) found.push_back(&content.asRichText());
      }
      walk(item.asElement().children);
    }
  };
  for (const auto& content : page.contents) {
    if (content.isOutline()) walk(content.asOutline().items);
  }
  return found;
}

// Catches ParseError alone, so a different exception fails the test instead of passing for a
// refusal. A file that reads gives "(no error)".
std::string parseErrorOf(const std::vector<std::uint8_t>& bytes) {
  try {
    readSectionBytes(bytes, "Sample");
  } catch (const ParseError& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(SampleFiles, APageWithOneParagraphReadsWithItsTitleTimesAndStyle) {
  const OneNoteSection section = readSample("one_paragraph.one");
  EXPECT_EQ(section.name, "Sample");
  const OneNotePage& page = onlyPage(section);
  EXPECT_EQ(page.title, "So good");
  EXPECT_EQ(page.level, 1);
  EXPECT_EQ(page.id.size(), 36u);
  EXPECT_EQ(page.createdAt, "2019-12-11 23:37:52.952 +00");
  EXPECT_EQ(page.updatedAt, "2019-12-11 23:37:56.0 +00");
  ASSERT_EQ(page.contents.size(), 1u);
  const OneNoteOutline& outline = page.contents[0].asOutline();
  EXPECT_EQ(outline.offsetHorizontal, 1.0f);
  EXPECT_EQ(outline.offsetVertical, 2.4f);
  const auto texts = paragraphs(page);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, "This is one note 2016");
  // One run, starting at the first character.
  EXPECT_EQ(texts[0]->textRunIndices, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(texts[0]->paragraphStyle.font, "Calibri");
  EXPECT_EQ(texts[0]->paragraphStyle.fontSize, 22);
  EXPECT_EQ(texts[0]->paragraphStyle.styleId, "p");
  EXPECT_TRUE(section.warnings.empty());
  // The section's colour as the file stores it (0x00E4A88A), opaque.
  EXPECT_EQ(section.color, (OneNoteColor{255, 0x8A, 0xA8, 0xE4}));
}

TEST(SampleFiles, RunsSplitParagraphsAndNonAsciiTextKeepsItsCharacters) {
  const OneNoteSection four = readSample("four_paragraphs.one");
  // Empty paragraphs between them stay as they are stored.
  auto fourTexts = paragraphs(onlyPage(four));
  std::erase_if(fourTexts, [](const OneNoteRichText* text) { return text->text.empty(); });
  std::vector<std::string> texts;
  for (const auto* text : fourTexts) texts.push_back(text->text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Section2TextArea1", "neat info about totally killin it bro",
                                             "Section2TextArea2", "Fun"}));
  // The second run starts at character 16, just after "neat info about ", which is 16 characters
  // long with its last space.
  EXPECT_EQ(fourTexts[1]->textRunIndices, (std::vector<std::uint32_t>{0, 16}));
  EXPECT_EQ(fourTexts[1]->textRunStyles.size(), 2u);
  // The space at the end belongs to the stored title and must not be trimmed.
  EXPECT_EQ(onlyPage(four).title, "Section2HeaderTitle ");

  const OneNoteSection chineseSection = readSample("chinese_notes.one");
  const OneNotePage& chinese = onlyPage(chineseSection);
  EXPECT_EQ(chinese.title, "中文标题");
  const auto chineseTexts = paragraphs(chinese);
  // Looked up by its text, as the test does not fix where on the page the paragraph stands.
  const auto found = std::find_if(chineseTexts.begin(), chineseTexts.end(), [](const OneNoteRichText* text) {
    return text->text == "OneNote 是一款数字笔记本，可在工作时自动保存并同步笔记。";
  });
  ASSERT_NE(found, chineseTexts.end());
  // "OneNote " takes up characters 0 to 7, so the run with the Chinese font starts at 8.
  EXPECT_EQ((*found)->textRunIndices, (std::vector<std::uint32_t>{0, 8}));
  EXPECT_EQ((*found)->textRunStyles[1].font, "Microsoft YaHei");
  EXPECT_TRUE(std::any_of(chineseTexts.begin(), chineseTexts.end(), [](const OneNoteRichText* text) {
    return text->text == "OneNote is a digital notebook that automatically saves and syncs notes as you work.";
  }));
}

TEST(SampleFiles, PicturesAndAttachedFilesCarryTheirBytes) {
  const OneNoteSection pictureSection = readSample("picture.one");
  const OneNotePage& picturePage = onlyPage(pictureSection);
  EXPECT_EQ(picturePage.title, "Picture ");
  // The picture sits inside an outline, as the first content of its first element; the attached
  // file further down lies directly on the page.
  const OneNoteImage& image = picturePage.contents[0].asOutline().items[0].asElement().contents[0].asImage();
  EXPECT_EQ(image.fileName, "Unbenanntes Bild.png");
  EXPECT_EQ(image.extension, "png");
  EXPECT_EQ(image.size, 41261u);
  // The picture's data may be absent, so this is asserted before it is dereferenced.
  ASSERT_TRUE(image.data);
  // The first four bytes of the PNG signature, which shows that the data starts at the right
  // place.
  EXPECT_EQ(std::vector<std::uint8_t>(image.data->begin(), image.data->begin() + 4),
            (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}));
  EXPECT_EQ(image.layoutMaxWidth, 10.0f);

  const OneNoteSection documentSection = readSample("attached_document.one");
  const OneNotePage& documentPage = onlyPage(documentSection);
  EXPECT_EQ(documentPage.title, "Embedded doc sheet");
  const OneNoteEmbeddedFile& file = documentPage.contents[0].asEmbeddedFile();
  EXPECT_EQ(file.fileName, "Dude this is a super cool embedded doc.docx");
  EXPECT_EQ(file.fileType, "Unknown");
  EXPECT_EQ(file.size, 11791u);
  // Asserted, because the next check takes the first four bytes. They are those of a ZIP file,
  // which is what a .docx is.
  ASSERT_EQ(file.data.size(), 11791u);
  EXPECT_EQ(std::vector<std::uint8_t>(file.data.begin(), file.data.begin() + 4), (std::vector<std::uint8_t>{'P', 'K', 3, 4}));
}

TEST(SampleFiles, InkComesOutAsOneStrokeOfStepsWithItsPen) {
  const OneNoteSection section = readSample("ink_drawing.one");
  const OneNotePage& page = onlyPage(section);
  EXPECT_EQ(page.title, "Drawing");
  ASSERT_EQ(page.contents.size(), 1u);
  const OneNoteInk& ink = page.contents[0].asInk();
  ASSERT_EQ(ink.strokes.size(), 1u);
  EXPECT_TRUE(ink.children.empty());
  const OneNoteInkStroke& stroke = ink.strokes[0];
  ASSERT_EQ(stroke.path.size(), 368u);
  // The first entry is the starting point and the later ones are steps from the point before. From
  // y 9059, the steps of -105 and -127 lead to 8954 and then 8827.
  EXPECT_EQ(stroke.path[0].x, 5715.0f);
  EXPECT_EQ(stroke.path[0].y, 9059.0f);
  EXPECT_EQ(stroke.path[1].x, 0.0f);
  EXPECT_EQ(stroke.path[1].y, -105.0f);
  EXPECT_EQ(stroke.path[2].y, -127.0f);
  EXPECT_FLOAT_EQ(stroke.width, 50.0f);
  EXPECT_FLOAT_EQ(stroke.height, 50.0f);
  // A stroke keeps its colour as one number, unlike the section's colour, which is split into
  // parts.
  EXPECT_EQ(stroke.color, 0x00BB6531u);
  // The summed steps draw a house 4.36 cm wide and 5.23 cm high (in
  // hundredths of a millimetre) on a page of 21.75 half-inches (27.6 cm).
  ASSERT_TRUE(ink.boundingBox);
  EXPECT_EQ(ink.boundingBox->width, 4360.0f);
  EXPECT_EQ(ink.boundingBox->height, 5228.0f);
  EXPECT_GE(ink.boundingBox->y, 0.0f);
  // A half-inch is 1270 of these units, so the page is 21.75 × 1270 = 27622.5 high, and the limit
  // lies just above that.
  EXPECT_LE(ink.boundingBox->y + ink.boundingBox->height, 27624.0f);
}

TEST(SampleFiles, TablesOfContentsListTheirSections) {
  const auto toc = testData("ink_notebook.onetoc2");
  const RevisionStore store(toc);
  const auto entries = readTableOfContents(store);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].fileName, "Neuer Abschnitt 1.one");
  // An entry's colour is optional, and this one has none.
  EXPECT_FALSE(entries[0].color);

  const auto empty = testData("empty_contents.onetoc2");
  // A table without entries is valid and gives an empty list, not an error.
  EXPECT_TRUE(readTableOfContents(RevisionStore(empty)).empty());
  // A table of contents handed to the section reader must be refused with a text that says what it
  // is.
  EXPECT_NE(parseErrorOf(toc).find("table of contents"), std::string::npos);
}

TEST(SampleFiles, FilesTheReaderCannotTakeAreRefusedWithAClearError) {
  EXPECT_NE(parseErrorOf(testData("web_packaged.one")).find("OneNote web/OneDrive format not supported"), std::string::npos);
  EXPECT_NE(parseErrorOf(testData("damaged_contents.onetoc2")).find("damaged"), std::string::npos);
  EXPECT_EQ(parseErrorOf({}), "This is not a OneNote file: it is too short");

  // A OneNote 2007 section: the same file type, an older format version.
  auto old = testData("one_paragraph.one");
  // Changes the low byte of the first of the version numbers that start at 0x40; the file type
  // before it stays valid.
  old[0x40] = 0x09;
  EXPECT_NE(parseErrorOf(old).find("OneNote 2007 or older"), std::string::npos);
  auto legacy = testData("one_paragraph.one");
  // One nonzero byte at 0x20 must lead to the same message with the version numbers untouched.
  legacy[0x20] = 1;
  EXPECT_NE(parseErrorOf(legacy).find("OneNote 2007 or older"), std::string::npos);
}

TEST(SampleFiles, TruncatedAndRandomBytesGiveAnErrorAndNeverAPartialRead) {
  const auto whole = testData("chinese_notes.one");
  // Past its header, a cut file says how much of it is missing, wherever
  // the cut falls: even one that keeps every list it names.
  for (std::size_t length : {std::size_t{0}, std::size_t{100}, std::size_t{1023}, std::size_t{1024}, std::size_t{2000},
                             whole.size() / 2, whole.size() - 8, whole.size() - 1}) {
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    const std::string error = parseErrorOf(cut);
    // The expected text depends on how far the file reaches. Length 0 is too short even for the 16
    // bytes of the file type, 100 and 1023 end within the header, and from 1024 on the message
    // must give the present and the full size.
    if (length < 16) {
      EXPECT_EQ(error, "This is not a OneNote file: it is too short");
    } else if (length < 1024) {
      EXPECT_EQ(error, "The OneNote file is damaged: it is shorter than its header");
    } else {
      EXPECT_EQ(error, "The file is damaged: it is cut short (" + std::to_string(length) + " of its " +
                           std::to_string(whole.size()) + " bytes are there)");
    }
  }
  // Bytes changed at random: an error or a read, never a crash or a hang.
  std::mt19937 random(7);
  // The generator's seed is fixed, so a round that fails will fail again in the same way.
  for (int round = 0; round < 50; ++round) {
    auto bytes = whole;
    // Places are drawn from byte 1024 onwards, so the header stays whole and the damage reaches
    // the structures behind it.
    for (int flips = 0; flips < 20; ++flips) bytes[1024 + random() % (bytes.size() - 1024)] = static_cast<std::uint8_t>(random());
    // Either outcome passes, but an exception of another type would fail the test.
    try {
      readSectionBytes(bytes, "Sample");
    } catch (const ParseError&) {
    }
  }
  // 4096 bytes are enough to get past both length checks, so it is the file type that gives the
  // noise away.
  std::vector<std::uint8_t> noise(4096);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
  EXPECT_EQ(parseErrorOf(noise), "This is not a OneNote file");
}

}  // namespace
}  // namespace quillet::onenote_reader
