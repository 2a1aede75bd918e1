// PDF files as the check before the renderer sees them: any bytes give a
// verdict, never a crash, and a readable file's line reads back the same.
// Its seeds (corpus/pdf) are the hostile files of pdf_inspector's tests:
// flateBombPdf(1 GiB, 2 layers), loopingKidsPdf() and deepPagesPdf(5000,
// packed), written by pdf_inspector/tests/hostile_pdf.h, and one this target
// found in the last (damaged_object_stream.pdf: its object stream made the
// parser report 600,000 problems, for seconds and 360 MB).

#include <pdf_inspector/pdf_inspection.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  // Smaller than the program's, so that each input stays quick; the rules
  // are the same.
  PdfInspectionLimits limits;
  limits.maxPages = 1000;
  limits.maxStreamBytes = std::uint64_t(16) << 20;
  limits.maxObjectStreamBytes = std::uint64_t(4) << 20;
  limits.maxPageContentBytes = std::uint64_t(4) << 20;
  limits.maxPageImageBytes = std::uint64_t(64) << 20;
  limits.maxProblems = 5000;
  const PdfInspection inspection =
      inspectPdf(std::string_view(reinterpret_cast<const char*>(data), size), limits);
  if (inspection.verdict == PdfVerdict::readable && (inspection.pages < 0 || inspection.pages > limits.maxPages))
    std::abort();
  const auto line = readInspectionLine(inspectionLine(inspection));
  if (!line || line->verdict != inspection.verdict || line->pages != inspection.pages) std::abort();
  return 0;
}
