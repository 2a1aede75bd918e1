// Peak memory of opening a document with one large page and reading that
// page, at the current file version and at the version before (which
// migrates the page first). Each load runs in a child process of its own, so
// that building the archive here does not count; the baseline child reads
// the file and the page entry's bytes only. The target is about twice the
// page's decoded size above that baseline; "budget" is that target over the
// measured extra memory (above 1: within the target), the worse of the two
// pages: one of long strokes, and one of 100,000 strokes of 40 points, whose
// 250 MB of JSON the reader once refused as past its memory budget.

#include "bench_support.h"

#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace quillet;

namespace {

DocumentPage makePage(int strokeCount, int pointsPerStroke) {
  QRandomGenerator random(11);
  std::vector<PadElement> strokes;
  for (int s = 0; s < strokeCount; ++s) {
    std::vector<PathPoint> points;
    double x = 0, y = 0;
    for (int p = 0; p < pointsPerStroke; ++p) {
      x += random.generateDouble() - 0.5;
      y += random.generateDouble() - 0.5;
      points.emplace_back(x, y, random.generateDouble());
    }
    strokes.push_back(PenElement({.id = QString::number(s), .points = List<PathPoint>(std::move(points))}));
  }
  return DocumentPage({.layers = {DocumentLayer({.id = "ink", .content = List<PadElement>(std::move(strokes))})}});
}

QByteArray readFile(const char* path) {
  QFile file(QString::fromLocal8Bit(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The child: loads the file as the mode says and prints its peak memory.
int child(const char* mode, const char* path) {
  const QByteArray bytes = readFile(path);
  try {
    if (std::strcmp(mode, "raw") == 0) {
      const NoteData note = NoteData::fromArchiveBytes(bytes);
      const auto stems = note.getPages(true);
      if (stems.isEmpty() || !note.getRawPage(stems[0])) return 1;
    } else {
      const NoteData note = noteDataMigrator(bytes);
      const auto stems = note.getPages(true);
      if (stems.isEmpty() || !note.getPage(stems[0])) return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::printf("%f\n", bench::peakMiB());
  return 0;
}

// The child's peak as GNU time measures it: a process started from this
// one would begin its peak at this one's resident memory. A child that
// fails (its error on stderr) ends the benchmark.
double childPeak(const char* self, const char* mode, const QString& path) {
  const auto quoted = [](const std::string& text) { return "'" + text + "'"; };
  return bench::commandRun(quoted(self) + " " + mode + " " + quoted(path.toStdString()) + " > /dev/null").peakMiB;
}

bool writeArchive(const QString& path, const DocumentPage& page, std::int64_t version) {
  const NoteData note = NoteData()
                            .setMetadata(FileMetadata({.fileVersion = version, .type = NoteFileType::document}))
                            .addPage(page, QStringLiteral("Large"))
                            .first;
  QFile file(path);
  const QByteArray bytes = note.exportAsBytes();
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return child(argv[1], argv[2]);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  bench::printLoad("at the start");
  QTemporaryDir dir;
  double worst = 0;
  // Long strokes, read at this version and migrated from the one before;
  // then a page of 100,000 strokes of 40 points (about 250 MB of JSON) at
  // this version, which must read within the loader's memory budget.
  const struct {
    int strokes, points;
    bool migrate;
  } pages[] = {{400, 4000, true}, {100000, 40, false}};
  for (const auto& shape : pages) {
    double pageMiB = 0;
    const QString current = dir.filePath(QStringLiteral("current%1.qlet").arg(shape.strokes));
    const QString older = dir.filePath(QStringLiteral("older%1.qlet").arg(shape.strokes));
    {
      const DocumentPage page = makePage(shape.strokes, shape.points);
      pageMiB = double(page.toJsonText().size()) / (1 << 20);
      if (!writeArchive(current, page, FileMetadata::kCurrentFileVersion) ||
          (shape.migrate && !writeArchive(older, page, FileMetadata::kCurrentFileVersion - 1)))
        return 1;
    }
    std::printf("%d strokes of %d points:\n", shape.strokes, shape.points);
    const double baseline = childPeak(argv[0], "raw", current);
    const double read = childPeak(argv[0], "read", current);
    const double migrated = shape.migrate ? childPeak(argv[0], "read", older) : baseline;
    if (baseline < 0 || read < 0 || migrated < 0) {
      std::fprintf(stderr, "the page of %d strokes could not be read\n", shape.strokes);
      return 1;
    }
    bench::figure("page, decoded", pageMiB, "MiB");
    bench::figure("peak, file and page bytes only (baseline)", baseline, "MiB");
    bench::figure("peak, reading the page", read, "MiB");
    bench::figure("reading, above the baseline per decoded MiB", (read - baseline) / pageMiB, "x");
    if (shape.migrate) {
      bench::figure("peak, migrating and reading the page", migrated, "MiB");
      bench::figure("migrating, above the baseline per decoded MiB", (migrated - baseline) / pageMiB, "x");
    }
    const double above = std::max(read - baseline, migrated - baseline);
    const double share = 2 * pageMiB / above;
    if (worst == 0 || share < worst) {
      worst = share;
      std::printf("(the budget below is this page's)\n");
    }
  }
  bench::printLoad("at the end");
  std::printf("budget: %.2f (target: reading takes at most twice the page's decoded size above the baseline)\n",
              worst);
  return 0;
}
