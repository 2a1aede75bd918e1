// The OneNote model into documents: names, layout of outlines, tables,
// pictures, attachments and ink, the printouts and their conversion.

#include <application/services/onenote/onenote_converter.h>
#include <application/services/onenote/onenote_import.h>
#include <application/services/onenote/tests/onenote_test_support.h>
#include <application/services/import/tests/import_test_support.h>
#include <application/renderers/tests/render_test_support.h>
#include <quillet_api/helpers/asset_import.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/models/page/document_page.h>
#include <quillet_api/models/table/table_element.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace quillet {
namespace {

using namespace onenote;
using test_support::elementsOf;
using test_support::only;
using test_support::runWithEvents;
using test_support::textOf;

// Text content with nothing but its string set; whatever else a rich text holds keeps its default.
OneNoteContent paragraph(const std::string& text) {
  OneNoteRichText rich;
  rich.text = text;
  return OneNoteContent::richText(rich);
}

// Puts several contents into one outline element, so a test can check how they stack within it.
OneNoteOutlineItem elementOf(std::vector<OneNoteContent> contents) {
  OneNoteOutlineElement element;
  element.contents = std::move(contents);
  return OneNoteOutlineItem::element(element);
}

// The id stays "p" unless a test gives another, so pages of one section may share it; the names
// test relies on such pages all being kept.
OneNotePage pageOf(std::optional<std::string> title, std::vector<OneNotePageContent> contents, std::string id = "p") {
  OneNotePage page;
  page.id = std::move(id);
  page.title = std::move(title);
  page.contents = std::move(contents);
  return page;
}

// The width is in half-inches, as the model stores it; without one the outline sets no limit of
// its own.
OneNotePageContent outlineOf(std::vector<OneNoteOutlineItem> items, std::optional<float> width = std::nullopt) {
  OneNoteOutline outline;
  outline.layoutMaxWidth = width;
  outline.items = std::move(items);
  return OneNotePageContent::outline(outline);
}

// Holds all the pages in one series, so their order in the section is the order given here.
OneNoteSection sectionOf(std::string name, std::vector<OneNotePage> pages) {
  OneNoteSection section;
  section.name = std::move(name);
  OneNotePageSeries series;
  series.pages = std::move(pages);
  section.pageSeries = {series};
  return section;
}

// The Qt GUI application must exist before any conversion, since fonts and pictures depend on it;
// the constructor sees to that ahead of each test body.
class OneNoteConverterTest : public ::testing::Test {
 protected:
  OneNoteConverterTest() { test_support::ensureGuiApplication(); }
};

TEST_F(OneNoteConverterTest, PageNamesFollowGroupsAndSectionsAndHoldNoPathSeparators) {
  OneNoteSectionGroup group;
  group.name = "Work";
  // Each title is one case: a plain one, separators, parent-folder dots, blanks, no title, and a
  // repeat of the first.
  group.entries = {OneNoteSectionEntry::section(
      sectionOf("Notes", {pageOf("Plan", {}), pageOf("a/b\\c", {}), pageOf("../../evil", {}), pageOf("  ", {}),
                          pageOf(std::nullopt, {}), pageOf("Plan", {})}))};
  OneNoteNotebook notebook;
  // The blank section name adds no part to the page name, so this page is plain "Plan". It does
  // not clash with "Work › Notes › Plan", as whole names are compared.
  notebook.entries = {OneNoteSectionEntry::sectionGroup(group), OneNoteSectionEntry::section(sectionOf("   ", {pageOf("Plan", {})}))};
  OneNoteWarning warning;
  warning.message = "damaged";
  notebook.warnings = {warning};
  const NoteData document = convertOneNoteNotebook(notebook, "Book", {});
  // Slashes of both kinds become "-" and ".." becomes "…", so "../../evil" ends as "…-…-evil". A
  // blank title and a missing one both turn into "Untitled page"; the later of two equal names
  // gets " 2".
  EXPECT_EQ(document.getPages(), (QStringList{"Work › Notes › Plan", "Work › Notes › a-b-c", "Work › Notes › …-…-evil",
                                              "Work › Notes › Untitled page", "Work › Notes › Untitled page 2",
                                              "Work › Notes › Plan 2", "Plan"}));
  const DocumentPage last = *document.getPage("Plan");
  // The page keeps the section's name as it was stored, blanks included, although the page name
  // dropped it.
  EXPECT_EQ(*last.extra().find("onenote:section"), JsonValue(QString("   ")));
  EXPECT_EQ(*document.getInfo()->extra().find("onenote:warnings"), JsonValue(JsonArray{JsonValue("damaged")}));
  EXPECT_TRUE(convertOneNoteSection(sectionOf("Empty", {}), "x", {}).getPages().isEmpty());
}

TEST_F(OneNoteConverterTest, ATableIsSizedByTheCellsPresentNotByItsStoredCounts) {
  OneNoteTable table;
  // Near the top of 32 bits: a converter that reserved or looped by these counts would run out of
  // memory or time. Only the 2 rows of 3 cells added below may count.
  table.rowCount = 4'000'000'000u;
  table.columnCount = 4'000'000'000u;
  table.bordersVisible = true;
  for (int r = 0; r < 2; ++r) {
    OneNoteTableRow row;
    for (int c = 0; c < 3; ++c) {
      OneNoteTableCell cell;
      OneNoteOutlineElement inside;
      // The last cell of each row holds a single blank, which still counts as a column but must
      // give no text element.
      inside.contents = {paragraph(c == 2 ? " " : "r" + std::to_string(r) + "c" + std::to_string(c))};
      cell.contents = {inside};
      row.cells.push_back(cell);
    }
    table.rows.push_back(row);
  }
  const NoteData document =
      convertOneNoteSection(sectionOf("S", {pageOf("T", {outlineOf({elementOf({OneNoteContent::table(table)})})})}), "x", {});
  const auto elements = elementsOf(document, "S › T");
  const auto tables = only<TableElement>(elements);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].rows(), 2);
  EXPECT_EQ(tables[0].columns(), 3);
  // Two rows of 32 pixels each.
  EXPECT_EQ(tables[0].secondPosition().y() - tables[0].firstPosition().y(), 64);
  QStringList texts;
  for (const TextElement& text : only<TextElement>(elements)) texts << textOf(text);
  // The texts come column by column, not row by row, and the two blank cells are absent.
  EXPECT_EQ(texts, (QStringList{"r0c0", "r1c0", "r0c1", "r1c1"}));
}

