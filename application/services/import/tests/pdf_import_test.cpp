/*
 * Imports a small three-page PDF through the service and checks what comes back: elements, areas,
 * the stored file and the export preset. The fixture builds the PDF, and a test sets what the
 * stubbed chooser answers before it runs importPdf to its end. The expected sizes follow from the
 * page sizes in points divided by 0.75. The remaining tests cover an import without the chooser, a
 * cancelled chooser, damaged bytes and a closed screen.
 */
#include <application/services/import/tests/import_test_support.h>
#include <application/services/import/tests/pdf_fixture.h>

#include <application/models/document_defaults.h>

#include <gtest/gtest.h>

namespace quillet::test_support {
namespace {

class PdfImportTest : public ImportServiceTest {
 protected:
  // Each page has a size of its own, so a result taken from the wrong page shows in its width and
  // height.
  PdfImportTest() { pdf = pdfOf({{612, 792}, {300, 150}, {200, 400}}); }
  // Pages 1 and 3 under a name, with the other choices given.
  void choosePagesOneAndThree(bool spread, bool areas) {
    // The choice is captured by value because the chooser runs later, inside importPdf. Page
    // indices count from 0, so {0, 2} leaves out the 300 by 150 page.
    dialogs->pdfChoice = [spread, areas](PdfPreviews&, bool) {
      return PageDialogCallback{.pages = {0, 2}, .spreadToPages = spread, .createAreas = areas, .name = "Scan"};
    };
  }
  QByteArray pdf;
};

TEST_F(PdfImportTest, ChosenPagesStackOnThePageDirectlyBelowEachOther) {
  choosePagesOneAndThree(false, true);
  const auto result = run(service()->importPdf(pdf, DocumentDefaults::createDocument("Target"), true, "file",
                                               std::nullopt));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->elements.size(), 2u);
  const PdfElement& first = *result->elements[0].as<PdfElement>();
  const PdfElement& second = *result->elements[1].as<PdfElement>();
  EXPECT_EQ(first.page(), 0);
  EXPECT_EQ(second.page(), 2);
  // Points become pixels at 96 to the inch: 612 / 0.75 = 816 and 792 / 0.75 = 1056.
  EXPECT_DOUBLE_EQ(first.width(), 816);
  EXPECT_DOUBLE_EQ(first.height(), 1056);
  EXPECT_EQ(first.position(), QPointF(0, 0));
  EXPECT_EQ(second.position(), QPointF(0, 1056)) << "directly below, no gap";
  EXPECT_EQ(first.source(), second.source());
  EXPECT_TRUE(first.source().startsWith("asset://"));
  // Both elements refer to one stored copy of the whole file and differ only in their page number.
  ASSERT_EQ(result->assets.size(), 1u);
  EXPECT_EQ(*result->assets.find(first.source()), pdf);
  EXPECT_TRUE(result->choosePosition);
}

TEST_F(PdfImportTest, AreasFollowTheSwitchAndThePresetNamesThemOrKeepsThePageRectangle) {
  struct Case {
    bool spread;
    bool areas;
  };
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "spread " << c.spread << ", areas " << c.areas);
    choosePagesOneAndThree(c.spread, c.areas);
    const auto result = run(service()->importPdf(pdf, DocumentDefaults::createDocument("Target"), true, "file",
                                                 QPointF(10, 20)));
    ASSERT_TRUE(result);
    // Areas of spread pages lie in the imported pages, the others directly in the result; both
    // places are gathered so that one count serves all four cases.
    std::vector<Area> made = result->areas.toVector();
    for (const ImportedPage& page : result->pages)
      for (const Area& area : page.page.areas()) made.push_back(area);
    ASSERT_EQ(made.size(), c.areas ? 2u : 0u);
    if (c.areas) {
      // The number is the place among the chosen pages, not in the PDF: its third page becomes
      // "Scan 2".
      EXPECT_EQ(made[0].name(), "Scan 1");
      EXPECT_EQ(made[1].name(), "Scan 2");
    }
    ASSERT_EQ(result->exportPresets.size(), 1u);
    EXPECT_EQ(result->exportPresets[0].name(), "Scan");
    const List<AreaPreset>& items = result->exportPresets[0].areas();
    ASSERT_EQ(items.size(), 2u);
    if (c.spread) {
      EXPECT_EQ(items[0].page(), "Scan 1");
      EXPECT_EQ(items[1].page(), "Scan 2");
    } else {
      EXPECT_EQ(items[0].page(), items[1].page()) << "both on the page they are stacked on";
    }
    if (c.areas) {
      // With an area made, the preset finds it by name and holds no rectangle of its own.
      EXPECT_EQ(items[1].name(), "Scan 2");
      EXPECT_FALSE(items[1].area());
    } else {
      EXPECT_EQ(items[1].name(), QString()) << "no area to look up by name";
      ASSERT_TRUE(items[1].area());
      EXPECT_DOUBLE_EQ(items[1].area()->width(), 200 / 0.75);
      EXPECT_DOUBLE_EQ(items[1].area()->height(), 400 / 0.75);
      // A spread page starts at the given position itself. A stacked one lies below the first, at
      // 20 + 1056 = 1076.
      EXPECT_EQ(items[1].area()->position(), c.spread ? QPointF(10, 20) : QPointF(10, 20 + 1056))
          << "the rectangle of the page's element";
    }
  }
}

