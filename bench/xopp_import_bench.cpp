// Imports Xournal++ files of 5, 50 and 200 pages of 400 pressure strokes each,
// and one page of 100,000 strokes, and saves the document to a file, each as
// one whole process (this program run again), start-up included. The same
// work as Xournal++'s --create-pdf, which reads the file and writes every
// page to a PDF, is one whole process too: the import saved into a data
// folder, opened there in the real editor and exported to a PDF through the
// export dialog's pipeline (the save and the opening are work Xournal++ does
// not do). Xournal++ runs on the same file in the same run, on a virtual
// display started once for the run and with a fresh home directory. Peak
// memory is printed for both sides. The ratio, Xournal++'s PDF over ours, is
// the worst of the 200-page and the one-page cases. The one large page is
// also imported with its XML read in one piece, to show what parsing its
// layer in runs on every core gains.

#include "bench_support.h"
#include "pdf_export_run.h"
#include "xopp_document.h"

#include <quillet_api/converter/xopp_gzip.h>
#include <quillet_api/converter/xopp_import.h>
#include <quillet_api/converter/xopp_xml_split.h>
#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/models/page/document_page.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <string>

using namespace quillet;

namespace {

using bench::kPointsPerStroke;
using bench::kStrokesPerPage;
using bench::makeXoppXml;
// The one large page: strokes of handwriting length.
constexpr int kLargePageStrokes = 100000;
constexpr int kLargePagePoints = 40;

std::string quoted(const QString& text) { return "'" + text.toStdString() + "'"; }

// Our side: read the file, import it, save the document; checks what it got.
bool importAndSave(const QString& path, const QString& savedPath, int pages, bool xmlInOnePiece) {
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) return false;
  if (xmlInOnePiece) xopp_import::setXmlRunLimits({.runBytes = 0});
  const NoteData note = xoppMigrator(in.readAll());
  QSaveFile out(savedPath);
  if (!out.open(QIODevice::WriteOnly)) return false;
  note.archive()->write(note.state(), out);
  return out.commit() && note.getPages().size() == pages;
}

}  // namespace