TEST_F(OneNoteConverterTest, PicturesAttachmentsAndPlainLabelsTakeTheirPlaceAndNames) {
  OneNoteImage picture;
  const QByteArray png = test_support::imageBytes(QSize(4, 3));
  picture.data = std::vector<std::uint8_t>(png.begin(), png.end());
  // The upper-case ending checks that asset names get a lower-case one.
  picture.fileName = "photo.PNG";
  OneNoteImage withoutData;
  // With neither data nor a file name, the alternative text is all that can stand in for this
  // picture.
  withoutData.altText = "A picture that is not there, described at length";
  OneNoteEmbeddedFile file;
  file.fileName = "memo.M4A";
  file.fileType = "Audio";
  file.data = {1, 2, 3};
  file.size = 3;
  // All four contents share one element and flow downwards in this order, which the indexes into
  // elements and texts below depend on.
  const auto page = pageOf("P", {outlineOf({elementOf({OneNoteContent::image(picture), OneNoteContent::image(withoutData),
                                                       OneNoteContent::embeddedFile(file), paragraph("after")})},
                                           10.0f)});
  const NoteData document = convertOneNoteSection(sectionOf("S", {page}), "x", {});
  const auto elements = elementsOf(document, "S › P");
  const auto images = only<ImageElement>(elements);
  ASSERT_EQ(images.size(), 1u);
  // The box keeps the 4 to 3 shape of the picture.
  EXPECT_EQ(images[0].width(), 192);
  EXPECT_EQ(images[0].height(), 144);
  EXPECT_TRUE(images[0].source().endsWith(".png"));
  EXPECT_TRUE(document.getAsset(images[0].source()));
  const auto texts = only<TextElement>(elements);
  ASSERT_EQ(texts.size(), 3u);
  // Labels wrap at the outline's width (10 half-inches), not after a letter or two.
  EXPECT_EQ(texts[0].constraint().size(), 480);
  // The label starts right where the picture above it ends, at 144.
  EXPECT_EQ(texts[0].position().y(), 144);
  // The asset name is derived from the bytes and the lower-cased ending, so the test can work it
  // out without asking the document.
  const QString attachment = "attachments/" + getAssetFileName(QByteArray("\x01\x02\x03"), "m4a");
  EXPECT_EQ(textOf(texts[1]), "📎 memo.M4A");
  // Index 2 follows the picture at 0 and the label at 1. The size is kept as a string, not as a
  // number.
  EXPECT_EQ(*elements[2].extra().find("onenote:attachment"), JsonValue(attachment));
  EXPECT_EQ(*elements[2].extra().find("onenote:fileType"), JsonValue(QString("Audio")));
  EXPECT_EQ(*elements[2].extra().find("onenote:size"), JsonValue(QString("3")));
  EXPECT_TRUE(document.getAsset(attachment));
  // Below the picture come two labels of 24 pixels each, so this paragraph starts at 192.
  EXPECT_EQ(texts[2].position().y(), 144 + 24 + 24);
}

