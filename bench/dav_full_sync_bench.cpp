// A full sync of 1,000 small files from rclone's WebDAV server on loopback
// into an empty cache, against `rclone copy` of the same folder over the same
// server in the same run. rclone copies four files at a time and pays for
// starting a process; our sync asks one path after the other and records
// what it saw per file.

#include "bench_support.h"
#include "dav_bench_support.h"

#include <tov_file_system/dav/dav_remote_directory_file_system.h>
#include <tov_file_system/models/password_storage.h>
#include <tov_file_system/tests/dav_server.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace quillet;

namespace {

constexpr int kFiles = 1000;

using bench::directoryOf;
using bench::run;

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const auto server = bench::startServer();
  if (!server) return 2;
  const QString folder = server->root() + "/Documents";
  qint64 bytes = 0;
  for (int i = 0; i < kFiles; ++i) {
    QFile file(folder + QStringLiteral("/note %1.qlet").arg(i));
    file.open(QIODevice::WriteOnly);
    const QByteArray data(512 + i % 1024, char('a' + i % 26));
    bytes += data.size();
    file.write(data);
  }

  auto passwords = std::make_shared<InMemoryPasswordStorage>();
  const DavRemoteStorage record = bench::documentsRecord(*server, "/");
  bench::storePassword(passwords, record);

  int downloaded = 0;
  const double ours = bench::bestSeconds(3, [&] {
    QTemporaryDir cache;
    FileSystemConfig config;
    config.pathKey = "documents";
    config.passwordStorage = passwords;
    const QString dir = cache.path() + "/Documents";
    config.getDirectory = [dir](std::optional<ExternalStorage>) { return directoryOf(dir); };
    DavRemoteDirectoryFileSystem fs(config, record);
    const auto outcome = run(fs.fullSync());
    downloaded = int(QDir(dir).entryList(QDir::Files).size());
    if (outcome.failureCount() > 0)
      std::fprintf(stderr, "%s: %s\n", qPrintable(outcome.describe()), qPrintable(outcome.results.front().describe()));
    run([](DavRemoteDirectoryFileSystem* f) -> QCoro::Task<bool> {
      co_await f->close();
      co_return true;
    }(&fs));
  });
  if (downloaded != kFiles) {
    std::fprintf(stderr, "the sync fetched %d of %d files\n", downloaded, kFiles);
    return 2;
  }
  QTemporaryDir target;
  const std::string copy =
      "RCLONE_CONFIG=/dev/null rclone copy --webdav-url=" + (server->url() + "Documents").toStdString() +
      " --webdav-user u --webdav-pass $(rclone obscure p) :webdav: " + target.path().toStdString() +
      "/copy >/dev/null 2>&1";
  const double baseline = bench::bestSeconds(3, [&] {
    QDir(target.path() + "/copy").removeRecursively();
    if (std::system(copy.c_str()) != 0) {
      std::fprintf(stderr, "rclone copy failed\n");
      std::exit(2);
    }
  });
  std::printf("files: %d (%.1f KiB)\n", kFiles, double(bytes) / 1024);
  std::printf("full sync into an empty cache: %.3f s (%.0f files/s)\n", ours, kFiles / ours);
  std::printf("rclone copy: %.3f s\n", baseline);
  std::printf("peak memory: %.1f MiB\n", bench::peakMiB());
  std::printf("ratio: %.2f\n", baseline / ours);
  return 0;
}
