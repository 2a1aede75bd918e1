#include <application/services/import/tests/import_test_support.h>
#include <application/services/import/tests/pdf_fixture.h>

#include <application/models/document_defaults.h>

#include <gtest/gtest.h>

namespace quillet::test_support {
namespace {

class PdfImportTest : public ImportServiceTest {
 protected:
  PdfImportTest() { pdf = pdfOf({{612, 792}, {300, 150}, {200, 400}}); }
  // Pages 1 and 3 under a name, with the other choices given.
  void choosePagesOneAndThree(bool spread, bool areas) {
    dialogs->pdfChoice = [spread, areas](PdfPreviews&, bool) {
      return PageDialogCallback{.pages = {0, 2}, .spreadToPages = spread, .createAreas = areas, .name = "Scan"};
    };
  }
  QByteArray pdf;
};

TEST_F(PdfImportTest, ChosenPagesStackOnThePageWithAreasAndOnePreset) {
  choosePagesOneAndThree(false, false);
  const auto result = run(service()->importPdf(pdf, DocumentDefaults::createDocument("Target"), true, "file",
                                               std::nullopt));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->elements.size(), 2u);
  const PdfElement& first = *result->elements[0].as<PdfElement>();
  const PdfElement& second = *result->elements[1].as<PdfElement>();
  EXPECT_EQ(first.page(), 0);
  EXPECT_EQ(second.page(), 2);
  EXPECT_DOUBLE_EQ(first.width(), 816);
  EXPECT_DOUBLE_EQ(first.height(), 1056);
  EXPECT_EQ(first.position(), QPointF(0, 0));
  EXPECT_EQ(second.position(), QPointF(0, 1056)) << "directly below, no gap";
  EXPECT_EQ(first.source(), second.source());
  EXPECT_TRUE(first.source().startsWith("asset://"));
  ASSERT_EQ(result->assets.size(), 1u);
  EXPECT_EQ(*result->assets.find(first.source()), pdf);
  ASSERT_EQ(result->areas.size(), 2u) << "areas are made on the page whatever the switch says";
  EXPECT_EQ(result->areas[0].name(), "Scan 1");
  EXPECT_EQ(result->areas[1].name(), "Scan 2");
  ASSERT_EQ(result->exportPresets.size(), 1u);
  EXPECT_EQ(result->exportPresets[0].name(), "Scan");
  ASSERT_EQ(result->exportPresets[0].areas().size(), 2u);
  EXPECT_EQ(result->exportPresets[0].areas()[1].name(), "Scan 2");
  EXPECT_TRUE(result->choosePosition);
}

TEST_F(PdfImportTest, SpreadPagesEachBecomeADocumentPage) {
  choosePagesOneAndThree(true, false);
  const auto result = run(service()->importPdf(pdf, DocumentDefaults::createDocument("Target"), true, std::nullopt,
                                               QPointF(100, 50)));
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->elements.empty());
  EXPECT_TRUE(result->areas.empty());
  ASSERT_EQ(result->pages.size(), 2u);
  EXPECT_EQ(result->pages[0].name, "Scan 1");
  EXPECT_EQ(result->pages[1].name, "Scan 2");
  const DocumentPage& page = result->pages[1].page;
  ASSERT_EQ(page.layers().size(), 1u);
  ASSERT_EQ(page.content().size(), 1u);
  EXPECT_EQ(page.content()[0].as<PdfElement>()->position(), QPointF(100, 50)) << "every page at the import point";
  EXPECT_TRUE(page.areas().empty()) << "no areas when the switch is off";
  const QString source = page.content()[0].as<PdfElement>()->source();
  EXPECT_TRUE(source.startsWith("QLET/pdf/"));
  EXPECT_EQ(result->archiveAssets().size(), 1u);
  EXPECT_EQ(result->exportPresets[0].areas()[0].page(), "Scan 1");
  EXPECT_EQ(result->exportPresets[0].areas()[0].name(), QString());
  EXPECT_FALSE(result->choosePosition);
}

TEST_F(PdfImportTest, WithoutTheChooserEveryPageComesUnderTheDefaultNames) {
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
    const QImage shown = previews.preview(0);
    EXPECT_EQ(shown.size(), QSize(396, 512));
    return std::optional<PageDialogCallback>();
  };
  EXPECT_FALSE(run(service()->importPdf(pdf, std::nullopt, true, std::nullopt, std::nullopt)));
  EXPECT_TRUE(dialogs->errors.isEmpty()) << "a cancelled chooser is no error";
}

TEST_F(PdfImportTest, ADamagedPdfIsReportedOnce) {
  for (const QByteArray& bytes : {QByteArray("not a pdf"), QByteArray("%PDF-1.4\n garbage")}) {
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
