// OneNote files through the whole import road: the real reader library over
// the bridge, the converter and the page builder, the import service with
// its messages. The hand-made sections hold a table, ink written into a
// paragraph and a printout; notebooks come from packages and from the
// folder of their table of contents.

#include <application/services/import/tests/import_test_support.h>
#include <application/services/onenote/onenote_reader_bridge.h>
#include <application/services/onenote/tests/onenote_test_support.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/models/page/document_page.h>
#include <quillet_api/models/table/table_element.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace quillet {
namespace {

using test_support::oneNoteSample;
using test_support::only;
using test_support::textOf;

std::vector<PadElement> elementsOn(const NoteData& document) {
  return test_support::elementsOf(document, document.getPages().value(0));
}

bool write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A notebook package of the files, by their paths, as Debian's gcab makes it.
QByteArray gcabPackage(const std::map<QString, QByteArray>& files) {
  QTemporaryDir folder;
  QStringList arguments{"-c", "-z", "package.onepkg"};
  for (const auto& [path, bytes] : files) {
    if (!write(folder.filePath(path), bytes)) return {};
    arguments << path;
  }
  QProcess gcab;
  gcab.setWorkingDirectory(folder.path());
  gcab.start(QStringLiteral("gcab"), arguments);
  if (!gcab.waitForFinished(60000) || gcab.exitCode() != 0) return {};
  QFile package(folder.filePath("package.onepkg"));
  return package.open(QIODevice::ReadOnly) ? package.readAll() : QByteArray();
}

class OneNoteNotebookImportTest : public test_support::ImportServiceTest {
 protected:
  OneNoteNotebookImportTest() { qputenv(OneNoteBridge::kLibraryVariable, QByteArray(ONENOTE_READER_LIBRARY_PATH)); }

