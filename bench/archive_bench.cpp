// Opens a 100-page document archive and reads one page, then saves it after
// one page changed; compared, on the same archive in the same run, with
// unzip reading that entry (and testing the whole archive) and with zip
// updating that one entry (it writes a new archive and renames it over, as
// we do). Our atomic save syncs the file before the rename, so zip's is timed
// with and without a sync of its result. Then the same save on a 5,000-page
// document of small pages against zip on that archive. Reads are the best of
// 5 on both sides, saves the median of 5. Last, on both documents, "open,
// change a page, save" as one whole process (archive_edit: the document
// opened from its file as the editor opens a large one, its directory and
// the entries it needs read where they lie, one page replaced, the save
// streamed through the atomic write as the local store streams it; a program
// that links what that work needs, as zip does), against zip updating that
// entry, also one whole process; medians of 5, the sides taking turns, with
// peak memory. The ratio printed is the worst of the like-for-like ones.

#include "bench_support.h"

#include <quillet_api/archive/archive_source.h>
#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/models/page/document_page.h>

#include <async_state/workers/pool_workers.h>
#include <tov_file_system/api/atomic_write.h>
#include <tov_file_system/api/io_directory_file_system.h>
#include <tov_file_system/api/typed_directory_file_system.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace quillet;

namespace {

constexpr int kPages = 100;
constexpr int kStrokesPerPage = 60;
constexpr int kPointsPerStroke = 250;

DocumentPage makePage(QRandomGenerator& random) {
  std::vector<PadElement> strokes;
  for (int s = 0; s < kStrokesPerPage; ++s) {
    std::vector<PathPoint> points;
    double x = random.generateDouble() * 1000, y = random.generateDouble() * 1000;
    for (int p = 0; p < kPointsPerStroke; ++p) {
      x += random.generateDouble() - 0.5;
      y += random.generateDouble() - 0.5;
      points.emplace_back(x, y, 0.3 + random.generateDouble() * 0.7);
    }
    strokes.push_back(PenElement({.id = QString::number(s), .points = List<PathPoint>(std::move(points))}));
  }
  return DocumentPage({.layers = {DocumentLayer({.id = "ink", .content = List<PadElement>(std::move(strokes))})}});
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::string quoted(const QString& text) { return "'" + text.toStdString() + "'"; }

// Saves the document streamed through the application's atomic write (a
// temporary file, synced, renamed over), without the whole archive in memory.
void saveStreamed(const NoteData& edited, const QString& path) {
  writeFileAtomically(path, [&](QIODevice& out) { edited.archive()->write(edited.state(), out); });
}

// A small page of a few strokes, as most pages of a long notebook are.
DocumentPage smallPage(QRandomGenerator& random) {
  std::vector<PadElement> strokes;
  for (int s = 0; s < 3; ++s) {
    std::vector<PathPoint> points;
    for (int p = 0; p < 60; ++p)
      points.emplace_back(random.generateDouble() * 500, random.generateDouble() * 700, random.generateDouble());
    strokes.push_back(PenElement({.id = QString::number(s), .points = List<PathPoint>(std::move(points))}));
  }
  return DocumentPage({.layers = {DocumentLayer({.id = "ink", .content = List<PadElement>(std::move(strokes))})}});
}

struct ZipRun {
  double plain = 0, synced = 0;
};

// zip updating one entry of the archive at zipPath from the tree, the median
// of 5 like ours; and the same followed by syncing the file, as the atomic
// write syncs ours before renaming it over.
ZipRun zipUpdate(const QString& tree, const QString& zipPath, const QString& entry) {
  const std::string zip = "cd " + quoted(tree) + " && zip -q " + quoted(zipPath) + " " + quoted(entry);
  return {bench::medianSeconds(5, [&] { bench::commandSeconds(1, zip); }),
          bench::medianSeconds(5, [&] { bench::commandSeconds(1, zip + " && sync " + quoted(zipPath)); })};
}

QCoro::Task<QString> readyText(QString text) { co_return text; }

// A whole process's run, with its processor time (user and system, of it and
// the processes it waited for): on a loaded machine its wall time is mostly
// waiting for a core.
struct TimedRun : bench::ProcessRun {
  double cpuSeconds = 0;
};

struct WholeProcesses {
  TimedRun ours, whole, zip, zipSynced;
};

double childrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto secondsOf = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
}

// Each command's median run by wall time, the commands taking turns, so
// that what the machine does meanwhile falls on every side alike.
std::vector<TimedRun> medianRuns(int runs, const std::vector<std::string>& commands) {
  std::vector<std::vector<TimedRun>> all(commands.size());
  for (int i = 0; i < runs; ++i) {
    for (std::size_t c = 0; c < commands.size(); ++c) {
      const double before = childrenCpuSeconds();
      TimedRun run{bench::commandRun(commands[c])};
      run.cpuSeconds = childrenCpuSeconds() - before;
      all[c].push_back(run);
    }
  }
  std::vector<TimedRun> medians;
  for (auto& runsOfOne : all) {
    std::sort(runsOfOne.begin(), runsOfOne.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    medians.push_back(runsOfOne[runsOfOne.size() / 2]);
  }
  return medians;
}

// "Open, change a page, save" on the archive at path, each side a whole
// process on a copy of its own: ours (read where it lies, and read whole)
// and zip updating that entry from a tree holding the new page.
WholeProcesses openChangeSave(const QTemporaryDir& dir, const QString& path, const QString& stem,
                              const QByteArray& pageJson, const QString& label) {
  const QString entry = QStringLiteral("QLET/pages/") + stem + QStringLiteral(".json");
  const QString tree = dir.filePath(label + "-tree");
  QDir().mkpath(tree + "/QLET/pages");
  writeFile(tree + "/" + entry, pageJson);
  const QString ours = dir.filePath(label + "-ours.qlet"), theirs = dir.filePath(label + "-zip.qlet");
  QFile::remove(ours);
  QFile::remove(theirs);
  QFile::copy(path, ours);
  QFile::copy(path, theirs);
  // Both copies on the disk before either side runs, so that writing them
  // back does not fall on whichever side is measured first.
  for (const QString& copy : {ours, theirs}) {
    QFile file(copy);
    if (!file.open(QIODevice::ReadWrite) || ::fsync(file.handle()) != 0) std::exit(1);
  }
  const std::string edit = quoted(QStringLiteral(QUILLET_ARCHIVE_EDIT)) + " " + quoted(ours) + " " + quoted(stem) +
                           " " + quoted(tree + "/" + entry);
  const std::string zip = "cd " + quoted(tree) + " && zip -q " + quoted(theirs) + " " + quoted(entry);
  // Our atomic save syncs the file before renaming it over: so does the last one.
  const std::vector<TimedRun> runs = medianRuns(5, {edit, edit + " whole", zip, zip + " && sync " + quoted(theirs)});
  WholeProcesses out{runs[0], runs[1], runs[2], runs[3]};
  // Both results hold the new page and the same pages besides.
  const NoteData a = NoteData::fromArchiveFile(ours), b = NoteData::fromArchiveFile(theirs);
  if (a.getRawPage(stem) != pageJson || b.getRawPage(stem) != pageJson || a.getPages(true) != b.getPages(true))
    std::exit(1);
  return out;
}

void printProcesses(const char* label, const WholeProcesses& p) {
  std::printf("%s: open, change a page, save as one process: ours %.1f ms (peak %.1f MiB), reading the file whole "
              "first %.1f ms (peak %.1f MiB); zip updating that entry %.1f ms (peak %.1f MiB), and syncing it as we do "
              "%.1f ms; ratio (zip and sync / ours) %.2f\n",
              label, p.ours.seconds * 1e3, p.ours.peakMiB, p.whole.seconds * 1e3, p.whole.peakMiB, p.zip.seconds * 1e3,
              p.zip.peakMiB, p.zipSynced.seconds * 1e3, p.zipSynced.seconds / p.ours.seconds);
  std::printf("%s: the same in processor time (user and system, of the median runs): ours %.1f ms, zip and sync "
              "%.1f ms; zip and sync / ours %.2f\n",
              label, p.ours.cpuSeconds * 1e3, p.zipSynced.cpuSeconds * 1e3, p.zipSynced.cpuSeconds / p.ours.cpuSeconds);
}

struct BigSave {
  QString stem;
  QByteArray pageJson;
  qint64 bytes = 0;
  double archiveMb = 0, ourSeconds = 0, copySeconds = 0, storeSeconds = 0, bufferedStoreSeconds = 0;
  ZipRun zip;
};

// A 5,000-page document opened from its file: the save after one page changed,
// streamed through an atomic write, against zip updating
// that one entry of the same archive (which also writes a new file and
// renames it over, and is synced as our atomic write is), with writing the
// archive's bytes to a new file through the same atomic write as the limit.
BigSave saveInABigDocument(const QTemporaryDir& dir, QRandomGenerator& random) {
  constexpr int kBigPages = 5000;
  NoteData built = NoteData().setMetadata(FileMetadata({.fileVersion = 13, .type = NoteFileType::document}));
  for (int i = 0; i < kBigPages; ++i) built = built.addPage(smallPage(random), "").first;
  const QString path = dir.filePath("big.qlet");
  if (!writeFile(path, built.exportAsBytes())) std::exit(1);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) std::exit(1);
  const NoteData opened = NoteData::fromArchiveBytes(file.readAll());
  file.close();
  const QString stem = opened.getPages(true)[kBigPages / 2];
  const DocumentPage changed = smallPage(random);
  BigSave out;
  out.stem = stem;
  out.pageJson = QByteArray::fromStdString(changed.toJsonText());
  out.bytes = opened.archive()->source()->size();
  out.archiveMb = double(out.bytes) / 1e6;
  const QString savedPath = dir.filePath("big-saved.qlet");
  out.ourSeconds = bench::medianSeconds(5, [&] { saveStreamed(opened.setPage(changed, stem).first, savedPath); });
  QFile saved(savedPath);
  if (!saved.open(QIODevice::ReadOnly) || NoteData::fromArchiveBytes(saved.readAll()).getPage(stem) != changed)
    std::exit(1);

  // The application's path: a typed store over the local folder, writing in
  // its worker, streamed through the codec, and the same with the bytes
  // built whole first (no streamed encoder).
  FileSystemConfig config;
  config.pathKey = config.variant = QStringLiteral("documents");
  config.getDirectory = [folder = dir.filePath("store")](std::optional<ExternalStorage>) { return readyText(folder); };
  auto local = std::make_shared<IODirectoryFileSystem>(
      config, IODirectoryFileSystem::Options{.useIsolates = true, .workers = std::make_shared<PoolWorkers>()});
  const auto storeSave = [&](TypedCodec<NoteData> codec) {
    TypedDirectoryFileSystem<NoteData> store(local->config(), std::move(codec), local);
    return bench::medianSeconds(
        5, [&] { QCoro::waitFor(store.updateFile("/big.qlet", opened.setPage(changed, stem).first)); });
  };
  const auto bytesOf = [](const NoteData& data) { return data.exportAsBytes(); };
  out.storeSeconds =
      storeSave({.onEncode = bytesOf, .onEncodeTo = [](const NoteData& data, QIODevice& to) { data.exportTo(to); }});
  out.bufferedStoreSeconds = storeSave({.onEncode = bytesOf});

  const QString entry = QStringLiteral("QLET/pages/") + stem + QStringLiteral(".json");
  const QString tree = dir.filePath("big-tree");
  QDir().mkpath(tree + "/QLET/pages");
  writeFile(tree + "/" + entry, QByteArray::fromStdString(changed.toJsonText()));
  const QString zipPath = dir.filePath("big-zip.qlet");
  QFile::copy(path, zipPath);
  out.zip = zipUpdate(tree, zipPath, entry);
  const QString copyPath = dir.filePath("big-copy.qlet");
  const QByteArray archiveBytes = opened.archive()->bytes();
  out.copySeconds = bench::medianSeconds(5, [&] { writeFileAtomically(copyPath, archiveBytes); });
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // The store's worker resumes its caller through the event loop.
  QCoreApplication app(argc, argv);
  QRandomGenerator random(7);
  NoteData built = NoteData().setMetadata(FileMetadata({.fileVersion = 13, .type = NoteFileType::document}));
  for (int i = 0; i < kPages; ++i) built = built.addPage(makePage(random), QStringLiteral("Page %1").arg(i)).first;
  const QByteArray archive = built.exportAsBytes();
  qint64 rawSize = 0;
  for (const auto& stem : built.getPages(true)) rawSize += built.getRawPage(stem)->size();
  bench::figure("archive size", double(archive.size()) / 1e6, "MB");
  bench::figure("pages, uncompressed", double(rawSize) / 1e6, "MB");

  QTemporaryDir dir;
  // Kept for a closer look at the measured processes.
  if (qEnvironmentVariableIsSet("QUILLET_BENCH_KEEP")) {
    dir.setAutoRemove(false);
    std::printf("files kept in %s\n", qPrintable(dir.path()));
  }
  const QString path = dir.filePath("doc.qlet");
  if (!writeFile(path, archive)) return 1;
  const QString stem = QStringLiteral("50.Page 50");
  const QString entry = QStringLiteral("QLET/pages/") + stem + QStringLiteral(".json");

  // Open and read one page, from the file mapped into memory (as unzip reads
  // only what it needs) and from the file read whole.
  std::optional<DocumentPage> page;
  QFile mappedFile(path);
  if (!mappedFile.open(QIODevice::ReadOnly)) return 1;
  const double openSeconds = bench::bestSeconds(5, [&] {
    const uchar* mapped = mappedFile.map(0, mappedFile.size());
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(mappedFile.size()));
    page = NoteData::fromArchiveBytes(bytes).getPage(stem);
    mappedFile.unmap(const_cast<uchar*>(mapped));
  });
  if (!page || page->layers()[0].content().size() != std::size_t(kStrokesPerPage)) return 1;
  const double readWholeSeconds = bench::bestSeconds(5, [&] {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    page = NoteData::fromArchiveBytes(file.readAll()).getPage(stem);
  });
  const double unzipOneSeconds =
      bench::commandSeconds(5, "unzip -p " + quoted(path) + " " + quoted(entry) + " > /dev/null");
  const double unzipTestSeconds = bench::commandSeconds(3, "unzip -tq " + quoted(path) + " > /dev/null");
  bench::figure("open and read one page", openSeconds * 1e3, "ms");
  bench::figure("the same, reading the whole file first", readWholeSeconds * 1e3, "ms");
  bench::figure("unzip -p of that page (baseline)", unzipOneSeconds * 1e3, "ms");
  bench::figure("unzip -t of the archive (baseline)", unzipTestSeconds * 1e3, "ms");
  bench::figure("read ratio (unzip -p / ours)", unzipOneSeconds / openSeconds, "x");

