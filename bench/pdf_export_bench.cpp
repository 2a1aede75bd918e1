// PDF export of a document of 50 pages with 400 pressure strokes of 80
// points each (20,000 strokes), as one whole process: this program run
// again opens the stored document in the real editor (bloc, controller,
// renderer runtime), exports every page through the export pipeline of the
// export dialog (the document's pages as items, one PDF page each, painted
// as vectors) and writes the file. The baseline is Xournal++ writing a PDF
// of the same content, from the same document as an .xopp (our .qlet is
// imported from it by our Xournal++ import), also as one whole process, on
// a virtual display started once for the run and with a fresh home
// directory. Xournal++ also paints each page's lined paper, which we paint
// too (the imported background, whose lines our import gives the paper's
// colour); its pages are the whole sheet, ours the content's bounds.
// Medians of 3; peak memory for both; ratio: theirs over ours.

#include "bench_support.h"
#include "pdf_export_run.h"
#include "xopp_document.h"

#include <quillet_api/converter/xopp_gzip.h>
#include <quillet_api/converter/xopp_import.h>
#include <quillet_api/helpers/note_transfer.h>
#include <quillet_api/models/document/note_file.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace quillet;

namespace {

constexpr int kPages = 50;

std::string quoted(const QString& text) { return "'" + text.toStdString() + "'"; }

bench::ProcessRun median(std::vector<bench::ProcessRun> runs) {
  std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
  return runs[runs.size() / 2];
}

int pdfPages(const QString& pdf) {
  const std::string info = bench::commandOutput("pdfinfo " + quoted(pdf) + " 2>/dev/null");
  const auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "export")
    return bench::exportToPdf(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), kPages);
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("data"));
  QDir().mkpath(data + QStringLiteral("/Documents"));
  const QString xopp = dir.filePath(QStringLiteral("bench.xopp"));
  // Made in a child: a measured process is forked from this one and its peak
  // counts this one's resident memory, which the documents would swell.
  bench::inChild([&] {
    QRandomGenerator random(11);
    const QByteArray file = xopp_export::gzipCompress(bench::makeXoppXml(random, kPages));
    QFile out(xopp);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size()) _exit(1);
    // The same content as our document, through our import.
    QFile qlet(data + QStringLiteral("/Documents/bench.qlet"));
    const QByteArray bytes = toFile(xoppMigrator(file)).data();
    if (!qlet.open(QIODevice::WriteOnly) || qlet.write(bytes) != bytes.size() || !qlet.flush()) _exit(1);
  });
  const std::string self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath().toStdString();
  const QString ourPdf = dir.filePath(QStringLiteral("ours.pdf"));
  std::vector<bench::ProcessRun> ours;
  for (int run = 0; run < 3; ++run)
    ours.push_back(bench::commandRun("'" + self + "' export " + quoted(data) + " " + quoted(ourPdf)));
  const bench::ProcessRun our = median(ours);
  std::printf("document: %d pages, %d strokes of %d points\n", kPages, kPages * bench::kStrokesPerPage,
              bench::kPointsPerStroke);
  std::printf("our PDF export: %.1f ms, peak %.1f MiB, %.2f MB, %d pages\n", our.seconds * 1e3, our.peakMiB,
              double(QFileInfo(ourPdf).size()) / 1e6, pdfPages(ourPdf));
  // With PDF_BENCH_KEEP=<path>, our PDF is kept there to be checked and looked at.
  if (const QString keep = qEnvironmentVariable("PDF_BENCH_KEEP"); !keep.isEmpty()) {
    QFile::remove(keep);
    QFile::copy(ourPdf, keep);
  }

  const std::optional<bench::VirtualDisplay> display =
      bench::haveXournalppBaseline() ? std::make_optional<bench::VirtualDisplay>() : std::nullopt;
  if (!display || display->name().empty()) return 0;
  const QString home = dir.filePath(QStringLiteral("home"));
  const QString theirPdf = dir.filePath(QStringLiteral("theirs.pdf"));
  std::vector<bench::ProcessRun> theirs;
  for (int run = 0; run < 3; ++run)
    theirs.push_back(bench::commandRun("mkdir -p " + quoted(home) + " && DISPLAY=" + display->name() +
                                       " HOME=" + quoted(home) + " xournalpp --create-pdf=" + quoted(theirPdf) + " " +
                                       quoted(xopp) + " > /dev/null 2>&1"));
  const bench::ProcessRun their = median(theirs);
  std::printf("xournalpp --create-pdf: %.1f ms, peak %.1f MiB, %.2f MB, %d pages\n", their.seconds * 1e3,
              their.peakMiB, double(QFileInfo(theirPdf).size()) / 1e6, pdfPages(theirPdf));
  std::printf("peak memory ours over theirs: %.2f\n", our.peakMiB / their.peakMiB);
  std::printf("ratio: %.2f\n", their.seconds / our.seconds);
  return 0;
}