  std::optional<ImportResult> importFile(AssetFileType type, const QByteArray& bytes,
                                         std::optional<QString> path = std::nullopt) {
    return run(service()->import(type, bytes, {.advanced = false, .name = QStringLiteral("Book"), .sourcePath = path}));
  }
};

TEST_F(OneNoteNotebookImportTest, ATableBecomesATableElementWithItsCellTextsOverIt) {
  const auto result = importFile(AssetFileType::oneNote, oneNoteSample("table.one"));
  ASSERT_TRUE(result && result->document) << dialogs->errors.join("; ").toStdString();
  EXPECT_EQ(result->document->getPages(), QStringList{"Book › Plan"});
  const auto elements = elementsOn(*result->document);
  const auto tables = only<TableElement>(elements);
  ASSERT_EQ(tables.size(), 1u);
  const TableElement& table = tables[0];
  EXPECT_EQ(table.rows(), 2);
  EXPECT_EQ(table.columns(), 3);
  // The outline is 16 half-inches wide at (1, 2) half-inches; the table as
  // wide as its columns, 13 half-inches, below the paragraph.
  EXPECT_EQ(table.firstPosition().x(), 48);
  EXPECT_GT(table.firstPosition().y(), 96);
  EXPECT_DOUBLE_EQ(table.secondPosition().x() - table.firstPosition().x(), 13 * 48);
  EXPECT_DOUBLE_EQ(table.secondPosition().y() - table.firstPosition().y(), 64);
  EXPECT_EQ(std::vector<double>(table.columnSizes().begin(), table.columnSizes().end()), (std::vector<double>{4, 6, 3}));
  EXPECT_EQ(table.border().width(), 1);
  EXPECT_EQ(table.cells()[0].fillColor().value(), 0xFFB0D8F0u);
  EXPECT_EQ(table.cells()[3].fillColor().value(), 0u);

  std::map<std::pair<int, int>, QString> cells;
  for (const TextElement& text : only<TextElement>(elements)) {
    const JsonObject& extra = text.extra();
    if (!extra.find("onenote:table")) {
      EXPECT_EQ(textOf(text), "Who does what");
      continue;
    }
    EXPECT_EQ(*extra.find("onenote:table"), JsonValue(*table.id()));
    cells[{int(extra.find("onenote:tableRow")->toInteger()), int(extra.find("onenote:tableColumn")->toInteger())}] =
        textOf(text);
  }
  // The cell of blanks has no text; the one of two paragraphs both.
  EXPECT_EQ(cells, (std::map<std::pair<int, int>, QString>{
                       {{0, 0}, "Task"}, {{0, 1}, "Owner"}, {{0, 2}, "Due"}, {{1, 0}, "Draft the plan"}, {{1, 1}, "Ana\nBen"}}));
}

TEST_F(OneNoteNotebookImportTest, InkWrittenIntoAParagraphIsDrawnInItsLinesBelowTheTextBeforeIt) {
  const auto result = importFile(AssetFileType::oneNote, oneNoteSample("ink_in_paragraph.one"));
  ASSERT_TRUE(result && result->document) << dialogs->errors.join("; ").toStdString();
  const auto elements = elementsOn(*result->document);
  const auto texts = only<TextElement>(elements);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(textOf(texts[0]), "Written by hand:");
  const auto pens = only<PenElement>(elements);
  ASSERT_EQ(pens.size(), 3u);
  struct Box {
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
  };
  std::vector<Box> boxes;
  for (const PenElement& pen : pens) {
    Box box;
    for (const PathPoint& point : pen.points()) {
      box.left = std::min(box.left, point.x());
      box.right = std::max(box.right, point.x());
      box.top = std::min(box.top, point.y());
      box.bottom = std::max(box.bottom, point.y());
    }
    boxes.push_back(box);
    EXPECT_EQ(*pen.extra().find("onenote:embeddedInk"), JsonValue(true));
  }
  // 1.5 cm words: the first at the outline's left edge below the text, the
  // second after a blank on the same line, the third on the next line.
  const double word = 1500 * 96 / 2540.0, blank = 0.25 * 11 / 36 * 48;
  EXPECT_NEAR(boxes[0].left, 48, 0.01);
  EXPECT_GT(boxes[0].top, texts[0].position().y() + 12);
  EXPECT_NEAR(boxes[0].right - boxes[0].left, word, 0.01);
  EXPECT_NEAR(boxes[1].left, 48 + word + blank, 0.01);
  EXPECT_NEAR(boxes[1].top, boxes[0].top, 0.01);
  EXPECT_NEAR(boxes[2].left, 48, 0.01);
  EXPECT_NEAR(boxes[2].top, boxes[0].top + 1000 * 96 / 2540.0, 0.01);
}

TEST_F(OneNoteNotebookImportTest, APrintoutsPagesBecomePagesOfItsPdfOrNothingWhenSkipped) {
  if (QStandardPaths::findExecutable("xpstopdf").isEmpty()) GTEST_SKIP() << "xpstopdf is not installed";
  const auto result = importFile(AssetFileType::oneNote, oneNoteSample("printout.one"));
  ASSERT_TRUE(result && result->document) << dialogs->errors.join("; ").toStdString();
  const auto pdfs = only<PdfElement>(elementsOn(*result->document));
  ASSERT_EQ(pdfs.size(), 2u);
  EXPECT_EQ(pdfs[0].page(), 0);
  EXPECT_EQ(pdfs[1].page(), 1);
  EXPECT_EQ(pdfs[0].source(), pdfs[1].source());
  EXPECT_EQ(pdfs[0].width(), 480);
  EXPECT_EQ(pdfs[0].height(), 360);
  // Stacked in the flow, one under the other.
  EXPECT_EQ(pdfs[1].position().y() - pdfs[0].position().y(), 360);
  const std::optional<QByteArray> pdf = result->document->getAsset(pdfs[0].source());
  ASSERT_TRUE(pdf);
  EXPECT_TRUE(pdf->startsWith("%PDF-"));
  EXPECT_EQ(*pdfs[0].extra().find("onenote:filename"), JsonValue(QString("Quarterly report.xps")));

  // Without xpstopdf the question's answer (here: none, which skips every
  // printout) leaves the printout out and the rest of the page in.
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QByteArray("/nonexistent"));
  const auto skipped = importFile(AssetFileType::oneNote, oneNoteSample("printout.one"));
  qputenv("PATH", path);
  ASSERT_TRUE(skipped && skipped->document);
  const auto elements = elementsOn(*skipped->document);
  EXPECT_TRUE(only<PdfElement>(elements).empty());
  ASSERT_EQ(only<TextElement>(elements).size(), 1u);
  EXPECT_EQ(textOf(only<TextElement>(elements)[0]), "The printed report:");
}

