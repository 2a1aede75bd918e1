/*
 * Drives AssetService with documents built in memory and checks what its image and PDF requests
 * give back, using loadsStarted() to tell a cached answer from a fresh load. A request gives a
 * coroutine task: tests that need overlapping requests take the tasks first and then run them to
 * their end with QCoro::waitFor. Where an invalidation or a close has to fall in the middle of a
 * load, the service gets workers that stand still until the test opens them. Failures show as an
 * empty result, an exception or a logged problem, depending on the asset and on what is wrong with
 * it.
 */
#include <application/renderers/asset_service.h>
#include <application/renderers/pdf/checked_pdf.h>
#include <application/renderers/tests/media_test_support.h>
#include <application/renderers/tests/render_test_support.h>
#include <async_state/async/completer.h>
#include <async_state/core/cancel_token.h>
#include <async_state/workers/workers.h>
#include <async_state/tests/log_capture.h>
#include <quillet_api/helpers/data_uri.h>
#include <quillet_api/models/element/image_element.h>
#include <quillet_api/models/page/document_page.h>

#include <QTemporaryDir>

#include <pdf_inspector/tests/hostile_pdf.h>
#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::ensureGuiApplication;

// Three wide and two high, so that a size with its sides swapped would fail the check against
// QSize(3, 2).
const QByteArray kGreen = test_support::filledImage(Qt::green, 3, 2);

// Workers that hold every job until the test lets them go, so that "while it
// loads" is a state the test is in, not a race it may lose.
class GatedWorkers : public Workers {
 public:
  // Lets go every job that waits, and later ones too: the invalidation test asks again after
  // open() and still gets its image.
  void open() { gate_.complete(); }

 protected:
  // The job is taken by value, so the coroutine's frame owns it while it waits at the gate,
  // however long the caller's own copy lives.
  QCoro::Task<> runJob(std::function<void()> job) override {
    auto waiting = gate_.wait();
    co_await waiting;
    job();
  }

 private:
  Completer<> gate_;
};

TEST(AssetService, SharesOneLoadAndForgetsWhatFailed) {
  ensureGuiApplication();
  AssetService assets;
  const NoteData document = NoteData().setAsset("QLET/images/a.png", kGreen).setAsset("QLET/images/bad.png", "\x89PNG broken");
  // Both tasks exist before either is waited for. Whether or not the first load has ended by the
  // second request, one load must serve both.
  auto first = assets.getImage("QLET/images/a.png", document);
  auto second = assets.getImage("QLET/images/a.png", document);
  const auto a = QCoro::waitFor(std::move(first)), b = QCoro::waitFor(std::move(second));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), QSize(3, 2));
  // Images compare by content, so two separate decodes would pass here as well; the count of 1
  // below is what shows the sharing.
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(assets.loadsStarted(), 1);
  // Cached: no second decode.
  EXPECT_TRUE(QCoro::waitFor(assets.getImage("QLET/images/a.png", document)));
  EXPECT_EQ(assets.loadsStarted(), 1);

  // Nothing there, or undecodable: reported, and asked again next time.
  EXPECT_FALSE(QCoro::waitFor(assets.getImage("QLET/images/none.png", document)));
  EXPECT_FALSE(QCoro::waitFor(assets.getImage("QLET/images/none.png", document)));
  // One load for a.png and one for each request of none.png: 1 + 2 = 3.
  EXPECT_EQ(assets.loadsStarted(), 3);
  std::exception_ptr error;
  // Bytes that cannot be decoded make getImage throw, where a missing asset gives an empty result.
  // The lambda takes the service and the document as parameters, which are kept in the coroutine's
  // frame, while captures would stay in the lambda object.
  QCoro::waitFor(test_support::catching(
      [](AssetService* s, NoteData d) -> QCoro::Task<> { co_await s->getImage("QLET/images/bad.png", d); }(&assets,
                                                                                                              document),
      &error));
  EXPECT_TRUE(error);
  EXPECT_FALSE(QCoro::waitFor(assets.getImage("QLET/images/none.png", document)));
  // Three so far, one for bad.png and one more for none.png: neither kind of failure is kept for
  // images.
  EXPECT_EQ(assets.loadsStarted(), 5);
}

