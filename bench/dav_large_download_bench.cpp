// A 1.5 GB document from rclone's WebDAV server on loopback: the sync's
// download into the cache and a direct read of a file the cache lacks, each
// with the rise of the process's peak memory, against `rclone copy` of the
// same file over the same server in the same run, made durable as the
// sync makes its own copy. The sync's download streams into a file beside
// the cache, so its memory stays flat; the
// direct read hands the whole document to its caller, so it holds it once,
// never twice. The served file is sparse: the server reads zeros, the disk
// under the cache writes every byte.

#include "bench_support.h"
#include "dav_bench_support.h"

#include <tov_file_system/dav/dav_remote_directory_file_system.h>
#include <tov_file_system/models/password_storage.h>
#include <tov_file_system/tests/dav_server.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

using namespace quillet;

namespace {

// QUILLET_BENCH_MIB sets another size, for a quicker run.
const qint64 kBytes = qint64(qEnvironmentVariableIsSet("QUILLET_BENCH_MIB")
                                 ? qEnvironmentVariableIntValue("QUILLET_BENCH_MIB")
                                 : 1536)
                      << 20;

using bench::directoryOf;
using bench::run;

// A figure of /proc/self/status in MiB: VmRSS now, VmHWM the peak since the last reset.
double statusMiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ':', 0) == 0) return double(std::stoll(line.substr(key.size() + 1))) / 1024.0;
  }
  return -1;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Phase {
  double seconds = 0;
  double peakRiseMiB = 0;
};

// Makes a file or a folder durable, as the sync's own writes are.
bool flushToDisk(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = ::fsync(fd) == 0;
  ::close(fd);
  return flushed;
}

template <class Body>
Phase measure(Body body) {
  // What an earlier phase left to write is not this phase's to flush.
  ::sync();
  resetPeak();
  const double before = statusMiB("VmRSS");
  QElapsedTimer clock;
  clock.start();
  body();
  return Phase{double(clock.nsecsElapsed()) / 1e9, statusMiB("VmHWM") - before};
}

std::unique_ptr<DavRemoteDirectoryFileSystem> store(const QString& cache, const DavRemoteStorage& record,
                                                    std::shared_ptr<PasswordStorage> passwords) {
  FileSystemConfig config;
  config.pathKey = "documents";
  config.passwordStorage = std::move(passwords);
  config.getDirectory = [cache](std::optional<ExternalStorage>) { return directoryOf(cache); };
  return std::make_unique<DavRemoteDirectoryFileSystem>(config, record);
}

void closeStore(DavRemoteDirectoryFileSystem& fs) {
  run([](DavRemoteDirectoryFileSystem* f) -> QCoro::Task<bool> {
    co_await f->close();
    co_return true;
  }(&fs));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const auto server = bench::startServer();
  if (!server) return 2;
  const QString folder = server->root() + "/Documents";
  {
    QFile big(folder + "/big.qlet");
    if (!big.open(QIODevice::WriteOnly) || !big.resize(kBytes)) {
      std::fprintf(stderr, "could not make the served file\n");
      return 2;
    }
  }
  auto passwords = std::make_shared<InMemoryPasswordStorage>();
  const DavRemoteStorage record = bench::documentsRecord(*server, "/big.qlet");
  bench::storePassword(passwords, record);
  const double size = double(kBytes) / double(1 << 20);

  qint64 synced = 0;
  const Phase sync = measure([&] {
    QTemporaryDir cache;
    auto fs = store(cache.path() + "/Documents", record, passwords);
    const auto outcome = run(fs->fullSync());
    if (outcome.downloadedCount() != 1) std::fprintf(stderr, "%s\n", qPrintable(outcome.describe()));
    synced = QFileInfo(cache.path() + "/Documents/big.qlet").size();
    closeStore(*fs);
  });
  // A reader slower than the network: what Qt holds for it must stay
  // within the reply's read buffer.
  const Phase slow = measure([&] {
    QTemporaryDir cache;
    auto fs = store(cache.path() + "/Documents", record, passwords);
    run(fs->downloadRemoteFile("/big.qlet", [](const char*, qint64) { QThread::usleep(400); }));
    closeStore(*fs);
  });
  qint64 read = 0;
  const Phase direct = measure([&] {
    QTemporaryDir cache;
    auto fs = store(cache.path() + "/Documents", record, passwords);
    const auto asset = run(fs->readAsset("/big.qlet"));
    if (asset && asset->asFile() && asset->asFile()->data()) read = asset->asFile()->data()->size();
    closeStore(*fs);
  });
  if (synced != kBytes || read != kBytes) {
    std::fprintf(stderr, "downloaded %lld and read %lld of %lld bytes\n", static_cast<long long>(synced),
                 static_cast<long long>(read), static_cast<long long>(kBytes));
    return 2;
  }
  QTemporaryDir target;
  const std::string copy =
      "RCLONE_CONFIG=/dev/null rclone copy --webdav-url=" + (server->url() + "Documents").toStdString() +
      " --webdav-user u --webdav-pass $(rclone obscure p) :webdav:big.qlet " + target.path().toStdString() +
      "/copy >/dev/null 2>&1";
  // The sync's copy is durable once it lands (flushed, then its folder):
  // the peer's copy is made so too, or the two would not do the same work.
  const Phase peer = measure([&] {
    if (std::system(copy.c_str()) != 0) {
      std::fprintf(stderr, "rclone copy failed\n");
      std::exit(2);
    }
    if (!flushToDisk(target.path() + "/copy/big.qlet") || !flushToDisk(target.path() + "/copy")) {
      std::fprintf(stderr, "could not flush rclone's copy\n");
      std::exit(2);
    }
  });
  std::printf("file: %.0f MiB\n", size);
  std::printf("sync download into the cache: %.2f s (%.0f MiB/s), peak memory rose by %.1f MiB\n", sync.seconds,
              size / sync.seconds, sync.peakRiseMiB);
  std::printf("download to a slow reader: %.2f s, peak memory rose by %.1f MiB\n", slow.seconds, slow.peakRiseMiB);
  std::printf("direct read of an uncached file (handed over whole): %.2f s, peak memory rose by %.1f MiB "
              "(%.2f times the file)\n",
              direct.seconds, direct.peakRiseMiB, direct.peakRiseMiB / size);
  std::printf("rclone copy of the same file, then fsync of it and its folder: %.2f s\n", peer.seconds);
  std::printf("ratio: %.2f\n", peer.seconds / sync.seconds);
  return 0;
}