TEST_F(OneNoteNotebookImportTest, ATableOfContentsOpenedFromItsFolderReadsAsTheNotebookBesideIt) {
  QTemporaryDir home, outside;
  const QString notebook = home.filePath("Work notes");
  // The table names "Neuer Abschnitt 1.one"; the other section, the group
  // and the group's own table follow. The recycle bin and a link to a
  // section elsewhere are left out.
  ASSERT_TRUE(write(notebook + "/Open Notebook.onetoc2", oneNoteSample("ink_notebook.onetoc2")));
  ASSERT_TRUE(write(notebook + "/Neuer Abschnitt 1.one", oneNoteSample("ink_drawing.one")));
  ASSERT_TRUE(write(notebook + "/Extra.one", oneNoteSample("one_paragraph.one")));
  ASSERT_TRUE(write(notebook + "/Group/Open Notebook.onetoc2", oneNoteSample("empty_contents.onetoc2")));
  ASSERT_TRUE(write(notebook + "/Group/Inner.one", oneNoteSample("table.one")));
  ASSERT_TRUE(write(notebook + "/OneNote_RecycleBin/Gone.one", oneNoteSample("picture.one")));
  ASSERT_TRUE(write(outside.filePath("Elsewhere.one"), oneNoteSample("four_paragraphs.one")));
  ASSERT_TRUE(QFile::link(outside.filePath("Elsewhere.one"), notebook + "/Linked.one"));
  ASSERT_TRUE(write(notebook + "/Pictures/photo.png", test_support::imageBytes(QSize(4, 4))));

  const QString table = notebook + "/Open Notebook.onetoc2";
  const auto result = run(service()->load(oneNoteSample("ink_notebook.onetoc2"), std::nullopt, "onetoc2", false, table));
  ASSERT_TRUE(result && result->document) << dialogs->errors.join("; ").toStdString();
  EXPECT_EQ(result->document->getMetadata()->name(), "Work notes");
  EXPECT_EQ(result->document->getPages(),
            (QStringList{"Neuer Abschnitt 1 › Drawing", "Extra › So good", "Group › Inner › Plan"}));
  EXPECT_TRUE(dialogs->errors.isEmpty());

  // A damaged table saved under a section's ending is read as the table it
  // is, never as a section; its folder's sections are listed by name.
  const QString other = home.filePath("Other/Copy.one");
  ASSERT_TRUE(write(other, oneNoteSample("damaged_contents.onetoc2")));
  ASSERT_TRUE(write(home.filePath("Other/Only.one"), oneNoteSample("one_paragraph.one")));
  const auto copied = run(service()->load(oneNoteSample("damaged_contents.onetoc2"), std::nullopt, "one", false, other));
  ASSERT_TRUE(copied && copied->document) << dialogs->errors.join("; ").toStdString();
  EXPECT_EQ(copied->document->getPages(), QStringList{"Only › So good"});
  const JsonValue warnings = *copied->document->getInfo()->extra().find("onenote:warnings");
  ASSERT_EQ(warnings.toArray().size(), 1);
  EXPECT_TRUE(warnings.toArray()[0].toString().startsWith("The notebook's table of contents could not be read"))
      << warnings.toArray()[0].toString().toStdString();
}

TEST_F(OneNoteNotebookImportTest, ANotebookThatGivesNoPageSaysSoAndWhy) {
  const QString tableAlone =
      "This is a OneNote notebook's table of contents (.onetoc2), which holds no pages of its own: open it from the "
      "folder that holds the notebook's sections, or open the notebook's package (.onepkg) or its sections (.one)";
  // Without its folder: dropped or handed over as bytes alone.
  EXPECT_FALSE(importFile(AssetFileType::oneNotePackage, oneNoteSample("ink_notebook.onetoc2")));
  // From a folder of no sections.
  QTemporaryDir lonely;
  ASSERT_TRUE(write(lonely.filePath("Open Notebook.onetoc2"), oneNoteSample("ink_notebook.onetoc2")));
  EXPECT_FALSE(importFile(AssetFileType::oneNotePackage, oneNoteSample("ink_notebook.onetoc2"),
                          lonely.filePath("Open Notebook.onetoc2")));
  ASSERT_EQ(dialogs->errors.size(), 2);
  EXPECT_EQ(dialogs->errors[0], tableAlone);
  EXPECT_EQ(dialogs->errors[1],
            "No OneNote sections (.one) lie beside the notebook's table of contents \"Open Notebook.onetoc2\", which "
            "holds no pages of its own: open the notebook's package (.onepkg) or its sections (.one)");

  if (QStandardPaths::findExecutable("gcab").isEmpty()) GTEST_SKIP() << "gcab is not installed";
  // A package whose one section cannot be read, and one whose table names
  // none of its sections (which still open).
  const QByteArray broken = gcabPackage({{"Open Notebook.onetoc2", oneNoteSample("empty_contents.onetoc2")},
                                         {"Web.one", oneNoteSample("web_packaged.one")}});
  ASSERT_FALSE(broken.isEmpty());
  EXPECT_FALSE(importFile(AssetFileType::oneNotePackage, broken));
  ASSERT_EQ(dialogs->errors.size(), 3);
  EXPECT_TRUE(dialogs->errors[2].startsWith("The OneNote notebook holds no pages: The section \"Web\" could not be read"))
      << dialogs->errors[2].toStdString();
  const QByteArray unlisted = gcabPackage({{"Open Notebook.onetoc2", oneNoteSample("ink_notebook.onetoc2")},
                                           {"Other.one", oneNoteSample("one_paragraph.one")}});
  const auto opened = importFile(AssetFileType::oneNotePackage, unlisted);
  ASSERT_TRUE(opened && opened->document);
  EXPECT_EQ(opened->document->getPages(), QStringList{"Other › So good"});
  EXPECT_EQ(dialogs->errors.size(), 3);
}

}  // namespace
}  // namespace quillet