TEST(AssetService, InvalidatedOrClosedWhileLoadingHandsOutNothing) {
  ensureGuiApplication();
  const NoteData document = NoteData().setAsset("QLET/images/a.png", kGreen);
  const auto workers = std::make_shared<GatedWorkers>();
  AssetService assets(workers);
  auto loading = assets.getImage("QLET/images/a.png", document);
  auto pdf = assets.getPdfDocument("QLET/pdf/a.pdf", NoteData().setAsset("QLET/pdf/a.pdf", test_support::makePdf(1)));
  // Both jobs still stand at the gate, so their results will belong to an invalidated request.
  assets.invalidate("QLET/images/a.png");
  assets.invalidate("QLET/pdf/a.pdf");
  // Has to come before the waits below: with the jobs still held, waitFor would not return.
  workers->open();
  EXPECT_FALSE(QCoro::waitFor(std::move(loading)));
  EXPECT_FALSE(QCoro::waitFor(std::move(pdf)));
  // The next request loads again and keeps it.
  EXPECT_TRUE(QCoro::waitFor(assets.getImage("QLET/images/a.png", document)));

  // Needs a gate of its own, since the first is open by now and would hold nothing back.
  const auto held = std::make_shared<GatedWorkers>();
  AssetService closing(held);
  auto pending = closing.getImage("QLET/images/b.png", NoteData().setAsset("QLET/images/b.png", kGreen));
  closing.close();
  held->open();
  EXPECT_FALSE(QCoro::waitFor(std::move(pending)));
  // Taken after the pending request has ended, so the comparison below covers just the requests
  // made once the service was closed.
  const int loads = closing.loadsStarted();
  EXPECT_FALSE(QCoro::waitFor(closing.getImage("QLET/images/a.png", document)));
  EXPECT_FALSE(QCoro::waitFor(closing.getPdfDocument("QLET/pdf/a.pdf", document)));
  EXPECT_FALSE(QCoro::waitFor(closing.computeDataFromSource("QLET/images/a.png", document)));
  // An empty result could also mean an asset that is not there, as a.pdf is not in this document.
  // The unchanged count shows that a closed service starts no load at all.
  EXPECT_EQ(closing.loadsStarted(), loads);
}

TEST(AssetService, RemovesWhatThePageNoLongerShows) {
  ensureGuiApplication();
  const NoteData document =
      NoteData().setAsset("QLET/images/a.png", kGreen).setAsset("QLET/images/b.png", kGreen);
  AssetService assets;
  EXPECT_TRUE(QCoro::waitFor(assets.getImage("QLET/images/a.png", document)));
  EXPECT_TRUE(QCoro::waitFor(assets.getImage("QLET/images/b.png", document)));
  assets.removeUnusedSources(DocumentPage(
      {.layers = {DocumentLayer({.content = List<PadElement>({ImageElement(
                                     {.source = "QLET/images/a.png", .width = 1, .height = 1})})})}}));
  EXPECT_TRUE(QCoro::waitFor(assets.getImage("QLET/images/a.png", document)));
  // Still the two loads that filled the cache: the page shows a.png, so it was kept.
  EXPECT_EQ(assets.loadsStarted(), 2);
  EXPECT_TRUE(QCoro::waitFor(assets.getImage("QLET/images/b.png", document)));
  // No element names b.png, so it was dropped and takes a third load.
  EXPECT_EQ(assets.loadsStarted(), 3);
}

