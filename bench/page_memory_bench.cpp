// Peak memory of opening a document with one large page and reading that
// page, at the current file version and at the version before (which
// migrates the page first). Each load runs in a child process of its own, so
// that building the archive here does not count; the baseline child reads
// the file and the page entry's bytes only. The target is about twice the
// page's decoded size above that baseline; "budget" is that target over the
// measured extra memory (above 1: within the target).

#include "bench_support.h"

#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace quillet;

namespace {

constexpr int kStrokes = 400;
constexpr int kPointsPerStroke = 4000;

DocumentPage makePage() {
  QRandomGenerator random(11);
  std::vector<PadElement> strokes;
  for (int s = 0; s < kStrokes; ++s) {
    std::vector<PathPoint> points;
    double x = 0, y = 0;
    for (int p = 0; p < kPointsPerStroke; ++p) {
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
  if (std::strcmp(mode, "raw") == 0) {
    const NoteData note = NoteData::fromArchiveBytes(bytes);
    const auto stems = note.getPages(true);
    if (stems.isEmpty() || !note.getRawPage(stems[0])) return 1;
  } else {
    const NoteData note = noteDataMigrator(bytes);
    const auto stems = note.getPages(true);
    if (stems.isEmpty() || !note.getPage(stems[0])) return 1;
  }
  std::printf("%f\n", bench::peakMiB());
  return 0;
}

double childPeak(const char* self, const char* mode, const QString& path) {
  QProcess process;
  process.start(QString::fromLocal8Bit(self), {QString::fromLatin1(mode), path});
  if (!process.waitForFinished(-1) || process.exitCode() != 0) return -1;
  return process.readAllStandardOutput().trimmed().toDouble();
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
  const DocumentPage page = makePage();
  const double pageMiB = double(page.toJsonText().size()) / (1 << 20);
  QTemporaryDir dir;
  const QString current = dir.filePath("current.qlet");
  const QString older = dir.filePath("older.qlet");
  if (!writeArchive(current, page, FileMetadata::kCurrentFileVersion) ||
      !writeArchive(older, page, FileMetadata::kCurrentFileVersion - 1))
    return 1;
  const double baseline = childPeak(argv[0], "raw", current);
  const double read = childPeak(argv[0], "read", current);
  const double migrated = childPeak(argv[0], "read", older);
  if (baseline < 0 || read < 0 || migrated < 0) return 1;
  bench::figure("page, decoded", pageMiB, "MiB");
  bench::figure("peak, file and page bytes only (baseline)", baseline, "MiB");
  bench::figure("peak, reading the page", read, "MiB");
  bench::figure("peak, migrating and reading the page", migrated, "MiB");
  bench::figure("reading, above the baseline per decoded MiB", (read - baseline) / pageMiB, "x");
  bench::figure("migrating, above the baseline per decoded MiB", (migrated - baseline) / pageMiB, "x");
  bench::budget(2 * pageMiB, std::max(read - baseline, migrated - baseline), "MiB");
  return 0;
}