TEST_F(OneNoteConverterTest, InkStrokesAreColouredSizedAndPlaced) {
  OneNoteInkStroke stroke;
  // The first point is absolute and the others are steps from the one before: (100, 200), (110,
  // 200), (110, 210).
  stroke.path = {{100, 200}, {10, 0}, {0, 10}};
  // Red sits in the lowest byte here, while the converted colour is ARGB; hence 0xFFFF0000, opaque
  // red, below.
  stroke.color = 0x000000FF;
  stroke.penTip = 1;
  stroke.width = 100;
  stroke.height = 400;
  OneNoteInk ink;
  // The second stroke has no points and must leave no pen element behind.
  ink.strokes = {stroke, OneNoteInkStroke()};
  ink.offsetHorizontal = 2;
  ink.offsetVertical = 1;
  const NoteData document = convertOneNoteSection(sectionOf("S", {pageOf("I", {OneNotePageContent::ink(ink)})}), "x", {});
  const auto pens = only<PenElement>(elementsOf(document, "S › I"));
  ASSERT_EQ(pens.size(), 1u);
  const PenProperty& property = pens[0].property();
  // Ink units are thousandths of a centimetre, and 96 / 2540 = 0.0378 pixels each. The line takes
  // the height of 400, about 15.1 pixels, not the width of 100.
  EXPECT_NEAR(property.strokeWidth(), 400 * 0.03779527559055118, 1e-9);
  EXPECT_EQ(property.paint().as<SolidElementPaint>()->color(), SRGBColor(0xFFFF0000));
  ASSERT_EQ(pens[0].points().size(), 3u);
  // The ink's offset is in half-inches of 48 pixels: 2 across gives 96 and 1 down gives 48. The
  // last point's y adds the summed 210 units to that.
  EXPECT_NEAR(pens[0].points()[0].x(), 96 + 100 * 0.03779527559055118, 1e-9);
  EXPECT_NEAR(pens[0].points()[2].y(), 48 + 210 * 0.03779527559055118, 1e-9);
}

TEST_F(OneNoteConverterTest, InlineInkWithoutABoxOfItsOwnAdvancesByItsLinesBoxInInkUnits) {
  // A group of drawings has no box of its own; the line's box is 1 cm wide.
  OneNoteInkStroke stroke;
  stroke.path = {{0, 0}, {1000, 0}};
  OneNoteInk word;
  // The word has no strokes itself, only a child that has them, and neither of the two carries a
  // bounding box.
  word.children = {OneNoteInk{{stroke}, {}, std::nullopt, std::nullopt, std::nullopt}};
  const OneNoteInkBoundingBox line{0, 0, 1000, 1000};
  OneNoteRichText rich;
  rich.embeddedObjects = {OneNoteEmbeddedObject::ink({word, line}), OneNoteEmbeddedObject::ink({word, line})};
  const NoteData document = convertOneNoteSection(
      sectionOf("S", {pageOf("I", {outlineOf({elementOf({OneNoteContent::richText(rich)})})})}), "x", {});
  const auto pens = only<PenElement>(elementsOf(document, "S › I"));
  ASSERT_EQ(pens.size(), 2u);
  const double centimetre = 1000 * 0.03779527559055118;
  // The first word runs from 0 to 1000 units, about 37.8 pixels. The second must start there; with
  // no advance both would be drawn on top of each other.
  EXPECT_NEAR(pens[0].points()[1].x(), centimetre, 1e-9);
  EXPECT_NEAR(pens[1].points()[0].x(), centimetre, 1e-9);
}