TEST_F(PdfImportTest, WithoutTheChooserEveryPageComesUnderTheDefaultNames) {
  // The false is what leaves the chooser out; with no name given either, the defaults apply.
  const auto result = run(service()->importPdf(pdf, std::nullopt, false, std::nullopt, QPointF(0, 0)));
  ASSERT_TRUE(result);
  EXPECT_EQ(dialogs->pdfChoosers, 0);
  ASSERT_EQ(result->areas.size(), 3u);
  EXPECT_EQ(result->areas[2].name(), "Page 3");
  EXPECT_EQ(result->exportPresets[0].name(), "PDF");
}

TEST_F(PdfImportTest, PreviewsAreDrawnWhenTheChooserAsksAtMost512PixelsASide) {
  dialogs->pdfChoice = [](PdfPreviews& previews, bool) {
    EXPECT_EQ(previews.pageCount(), 3);
    const QImage shown = QCoro::waitFor(previews.preview(0));
    // The longer side is brought to 512: 612 * 512 / 792 = 395.6, rounded to 396.
    EXPECT_EQ(shown.size(), QSize(396, 512));
    return std::optional<PageDialogCallback>();
  };
  EXPECT_FALSE(run(service()->importPdf(pdf, std::nullopt, true, std::nullopt, std::nullopt)));
  EXPECT_TRUE(dialogs->errors.isEmpty()) << "a cancelled chooser is no error";
}

TEST_F(PdfImportTest, ADamagedPdfIsReportedOnce) {
  for (const QByteArray& bytes : {QByteArray("not a pdf"), QByteArray("%PDF-1.4\n garbage")}) {
    // Cleared for each input, so the count below is that of one import.
    dialogs->errors.clear();
    EXPECT_FALSE(run(service()->importPdf(bytes, std::nullopt, true, std::nullopt, std::nullopt)));
    EXPECT_EQ(dialogs->errors.size(), 1);
    EXPECT_EQ(dialogs->pdfChoosers, 0);
  }
}

TEST_F(PdfImportTest, AScreenClosedBeforeTheImportYieldsNothingAndSaysNothing) {
  dialogs->mountedFlag = false;
  EXPECT_FALSE(run(service()->importPdf(pdf, std::nullopt, true, std::nullopt, std::nullopt)));
  EXPECT_TRUE(dialogs->errors.isEmpty());
}

}  // namespace
}  // namespace quillet::test_support
