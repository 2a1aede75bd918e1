/*
 * Tables of inputs and expected answers for the helpers around the import service: resolving type
 * texts and dropped items, naming bundled packs, sizing and naming PDF pages, and recognising
 * asset paths in an archive. The helpers are called directly, with no service, dialogs or files.
 * The table loops use EXPECT_, so one wrong row doesn't hide the rows after it.
 */
#include <application/services/import/archive_entries.h>
#include <application/services/import/import_result.h>
#include <application/services/import/import_service.h>
#include <application/services/import/import_types.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(ImportTypes, TypeTextsResolveToTheFirstKindInDeclarationOrder) {
  // Similar texts can differ: "application/zip" is a note but "zip" an archive, and
  // "application/json" is a text note while "json" is nothing. "PDF" shows that case doesn't
  // matter.
  const std::vector<std::pair<QString, std::optional<AssetFileType>>> cases = {
      {"", AssetFileType::note},
      {"application/zip", AssetFileType::note},
      {"application/json", AssetFileType::textNote},
      {"zip", AssetFileType::archive},
      {"PDF", AssetFileType::pdf},
      {"onenotepackage", AssetFileType::oneNotePackage},
      {"textnote", AssetFileType::textNote},
      {"md", AssetFileType::markdown},
      {"image/jpeg", AssetFileType::image},
      {"json", std::nullopt},
      {"application/x-tar", AssetFileType::archive},
      {"7z", AssetFileType::archive},
      {"gz", AssetFileType::archive},
      {"onetoc2", AssetFileType::oneNotePackage},
  };
  for (const auto& [text, type] : cases) EXPECT_EQ(importTypeOfText(text), type) << text.toStdString();
}

TEST(ImportTypes, DroppedItemsAreTypedByNameThenByMimeType) {
  // The expected value is either a type or the full error text shown to the user.
  struct Case {
    std::optional<QString> name;
    QString mime;
    std::variant<AssetFileType, QString> expected;
  };
  // The name can change the outcome for one MIME type. "application/zip" is a note without a name
  // but an archive as notes.zip, and "application/octet-stream" is a note without a name, a PDF as
  // Scan.PDF and unsupported as blob.bin.
  const Case cases[] = {
      {"picture.png", "text/html", QString("Unsupported import type: text/html")},
      {std::nullopt, "application/zip", AssetFileType::note},
      {"notes.zip", "application/zip", AssetFileType::archive},
      {"blob.bin", "application/octet-stream", QString("Unsupported import type: application/octet-stream")},
      {std::nullopt, "application/octet-stream", AssetFileType::note},
      {"Scan.PDF", "application/octet-stream", AssetFileType::pdf},
      {std::nullopt, "image/svg+xml", AssetFileType::svg},
      {std::nullopt, "text/plain", AssetFileType::rawText},
      {"backup.tar", "application/x-tar", AssetFileType::archive},
      {"notes.tar.gz", "application/octet-stream", AssetFileType::archive},
      {std::nullopt, "application/x-7z-compressed", AssetFileType::archive},
      {"Open Notebook.onetoc2", "application/octet-stream", AssetFileType::oneNotePackage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.value_or("(no name)").toStdString() + " " + c.mime.toStdString());
    EXPECT_EQ(contentTypeOf(c.name, c.mime), c.expected);
  }
}

TEST(ImportTypes, NamesBecomeSafeFileAndEntryNames) {
  // Bundled packs never overwrite each other and never leave their folder.
  EXPECT_EQ(bundledPackName("Shapes", {}), "Shapes");
  // Taken names are compared without regard to case, so "shapes" blocks "Shapes"; the new name
  // keeps its own spelling.
  EXPECT_EQ(bundledPackName("Shapes", {"shapes"}), "Shapes (1)");
  // The counter goes up until a free name is found: (1) is taken, so (2).
  EXPECT_EQ(bundledPackName("Shapes", {"Shapes", "Shapes (1)"}), "Shapes (2)");
  EXPECT_EQ(bundledPackName("", {}), "pack");
  EXPECT_EQ(bundledPackName("..", {}), "pack");
  // The slashes become underscores. The dots may stay, since without a separator they no longer
  // name a parent folder.
  EXPECT_EQ(bundledPackName("a/../b", {}), "a_.._b");
}

TEST(ImportTypes, PdfPreviewsAreAtMost512AndNeverEmpty) {
  // The longer side sets the factor: 792 shrinks to 512, and 612 * 512 / 792 = 395.6 rounds to
  // 396.
  EXPECT_EQ(pdf_import::previewSize({612, 792}), QSize(396, 512));
  // 0.4 would round to 0, so each side is kept at 1 or more.
  EXPECT_EQ(pdf_import::previewSize({0.4, 0.4}), QSize(1, 1));
  EXPECT_EQ(pdf_import::previewSize({200, 100}), QSize(200, 100)) << "small pages are not enlarged";
  // The index counts from zero and the name from one.
  EXPECT_EQ(pdf_import::pageName(QString("Report"), 1), "Report 2");
  EXPECT_EQ(pdf_import::pageName(QString(), 0), QString());
}

TEST(ImportTypes, ArchivePathsOfTheAssetFolders) {
  EXPECT_TRUE(isArchiveAssetPath("QLET/images/a.png"));
  EXPECT_TRUE(isArchiveAssetPath("QLET/pdf/x.pdf"));
  // The folder name must match as a whole, up to its slash; a plain prefix test on "QLET/images"
  // would accept this path.
  EXPECT_FALSE(isArchiveAssetPath("QLET/imagesX/a.png"));
  EXPECT_FALSE(isArchiveAssetPath("images/a.png"));
  EXPECT_FALSE(isArchiveAssetPath("asset://1234"));
}

}  // namespace
}  // namespace quillet