TEST_F(OneNoteConverterTest, PrintoutsAreToldApartByContentAlone) {
  // The single byte is the whole content, so equal bytes mean the same printout whatever the name
  // says.
  const auto xps = [](std::uint8_t byte, std::optional<std::string> name) {
    OneNoteImage image;
    image.data = std::vector<std::uint8_t>{byte};
    image.extension = ".xps";
    image.fileName = std::move(name);
    return image;
  };
  QStringList asked;
  // A coroutine lambda's captures live in the closure, not in the coroutine's frame, so the
  // callback is a named local that outlasts the run.
  OneNotePrintoutCallback callback = [&asked](QByteArray, QString name) -> QCoro::Task<std::optional<QByteArray>> {
    asked << name;
    co_return QByteArray("%PDF-1.4");
  };
  OneNoteImage png;
  png.data = std::vector<std::uint8_t>{9};
  png.extension = ".png";
  const OneNotePrintouts printouts = runWithEvents(convertOneNoteXpsFiles(
      {xps(1, "C:\\Docs\\Report.XPS"), xps(1, "C:\\Docs\\Report.XPS"), xps(2, "report.xps"), xps(3, std::nullopt), png},
      callback));
  // The repeated printout is asked about once, names reach the callback unchanged, and a nameless
  // one is called "printout.xps". The PNG is neither asked about nor in the result.
  EXPECT_EQ(asked, (QStringList{"C:\\Docs\\Report.XPS", "report.xps", "printout.xps"}));
  EXPECT_EQ(printouts.size(), 3);
}

TEST_F(OneNoteConverterTest, PdfDataIsFoundWithinItsFirstKilobyte) {
  // The five bytes of "%PDF-" must end within the first 1024: from 1019 they just fit, from 1020
  // they reach 1025.
  for (const auto& [offset, expected] : std::vector<std::pair<int, bool>>{{0, true}, {1019, true}, {1020, false}}) {
    QByteArray bytes(offset, ' ');
    bytes += "%PDF-1.7";
    EXPECT_EQ(isPdfData(bytes), expected) << offset;
  }
  // Without the dash the mark is incomplete.
  EXPECT_FALSE(isPdfData("%PDF"));
}

TEST_F(OneNoteConverterTest, XpsToPdfRunsInAPrivateFolderThatIsRemovedInEveryCase) {
  QTemporaryDir temp, tools;
  const QByteArray savedTemp = qgetenv("TMPDIR");
  // Both folders were made before this change, so tools lies outside temp, and whatever the
  // conversion leaves behind shows up in temp alone.
  qputenv("TMPDIR", QFile::encodeName(temp.path()));
  const auto script = [&](const char* name, const QByteArray& body) {
    QFile file(tools.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + body);
    // Must be closed before it is run: Linux refuses to execute a file that is still open for
    // writing.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return file.fileName();
  };
  // The converter is called with the input path first and the output path second, so this one
  // hands its input back as the result.
  const QString copies = script("copies", "cat \"$1\" > \"$2\"\n");
  const QString silent = script("silent", "exit 0\n");
  const QString fails = script("fails", "echo broken >&2\nexit 3\n");
  EXPECT_EQ(runWithEvents(convertXpsToPdf("%PDF-xps", copies)), QByteArray("%PDF-xps"));
  // Turns the outcome into a pair: the message with the exit code, -1 when the program is not
  // installed, and an empty message when nothing was thrown.
  const auto failure = [&](const QString& program) -> std::pair<std::string, int> {
    try {
      runWithEvents(convertXpsToPdf("x", program));
    } catch (const XpsToPdfFailedError& error) {
      return {error.what(), error.code()};
    } catch (const XpsToPdfNotInstalledError& error) {
      return {error.what(), -1};
    }
    return {"", 0};
  };
  // Exit code 0 without an output file is still a failure. Where the program wrote to its error
  // output, as in the next case, that text without its line end is the message.
  EXPECT_EQ(failure(silent), (std::pair<std::string, int>{"xpstopdf exited with code 0", 0}));
  EXPECT_EQ(failure(fails), (std::pair<std::string, int>{"broken", 3}));
  EXPECT_EQ(failure(tools.filePath("missing")), (std::pair<std::string, int>{"xpstopdf is not installed", -1}));
  // A bare name is looked up on the PATH, unlike the full path before it; both must count as not
  // installed.
  EXPECT_EQ(failure("quillet-no-such-program"), (std::pair<std::string, int>{"xpstopdf is not installed", -1}));
  // Checked after the success and all the failures, so one folder left by any of them is enough to
  // fail.
  EXPECT_TRUE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
  // qgetenv gives an empty array for an unset variable, so empty means unsetting it again. The
  // environment belongs to the whole process and later tests would see the change.
  if (savedTemp.isEmpty()) qunsetenv("TMPDIR");
  else qputenv("TMPDIR", savedTemp);
}

}  // namespace
}  // namespace quillet