  // Save after one page changed: the overlay holds that page, the rest is copied as stored.
  const NoteData opened = NoteData::fromArchiveBytes(archive);
  const DocumentPage changed = makePage(random);
  const QString savedPath = dir.filePath("saved.qlet");
  const double saveSeconds = bench::medianSeconds(5, [&] {
    const NoteData edited = opened.setPage(changed, stem).first;
    writeFile(savedPath, edited.exportAsBytes());
  });
  // The same save streamed to the file through an atomic write, without the
  // whole archive in memory.
  const QString streamedPath = dir.filePath("streamed.qlet");
  const double streamSeconds =
      bench::medianSeconds(5, [&] { saveStreamed(opened.setPage(changed, stem).first, streamedPath); });
  {
    QFile saved(savedPath);
    if (!saved.open(QIODevice::ReadOnly) || NoteData::fromArchiveBytes(saved.readAll()).getPage(stem) != changed)
      return 1;
  }
  // What the changed page alone costs to compress, for scale.
  const QByteArray pageJson = QByteArray::fromStdString(changed.toJsonText());
  const double pageSeconds =
      bench::bestSeconds(5, [&] { (void)NoteData().setAsset("p.json", pageJson).exportAsBytes(); });

  const QString tree = dir.filePath("tree");
  const QString zipPath = dir.filePath("zip.qlet");
  writeFile(zipPath, archive);
  QDir().mkpath(tree + "/QLET/pages");
  writeFile(tree + "/" + entry, pageJson);
  const ZipRun zip = zipUpdate(tree, zipPath, entry);
  bench::figure("save after one page changed", saveSeconds * 1e3, "ms");
  bench::figure("the same streamed to the file", streamSeconds * 1e3, "ms");
  bench::figure("compress that page alone", pageSeconds * 1e3, "ms");
  bench::figure("zip updating that entry, not synced (baseline)", zip.plain * 1e3, "ms");
  bench::figure("zip updating that entry and syncing the file (baseline)", zip.synced * 1e3, "ms");
  bench::figure("save ratio (zip / ours, neither synced)", zip.plain / saveSeconds, "x");
  bench::figure("streamed save ratio (zip and sync / ours)", zip.synced / streamSeconds, "x");