// The raster decoder is never asked to guess: SVG goes through the
// reference pre-pass whatever its name or first bytes, so a file on the disk
// never shows.
TEST(AssetService, SvgAlwaysTakesTheSvgPath) {
  ensureGuiApplication();
  QTemporaryDir dir;
  const QString secret = dir.filePath("secret.png");
  // The file must exist and be readable, or the left half would stay clear for want of a picture
  // and the test would prove nothing.
  ASSERT_TRUE(QImage::fromData(test_support::filledImage(Qt::red, 10, 10)).save(secret));
  // The green rectangle fills columns 10 to 19 and the file's image would fill columns 0 to 9, so
  // the two halves answer separate questions.
  const QByteArray svg = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">)"
                                        R"(<rect x="10" width="10" height="10" fill="#00ff00"/>)"
                                        R"(<image width="10" height="10" href="%1"/></svg>)")
                             .arg(secret)
                             .toUtf8();
  // The same file named by an SVG inside the SVG.
  const QByteArray nested = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">)"
                                           R"(<rect x="10" width="10" height="10" fill="#00ff00"/>)"
                                           R"(<image width="10" height="10" href="%1"/></svg>)")
                                .arg(makeBase64DataUri(
                                    QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                                                   R"(<image width="10" height="10" href="%1"/></svg>)")
                                        .arg(secret)
                                        .toUtf8(),
                                    "image/svg+xml"))
                                .toUtf8();
  struct Case {
    const char* what;
    QString source;
    QByteArray stored;
  };
  // The data URIs carry their own bytes, while the two QLET names are looked up in the document,
  // which holds the same SVG under both.
  const Case cases[] = {
      {"an SVG data URI", makeBase64DataUri(svg, "image/svg+xml"), {}},
      {"a byte order mark first", makeBase64DataUri("\xEF\xBB\xBF" + svg, "image/svg+xml"), {}},
      {"after a comment", makePercentDataUri("<!-- drawn -->\n" + svg, "image/svg+xml"), {}},
      {"named in capitals", "QLET/images/A.SVG", svg},
      {"named like a PNG", "QLET/images/a.png", svg},
      {"SVG inside the SVG", makeBase64DataUri(nested, "image/svg+xml"), {}},
  };
  for (const Case& c : cases) {
    AssetService assets;
    const NoteData document = NoteData().setAsset("QLET/images/A.SVG", svg).setAsset("QLET/images/a.png", svg);
    const auto image = QCoro::waitFor(assets.getImage(c.source, document));
    ASSERT_TRUE(image) << c.what;
    const QImage straight = image->convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(straight.size(), QSize(20, 10)) << c.what;
    // Column 5 could show only the file's opaque red, so alpha 0 means it was not drawn; green in
    // column 15 shows that the SVG itself was.
    EXPECT_EQ(qAlpha(straight.pixel(5, 5)), 0) << c.what;
    EXPECT_EQ(straight.pixel(15, 5), 0xFF00FF00u) << c.what;
  }
}

