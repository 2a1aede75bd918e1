/*
 * Builds PDFs, ordinary and hostile, and checks the verdict, page count and reason each one gets.
 * Most tests call inspectPdf in this process; others write an inspection as one line of text and
 * read it back, the form in which the checking program answers. The checker tests start that
 * program through runChecker, which feeds it a temporary file and measures its memory, so that a
 * limit on a whole process can be tested.
 */
#include <pdf_inspector/pdf_inspection.h>
#include <pdf_inspector/tests/hostile_pdf.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace quillet {
namespace {

using namespace test_support;

constexpr std::uint64_t MiB = std::uint64_t(1) << 20;

// One file and the inspection it must yield. An empty problem is found at position 0 of any
// reason, so it asks nothing of the text; pages stays 0 for refused files, which must report none.
struct Case {
  const char* name;
  std::string pdf;
  PdfVerdict verdict;
  // A piece of the logged reason, for the refused ones.
  const char* problem = "";
  int pages = 0;
};

TEST(PdfInspection, RefusesWhatWouldRunTheRendererAwayAndReadsTheRest) {
  const std::string small = "0 0 10 10 re f\n";
  // The two 1 GiB rows share one run of blanks: deflatedRun keeps its first result, so the second
  // row costs only one more deflate pass.
  const Case cases[] = {
      {"three pages", pdfOfPages({small, small, small}), PdfVerdict::readable, "", 3},
      {"three pages, packed in streams", pdfOfPages({small, small, small}, true), PdfVerdict::readable, "", 3},
      {"a page of 8 MiB of content", flateBombPdf(8 * MiB), PdfVerdict::readable, "", 1},
      {"a content stream inflating to 1 GiB", flateBombPdf(), PdfVerdict::tooLarge, "page 1 decodes to more than 32 MiB"},
      {"the same deflated twice", flateBombPdf(std::uint64_t(1) << 30, 2), PdfVerdict::tooLarge, "decodes to more"},
      {"a looping page tree", loopingKidsPdf(), PdfVerdict::damaged, "the page tree loops"},
      {"a page tree 5,000 deep", deepPagesPdf(), PdfVerdict::damaged, "deeper than 64 levels"},
      {"the same, packed in streams", deepPagesPdf(5000, true), PdfVerdict::damaged, "deeper than 64 levels"},
      {"a page tree 60 deep", deepPagesPdf(60), PdfVerdict::readable, "", 1},
      // 100 uses of 100 uses of 100 uses of a square: some 22 MB drawn.
      {"forms drawn a million times", formFanOutPdf(100, 3), PdfVerdict::readable, "", 1},
      {"forms drawn a hundred million times", formFanOutPdf(100, 4), PdfVerdict::tooLarge, "of forms"},
      {"no PDF at all", "%PDF-1.4 nothing more", PdfVerdict::damaged},
      // Some 380,000 reports, each kept by the parser: seconds and hundreds
      // of megabytes for a file of 60 KB.
      {"an object stream of dictionaries that never close", unclosedObjectsPdf(1000), PdfVerdict::damaged,
       "more than 50000 problems"},
      {"a few of them", unclosedObjectsPdf(20), PdfVerdict::readable, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PdfInspection inspection = inspectPdf(c.pdf);
    EXPECT_EQ(inspection.verdict, c.verdict) << inspection.problem;
    EXPECT_EQ(inspection.pages, c.pages);
    EXPECT_NE(inspection.problem.find(c.problem), std::string::npos) << inspection.problem;
  }
}

TEST(PdfInspection, RefusesAFormThatDrawsItselfAndAPageTreeThatClaimsTooManyPages) {
  // Bodies are numbered from 1, so the last is object 5, and its resources name 5 0 R, itself.
  // Following its draws without noting which forms are already open would never end.
  const std::string selfDrawing = pdfFile(
      {kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /XObject << /F 5 0 R >> >> /Contents 4 0 R >>",
       pdfStream("", "/F Do\n"),
       pdfStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /F 5 0 R >> >>",
                 "/F Do /F Do\n")});
  const PdfInspection drawn = inspectPdf(selfDrawing);
  EXPECT_EQ(drawn.verdict, PdfVerdict::damaged);
  EXPECT_NE(drawn.problem.find("a form draws itself"), std::string::npos) << drawn.problem;

  // The renderer takes the root's count on trust.
  const std::string claiming = pdfFile({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 900000 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"});
  EXPECT_EQ(inspectPdf(claiming).verdict, PdfVerdict::tooLarge);
  PdfInspectionLimits few;
  // Three pages against a limit of two; a three-page file is readable under the default limits
  // above.
  few.maxPages = 2;
  EXPECT_EQ(inspectPdf(pdfOfPages({"", "", ""}), few).verdict, PdfVerdict::tooLarge);
}

TEST(PdfInspection, TellsAPasswordFromDamage) {
  if (std::system("qpdf --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf missing";
  char plain[] = "/tmp/pdf_inspection_plain_XXXXXX";
  char locked[] = "/tmp/pdf_inspection_locked_XXXXXX";
  const int a = mkstemp(plain), b = mkstemp(locked);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  const std::string pdf = pdfOfPages({"0 0 10 10 re f\n"});
  ASSERT_EQ(write(a, pdf.data(), pdf.size()), ssize_t(pdf.size()));
  close(a);
  close(b);
  // The first password is the one needed to open the file. Were it empty, the file would open
  // without one and could not show the verdict tested here.
  const std::string command =
      std::string("qpdf --encrypt secret owner 256 -- ") + plain + " " + locked + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(locked, std::ios::binary);
  const std::string encrypted((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(plain);
  std::remove(locked);
  EXPECT_EQ(inspectPdf(encrypted).verdict, PdfVerdict::passwordProtected);
}

TEST(PdfInspection, ItsLineReadsBack) {
  // The line break in the reason must come back as a space, since the answer has to stay on one
  // line.
  const PdfInspection refused{PdfVerdict::tooLarge, 0, "page 2 has\nmore"};
  const auto read = readInspectionLine(inspectionLine(refused));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->verdict, PdfVerdict::tooLarge);
  EXPECT_EQ(read->problem, "page 2 has more");
  const auto readable = readInspectionLine(inspectionLine({PdfVerdict::readable, 12, ""}));
  ASSERT_TRUE(readable);
  EXPECT_EQ(readable->pages, 12);
  // In turn: nothing, a verdict without a count, a count that is no number, an unknown verdict,
  // and a count too large for an int.
  for (const char* line : {"", "readable", "readable x ", "fine 3 ", "readable 99999999999 "})
    EXPECT_FALSE(readInspectionLine(line)) << line;
}

// What the checking program answers for a file on its standard input, and
// the most memory it held.
struct CheckerRun {
  std::string output;
  // Set when pclose obtained a status, whatever it was: a checker that failed still counts as
  // having ended.
  bool exited = false;
  long peakKibibytes = 0;
};

// Redirects a temporary file into the checker through the shell. If that file cannot be written,
// the result is empty and not marked as exited, so the callers' assertions fail.
CheckerRun runChecker(const std::string& pdf, const std::string& arguments = "") {
  char path[] = "/tmp/pdf_check_input_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || write(fd, pdf.data(), pdf.size()) != ssize_t(pdf.size())) return {};
  close(fd);
  const std::string command = std::string(QUILLET_PDF_CHECK) + " " + arguments + " < " + path + " 2>/dev/null";
  CheckerRun run;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    run.exited = pclose(pipe) != -1;
  }
  // Must follow pclose, since RUSAGE_CHILDREN covers only children already waited for. ru_maxrss
  // is the largest of them so far, not a sum, so an earlier child can raise the figure but never
  // hide this one's peak.
  rusage usage{};
  if (getrusage(RUSAGE_CHILDREN, &usage) == 0) run.peakKibibytes = usage.ru_maxrss;
  std::remove(path);
  return run;
}

TEST(PdfChecker, AnswersForTheFileItIsGiven) {
  const CheckerRun readable = runChecker(pdfOfPages({"0 0 10 10 re f\n", ""}));
  const auto line = readInspectionLine(readable.output);
  ASSERT_TRUE(line) << readable.output;
  EXPECT_EQ(line->verdict, PdfVerdict::readable);
  EXPECT_EQ(line->pages, 2);
  const auto looping = readInspectionLine(runChecker(loopingKidsPdf()).output);
  ASSERT_TRUE(looping);
  EXPECT_EQ(looping->verdict, PdfVerdict::damaged);
}

TEST(PdfChecker, StopsAtItsMemoryLimitWhereTheParserItselfWouldInflate) {
  // A cross-reference stream is decoded whole while the file is opened,
  // before any check can look at it: 512 MiB of it, deflated twice, against
  // a limit of 64 MiB.
  const std::string bomb = deflated(deflatedRun(std::uint64_t(512) << 20, 0));
  std::string pdf = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  // Taken before object 2 is appended, so that startxref points at its first byte.
  const std::size_t xref = pdf.size();
  // Three rows of 1 + 4 + 2 bytes need only 21 bytes; the rest of the 512 MiB is surplus.
  pdf += "2 0 obj\n" + pdfStream("/Type /XRef /Size 3 /W [1 4 2] /Root 1 0 R /Filter [/FlateDecode /FlateDecode]", bomb) +
         "\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  const CheckerRun run = runChecker(pdf, "64");
  EXPECT_TRUE(run.exited);
  // 512 * 1024 KiB is the inflated size itself: far enough above the 64 MiB limit to allow for
  // overhead, yet exceeded if the whole stream were held.
  EXPECT_LT(run.peakKibibytes, 512 * 1024) << "the stream was inflated whole";
  const auto line = readInspectionLine(run.output);
  // Refused, or (under the sanitizers, whose allocator ends the process
  // instead of failing) no answer at all, which the application refuses.
  if (line) {
    EXPECT_NE(line->verdict, PdfVerdict::readable) << run.output;
  }
}

}  // namespace
}  // namespace quillet
