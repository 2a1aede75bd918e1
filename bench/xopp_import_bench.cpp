// Imports a 50-page Xournal++ file of 20,000 pressure strokes; compared, on
// the same file in the same run, with Xournal++ itself opening it and writing
// a PDF (under a virtual display, with a fresh home directory).

#include "bench_support.h"

#include <quillet_api/converter/xopp_gzip.h>
#include <quillet_api/converter/xopp_import.h>
#include <quillet_api/models/page/document_page.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace quillet;

namespace {

constexpr int kPages = 50;
constexpr int kStrokes = 20000;
constexpr int kPointsPerStroke = 80;

QByteArray makeXml(QRandomGenerator& random) {
  QByteArray xml = "<?xml version=\"1.0\" standalone=\"no\"?>\n<xournal creator=\"bench\" fileversion=\"4\">\n"
                   "<title>Bench</title>\n";
  const auto number = [](double v) { return QByteArray::number(v, 'f', 2); };
  for (int p = 0; p < kPages; ++p) {
    xml += "<page width=\"595.27559\" height=\"841.88976\">\n"
           "<background type=\"solid\" color=\"#ffffffff\" style=\"lined\"/>\n<layer name=\"Ink\">\n";
    for (int s = 0; s < kStrokes / kPages; ++s) {
      double x = 20 + random.generateDouble() * 500, y = 20 + random.generateDouble() * 780;
      QByteArray widths = "1.41";
      QByteArray coordinates;
      for (int k = 0; k < kPointsPerStroke; ++k) {
        x += random.generateDouble() - 0.5;
        y += random.generateDouble() - 0.5;
        coordinates += number(x) + ' ' + number(y) + ' ';
        if (k + 1 < kPointsPerStroke) widths += ' ' + number(0.5 + random.generateDouble());
      }
      xml += "<stroke tool=\"pen\" color=\"#3333ccff\" width=\"" + widths + "\">" + coordinates.trimmed() +
             "</stroke>\n";
    }
    xml += "</layer>\n</page>\n";
  }
  return xml + "</xournal>\n";
}

std::string quoted(const QString& text) { return "'" + text.toStdString() + "'"; }

}  // namespace

int main() {
  QRandomGenerator random(11);
  const QByteArray xml = makeXml(random);
  const QByteArray file = xopp_export::gzipCompress(xml);
  QTemporaryDir dir;
  const QString path = dir.filePath("bench.xopp");
  {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size()) return 1;
  }
  bench::figure("file size", double(file.size()) / 1e6, "MB");
  bench::figure("XML size", double(xml.size()) / 1e6, "MB");

  NoteData note;
  const double ourSeconds = bench::bestSeconds(3, [&] {
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    note = xoppMigrator(in.readAll());
  });
  std::size_t strokes = 0;
  for (const QString& stem : note.getPages(true)) strokes += note.getPage(stem)->content().size();
  if (note.getPages().size() != kPages || strokes != std::size_t(kStrokes)) {
    std::fprintf(stderr, "import lost pages or strokes\n");
    return 1;
  }
  bench::figure("our import", ourSeconds * 1e3, "ms");
  bench::figure("peak memory", bench::peakMiB(), "MiB");

  if (!bench::haveXournalppBaseline()) return 0;
  const QString home = dir.filePath("home");
  const std::string env = "HOME=" + quoted(home) + " ";
  // The virtual display's start-up is not Xournal++'s work; it is measured
  // alone and taken off the baseline.
  const double displaySeconds = bench::commandSeconds(2, env + "xvfb-run -a true");
  const double theirSeconds =
      bench::commandSeconds(2, "mkdir -p " + quoted(home) + " && " + env + "xvfb-run -a xournalpp" +
                                   " --create-pdf=" + quoted(dir.filePath("bench.pdf")) + " " + quoted(path) +
                                   " > /dev/null 2>&1");
  const double baseline = theirSeconds - displaySeconds;
  bench::figure("xournalpp --create-pdf (baseline)", theirSeconds * 1e3, "ms");
  bench::figure("xvfb-run start-up alone", displaySeconds * 1e3, "ms");
  bench::figure("ours as a share of Xournal++ without start-up", 100 * ourSeconds / baseline, "%");
  bench::ratio(baseline, ourSeconds);
  return 0;
}