TEST(AssetService, PdfDocumentsAreSharedAndOutliveTheirInvalidation) {
  ensureGuiApplication();
  const NoteData document = NoteData()
                                .setAsset("QLET/pdf/a.pdf", test_support::makePdf(3))
                                .setAsset("QLET/pdf/bad.pdf", "%PDF-1.4 nothing more");
  AssetService assets;
  auto first = assets.getPdfDocument("QLET/pdf/a.pdf", document);
  auto second = assets.getPdfDocument("QLET/pdf/a.pdf", document);
  const PdfDocumentHandle a = QCoro::waitFor(std::move(first)), b = QCoro::waitFor(std::move(second));
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->pageCount(), 3);

  // A renderer still holding the document draws from it after the service let go.
  assets.invalidate("QLET/pdf/a.pdf");
  // Pages count from 0, so 2 is the last of the three and 3, asked for below, gives a null image.
  const QImage page = QCoro::waitFor(assets.renderPdfPage(a, 2, QSize(300, 200), CancelToken()));
  ASSERT_EQ(page.size(), QSize(300, 200));
  // qRgb has alpha 255: near its top edge the page must be opaque white, not clear.
  EXPECT_EQ(page.pixel(150, 5), qRgb(255, 255, 255));
  EXPECT_TRUE(QCoro::waitFor(assets.renderPdfPage(a, 3, QSize(300, 200), CancelToken())).isNull());
  CancelToken cancelled;
  // Cancelled before the request, so page 0 comes back null although it exists.
  cancelled.cancel();
  EXPECT_TRUE(QCoro::waitFor(assets.renderPdfPage(a, 0, QSize(300, 200), cancelled)).isNull());

  // A damaged file: nothing and one logged error, then nothing at once
  // (neither read nor logged again) until its bytes change.
  test_support::LogCapture log;
  EXPECT_FALSE(QCoro::waitFor(assets.getPdfDocument("QLET/pdf/bad.pdf", document)));
  ASSERT_EQ(log.problems().size(), 1u);
  EXPECT_EQ(log.problems()[0].message, "Failed to load PDF document QLET/pdf/bad.pdf");
  const int loads = assets.loadsStarted();
  for (int again = 0; again < 3; ++again)
    EXPECT_FALSE(QCoro::waitFor(assets.getPdfDocument("QLET/pdf/bad.pdf", document)));
  // Unlike a failed image, a failed PDF is remembered, so three more requests add no load.
  EXPECT_EQ(assets.loadsStarted(), loads);
  EXPECT_EQ(log.problems().size(), 1u);
  // setAsset leaves document as it was and returns a changed one, so the new bytes reach the
  // service through the request that passes mended. The invalidation before it drops the
  // remembered failure.
  const NoteData mended = document.setAsset("QLET/pdf/bad.pdf", test_support::makePdf(1));
  assets.invalidate("QLET/pdf/bad.pdf");
  const PdfDocumentHandle opened = QCoro::waitFor(assets.getPdfDocument("QLET/pdf/bad.pdf", mended));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->pageCount(), 1);
}

TEST(AssetService, APdfItsCheckRefusesGivesNoneAndSaysWhyUntilInvalidated) {
  ensureGuiApplication();
  const NoteData document =
      NoteData().setAsset("QLET/pdf/deep.pdf", QByteArray::fromStdString(test_support::deepPagesPdf()));
  AssetService assets;
  test_support::LogCapture log;
  EXPECT_FALSE(QCoro::waitFor(assets.getPdfDocument("QLET/pdf/deep.pdf", document)));
  ASSERT_EQ(log.problems().size(), 1u);
  EXPECT_TRUE(log.problems()[0].detail.contains("the page tree is deeper than 64 levels"))
      << log.problems()[0].detail.toStdString();
  // The log holds the exact reason, while pdfFailure() gives the general text for a damaged file.
  EXPECT_EQ(assets.pdfFailure("QLET/pdf/deep.pdf"), QString::fromLatin1(CheckedPdf::kDamaged));
  assets.invalidate("QLET/pdf/deep.pdf");
  EXPECT_FALSE(assets.pdfFailure("QLET/pdf/deep.pdf"));
}

TEST(AssetService, RendersABoundedNumberOfPagesAtOnce) {
  ensureGuiApplication();
  const NoteData document = NoteData().setAsset("QLET/pdf/a.pdf", test_support::makePdf(8));
  AssetService assets;
  const PdfDocumentHandle pdf = QCoro::waitFor(assets.getPdfDocument("QLET/pdf/a.pdf", document));
  ASSERT_TRUE(pdf);
  std::vector<QCoro::Task<QImage>> renders;
  // All eight tasks are made before any is waited for; waiting inside this loop would never let
  // two renders overlap.
  for (int page = 0; page < 8; ++page) renders.push_back(assets.renderPdfPage(pdf, page, QSize(600, 400), CancelToken()));
  // Renders beyond the limit must wait their turn and not be dropped, so each one still gives an
  // image.
  for (auto& render : renders) EXPECT_FALSE(QCoro::waitFor(std::move(render)).isNull());
  // Without this lower bound, a peak that was never counted would pass the limit below at 0.
  EXPECT_GE(assets.peakConcurrentPdfRenders(), 1);
  EXPECT_LE(assets.peakConcurrentPdfRenders(), AssetService::kMaxConcurrentPdfRenders);
}

}  // namespace
}  // namespace quillet