int main(int argc, char** argv) {
  // The measured process of our side: import <xopp> <qlet> <pages> [one-piece].
  if ((argc == 5 || argc == 6) && std::string(argv[1]) == "import") {
    return importAndSave(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]),
                         argc == 6 && std::string(argv[5]) == "one-piece")
               ? 0
               : 3;
  }
  // Xournal++'s work of our side: pdf <xopp> <data folder> <pdf> <pages>.
  if (argc == 6 && std::string(argv[1]) == "pdf") {
    const QString data = QString::fromLocal8Bit(argv[3]);
    const int pages = std::atoi(argv[5]);
    return bench::exportToPdf(argc, argv, data, QString::fromLocal8Bit(argv[4]), pages, [&] {
      return QDir().mkpath(data + QStringLiteral("/Documents")) &&
             importAndSave(QString::fromLocal8Bit(argv[2]), data + QStringLiteral("/Documents/bench.qlet"), pages,
                           false);
    });
  }
  QTemporaryDir dir;
  const std::optional<bench::VirtualDisplay> display =
      bench::haveXournalppBaseline() ? std::make_optional<bench::VirtualDisplay>() : std::nullopt;
  const bool baseline = display && !display->name().empty();
  const QString home = dir.filePath("home");
  const std::string env = baseline ? "DISPLAY=" + display->name() + " HOME=" + quoted(home) + " " : std::string();
  const std::string self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath().toStdString();
  struct Case {
    int pages, strokesPerPage, pointsPerStroke;
    const char* label;
    // The ratio printed is the worst of these.
    bool counted;
  };
  const Case cases[] = {{5, kStrokesPerPage, kPointsPerStroke, "5 pages", false},
                        {50, kStrokesPerPage, kPointsPerStroke, "50 pages", false},
                        {200, kStrokesPerPage, kPointsPerStroke, "200 pages", true},
                        {1, kLargePageStrokes, kLargePagePoints, "1 page of 100,000 strokes", true}};
  double worstRatio = 0;
  for (const Case& c : cases) {
    const int pages = c.pages;
    const QString path = dir.filePath(QStringLiteral("bench%1-%2.xopp").arg(pages).arg(c.strokesPerPage));
    qsizetype xmlSize = 0, fileSize = 0;
    {
      QRandomGenerator random(11);
      const QByteArray xml = makeXoppXml(random, pages, c.strokesPerPage, c.pointsPerStroke);
      const QByteArray file = xopp_export::gzipCompress(xml);
      xmlSize = xml.size();
      fileSize = file.size();
      QFile out(path);
      if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size()) return 1;
    }
    const QString saved = dir.filePath(QStringLiteral("bench%1-%2.qlet").arg(pages).arg(c.strokesPerPage));
    // The median of three whole processes.
    const auto ourMedian = [&](const char* mode) {
      std::vector<bench::ProcessRun> runs;
      for (int run = 0; run < 3; ++run)
        runs.push_back(bench::commandRun("'" + self + "' import " + quoted(path) + " " + quoted(saved) + " " +
                                         std::to_string(pages) + mode));
      std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
      return runs;
    };
    const std::vector<bench::ProcessRun> ours = ourMedian("");
    std::printf("%s: .xopp %.2f MB (XML %.2f MB), .qlet %.2f MB\n", c.label, double(fileSize) / 1e6,
                double(xmlSize) / 1e6, double(QFileInfo(saved).size()) / 1e6);
    std::printf("%s: our import and save %.1f ms, peak %.1f MiB\n", c.label, ours[1].seconds * 1e3,
                ours[1].peakMiB);
    if (pages == 1) {
      const std::vector<bench::ProcessRun> onePiece = ourMedian(" one-piece");
      std::printf("%s: our import and save, XML read in one piece, %.1f ms, peak %.1f MiB\n", c.label,
                  onePiece[1].seconds * 1e3, onePiece[1].peakMiB);
    }
    if (!baseline) continue;
    // The data folder is made anew by each run: a fresh import each time.
    const QString data = dir.filePath(QStringLiteral("data%1-%2").arg(pages).arg(c.strokesPerPage));
    const QString ourPdf = dir.filePath(QStringLiteral("ours.pdf"));
    std::vector<bench::ProcessRun> ourPdfRuns;
    for (int run = 0; run < 3; ++run) {
      QDir(data).removeRecursively();
      ourPdfRuns.push_back(bench::commandRun("'" + self + "' pdf " + quoted(path) + " " + quoted(data) + " " +
                                             quoted(ourPdf) + " " + std::to_string(pages)));
    }
    std::sort(ourPdfRuns.begin(), ourPdfRuns.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    const bench::ProcessRun& ourPdfRun = ourPdfRuns[1];
    std::printf("%s: our import and PDF export %.1f ms, peak %.1f MiB\n", c.label, ourPdfRun.seconds * 1e3,
                ourPdfRun.peakMiB);
    std::vector<bench::ProcessRun> theirs;
    for (int run = 0; run < 3; ++run)
      theirs.push_back(bench::commandRun("mkdir -p " + quoted(home) + " && " + env + "xournalpp" +
                                         " --create-pdf=" + quoted(dir.filePath("bench.pdf")) + " " + quoted(path) +
                                         " > /dev/null 2>&1"));
    std::sort(theirs.begin(), theirs.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    const double their = theirs[1].seconds;
    std::printf("%s: xournalpp --create-pdf %.1f ms, peak %.1f MiB\n", c.label, their * 1e3, theirs[1].peakMiB);
    const double ratio = their / ourPdfRun.seconds;
    std::printf("%s: ratio %.2f (Xournal++'s PDF over ours), peak memory ours over theirs %.2f\n", c.label, ratio,
                ourPdfRun.peakMiB / theirs[1].peakMiB);
    if (c.counted) worstRatio = worstRatio == 0 ? ratio : std::min(worstRatio, ratio);
  }
  if (baseline) std::printf("ratio: %.2f\n", worstRatio);
  return 0;
}
