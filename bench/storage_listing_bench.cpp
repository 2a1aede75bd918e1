// Lists a local folder of 5,000 files and finds a free name among 50 large
// documents through the local directory back end. The baseline does the same
// work in plain C in this process: readdir and the same statx per entry as
// ours, keeping each entry's name, kind, size and both dates in a vector,
// which is what a listing hands on (the entries, not only the system calls).
// Ours makes those calls for a large folder on two threads, the baseline on one.
// `ls -l` is printed for scale only: it also sorts, reads attributes and
// formats, and starting the process costs more than a small listing. Neither
// side may read file contents: the bytes this process reads are printed too.

#include "bench_support.h"

#include <tov_file_system/api/io_directory_file_system.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace quillet;

namespace {

constexpr int kFiles = 5000;
constexpr int kDocuments = 50;
constexpr qsizetype kDocumentBytes = 8 << 20;

QCoro::Task<QString> directoryOf(QString directory) { co_return directory; }

FileSystemConfig configIn(const QString& directory) {
  FileSystemConfig config;
  config.pathKey = QStringLiteral("documents");
  config.getDirectory = [directory](std::optional<ExternalStorage>) { return directoryOf(directory); };
  return config;
}

// The local back end without workers finishes its work before it returns.
template <class T>
T now(QCoro::Task<T> task) {
  std::optional<T> result;
  [](QCoro::Task<T> t, std::optional<T>* out) -> QCoro::Task<> { out->emplace(co_await t); }(std::move(task), &result);
  if (!result) {
    std::fprintf(stderr, "the store did not finish at once\n");
    std::exit(2);
  }
  return std::move(*result);
}

// Bytes this process has read through read-like calls so far.
long long bytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// Bytes fn read, less what reading the counter itself costs.
long long bytesReadBy(const std::function<void()>& fn) {
  const long long idle0 = bytesRead();
  const long long idle1 = bytesRead();
  const long long before = bytesRead();
  fn();
  return bytesRead() - before - (idle1 - idle0);
}

void fill(const QString& path, qsizetype size) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(size, 'q')) != size) {
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    std::exit(2);
  }
}

// One entry as a plain listing keeps it.
struct PlainEntry {
  std::string name;
  bool isDirectory = false;
  std::uint64_t size = 0;
  statx_timestamp modified{}, created{};
};

// Each name from the directory and one statx of it at the folder's
// descriptor (kind, size and both dates at once), kept in a vector.
std::size_t listInProcess(const QString& folder) {
  DIR* dir = opendir(folder.toLocal8Bit().constData());
  if (!dir) return 0;
  std::vector<PlainEntry> entries;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct statx info {};
    if (statx(dirfd(dir), entry->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &info) != 0)
      continue;
    entries.push_back({.name = entry->d_name,
                       .isDirectory = S_ISDIR(info.stx_mode),
                       .size = info.stx_size,
                       .modified = info.stx_mtime,
                       .created = info.stx_btime});
  }
  closedir(dir);
  const bool sane = std::all_of(entries.begin(), entries.end(),
                                [](const PlainEntry& e) { return e.size > 0 && e.modified.tv_sec > 0; });
  return sane ? entries.size() : 0;
}

}  // namespace

int main() {
  QTemporaryDir temp;
  const QString many = temp.path() + "/many";
  const QString large = temp.path() + "/large";
  QDir().mkpath(many);
  QDir().mkpath(large);
  for (int i = 0; i < kFiles; ++i) fill(many + QStringLiteral("/Note %1.qlet").arg(i), 4096);
  fill(large + "/Doc.qlet", kDocumentBytes);
  for (int i = 1; i < kDocuments; ++i) fill(large + QStringLiteral("/Doc (%1).qlet").arg(i), kDocumentBytes);

  IODirectoryFileSystem listing(configIn(many), {});
  IODirectoryFileSystem documents(configIn(large), {});
  std::size_t listed = 0;
  QString free;
  const auto list = [&] {
    const auto root = now(listing.getAsset("/", FetchOptions{.listLevel = 0, .readData = false}));
    listed = root->asDirectory()->assets().size();
  };
  const auto findFree = [&] { free = now(documents.findAvailableName("/Doc.qlet")); };

  std::size_t baselineCount = 0;
  const double ours = bench::medianSeconds(7, list);
  const double plainMany = bench::medianSeconds(7, [&] { baselineCount = listInProcess(many); });
  const double lsMany =
      bench::medianSeconds(3, [&] { bench::commandSeconds(1, "ls -l '" + many.toStdString() + "' > /dev/null"); });
  const double search = bench::medianSeconds(7, findFree);
  const double plainLarge = bench::medianSeconds(7, [&] { (void)listInProcess(large); });
  const double lsStart = bench::medianSeconds(3, [&] { bench::commandSeconds(1, "ls -l / > /dev/null"); });
  if (listed != std::size_t(kFiles) || baselineCount != std::size_t(kFiles) || free != "/Doc (50).qlet") {
    std::fprintf(stderr, "wrong answer: %zu entries, free name %s\n", listed, qPrintable(free));
    return 2;
  }

  bench::figure("listing 5000 files", ours * 1000, "ms");
  bench::figure("plain listing of the same folder, same statx, entries kept (baseline)", plainMany * 1000, "ms");
  bench::figure("ls -l of the same folder, sorted and formatted, process start included", lsMany * 1000, "ms");
  bench::figure("ls -l of a small folder, nearly all process start", lsStart * 1000, "ms");
  std::printf("bytes read by the listing: %lld\n", bytesReadBy(list));
  bench::figure("free name among 50 documents of 8 MiB", search * 1000, "ms");
  bench::figure("plain listing of that folder, same statx, entries kept (baseline)", plainLarge * 1000, "ms");
  std::printf("bytes read by the search: %lld\n", bytesReadBy(findFree));
  bench::ratio(plainMany + plainLarge, ours + search);
  return 0;
}