  const BigSave big = saveInABigDocument(dir, random);
  bench::figure("5,000 pages: archive size", big.archiveMb, "MB");
  bench::figure("5,000 pages: save after one page changed, streamed to the file", big.ourSeconds * 1e3, "ms");
  bench::figure("5,000 pages: the same through the local store (the application's path)", big.storeSeconds * 1e3, "ms");
  bench::figure("5,000 pages: the same through the local store, archive built whole first",
                big.bufferedStoreSeconds * 1e3, "ms");
  bench::figure("5,000 pages: zip updating that entry, not synced", big.zip.plain * 1e3, "ms");
  bench::figure("5,000 pages: zip updating that entry and syncing the file (baseline)", big.zip.synced * 1e3, "ms");
  bench::figure("5,000 pages: writing the archive's bytes to a new file (the limit)", big.copySeconds * 1e3, "ms");
  bench::figure("5,000 pages: save ratio (zip and sync / ours)", big.zip.synced / big.ourSeconds, "x");
  bench::figure("peak memory", bench::peakMiB(), "MiB");

  const WholeProcesses hundred = openChangeSave(dir, path, stem, pageJson, "100");
  printProcesses("100 pages", hundred);
  const WholeProcesses fiveThousand =
      openChangeSave(dir, dir.filePath("big.qlet"), big.stem, big.pageJson, "5000");
  printProcesses("5,000 pages", fiveThousand);
  // The worst of the like-for-like ratios.
  bench::ratio(std::min({zip.plain / saveSeconds, zip.synced / streamSeconds, big.zip.synced / big.ourSeconds,
                         hundred.zipSynced.seconds / hundred.ours.seconds,
                         fiveThousand.zipSynced.seconds / fiveThousand.ours.seconds}),
               1.0);
  return 0;
}
