/*
 * Opens PDFs through CheckedPdf and asserts which become documents and which are refused with a
 * PdfUnreadableError. A small coroutine turns that exception into an optional, so that a test can
 * wait for the outcome synchronously and read the refusal's reason. The last test also counts how
 * often the check ran, so it needs bytes that no other test opens, and it sets an environment
 * variable for a single call.
 */
#include <application/renderers/pdf/checked_pdf.h>
#include <application/renderers/pdf/pdf_check.h>
#include <application/renderers/tests/media_test_support.h>
#include <application/renderers/tests/render_test_support.h>
#include <pdf_inspector/tests/hostile_pdf.h>

#include <gtest/gtest.h>

#include <exception>
#include <optional>

namespace quillet {
namespace {

using test_support::ensureGuiApplication;

// What open threw, or none when it opened the document (caught inside:
// QCoro's waitFor does not return from a task that throws).
QCoro::Task<std::optional<PdfUnreadableError>> opening(QByteArray bytes) {
  try {
    auto open = CheckedPdf::open(std::move(bytes));
    co_await open;
  } catch (const PdfUnreadableError& error) {
    co_return error;
  }
  // Reached only when open threw nothing, so an empty optional means the document opened.
  co_return std::nullopt;
}
std::optional<PdfUnreadableError> refusalOf(const QByteArray& bytes) { return QCoro::waitFor(opening(bytes)); }

TEST(CheckedPdf, OpensWhatItsCheckPassesAndDrawsItsPagesOnPaper) {
  ensureGuiApplication();
  const std::shared_ptr<const CheckedPdf> pdf = QCoro::waitFor(CheckedPdf::open(test_support::makePdf(3)));
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->pageCount(), 3);
  EXPECT_EQ(pdf->pagePointSize(2), QSizeF(300, 200));
  // Pages count from 0, so 3 is one past the last: its size is empty and rendering it gives a null
  // image, with no exception.
  EXPECT_TRUE(pdf->pagePointSize(3).isEmpty());
  const QImage page = QCoro::waitFor(pdf->render(1, QSize(150, 100)));
  ASSERT_EQ(page.size(), QSize(150, 100));
  EXPECT_EQ(page.pixel(75, 2), qRgb(255, 255, 255)) << "on white paper";
  EXPECT_TRUE(QCoro::waitFor(pdf->render(3, QSize(150, 100))).isNull());
}

TEST(CheckedPdf, RefusesWhatWouldRunQtPdfAwayBeforeQtPdfSeesIt) {
  ensureGuiApplication();
  using namespace test_support;
  const struct {
    const char* name;
    QByteArray bytes;
    const char* reason;
  } cases[] = {
      {"a flate bomb", QByteArray::fromStdString(flateBombPdf(std::uint64_t(256) << 20, 2)), "decodes to more than"},
      {"a looping page tree", QByteArray::fromStdString(loopingKidsPdf()), "the page tree loops"},
      {"a page tree 5,000 deep", QByteArray::fromStdString(deepPagesPdf()), "deeper than 64 levels"},
      {"no PDF", QByteArray("%PDF-1.4 nothing more"), "refused by its check"},
      {"not even its header", QByteArray("GIF89a"), "does not begin as a PDF file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto refusal = refusalOf(c.bytes);
    ASSERT_TRUE(refusal);
    // The message is the same for each refusal; the particular cause is only in reason(), matched
    // here by a fragment of its text.
    EXPECT_STREQ(refusal->what(), CheckedPdf::kDamaged);
    EXPECT_TRUE(refusal->reason().contains(QString::fromLatin1(c.reason))) << refusal->reason().toStdString();
  }
}

TEST(CheckedPdf, ChecksEachContentOnceAndRefusesWhenTheCheckCannotRun) {
  ensureGuiApplication();
  // Bytes of their own, so that no other case's verdict answers for them.
  const QByteArray pdf = QByteArray::fromStdString(test_support::pdfOfPages({"0 0 7 7 re f\n"}));
  const int before = PdfCheck::checksRun();
  EXPECT_FALSE(refusalOf(pdf));
  EXPECT_FALSE(refusalOf(pdf));
  // The difference is compared because the counter may already stand above zero from earlier
  // tests.
  EXPECT_EQ(PdfCheck::checksRun(), before + 1);

  // Without its checking program no PDF is opened, and that is not taken
  // for a verdict on the file.
  const QByteArray other = QByteArray::fromStdString(test_support::pdfOfPages({"0 0 8 8 re f\n"}));
  qputenv(PdfCheck::kProgramVariable, "/nonexistent/quillet_pdf_check");
  const auto refusal = refusalOf(other);
  // This comes before the assertion, since a failing ASSERT_TRUE leaves the test at once and the
  // variable would stay set for later tests.
  qunsetenv(PdfCheck::kProgramVariable);
  ASSERT_TRUE(refusal);
  EXPECT_TRUE(refusal->reason().contains("did not start")) << refusal->reason().toStdString();
  EXPECT_FALSE(refusalOf(other));
}

}  // namespace
}  // namespace quillet
