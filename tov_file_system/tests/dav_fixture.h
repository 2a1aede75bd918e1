#pragma once

// What the WebDAV tests share: files read and written behind the stores'
// backs, a store of one device over a connection, waiting until its queue
// has run, and real servers behind a stub that can change their answers.

#include <tov_file_system/dav/dav_remote_directory_file_system.h>
#include <tov_file_system/models/password_storage.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "dav_server.h"
#include "http_stub.h"
#include "test_support.h"

namespace quillet::test_support {

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes, std::optional<QDateTime> time = std::nullopt) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();
  // Set after closing: the final flush would stamp the time of the write.
  if (time) {
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(*time, QFileDevice::FileModificationTime);
  }
}

// Runs the event loop until the condition holds; false when it still does
// not after the time given.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
  ensureApplication();
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    turnEventLoop();
  }
  return true;
}

// Whether the queue ran empty and the sync loop is idle.
inline bool queueDrained(const RemoteFileSystem& fs) { return !fs.isSyncing() && fs.queuedOperations().empty(); }

// A device's cache folder, inside a temporary folder of its own: the store
// keeps its journal beside the cache, which must go with it.
class CacheFolder {
 public:
  QString path() const { return parent_.path() + "/cache"; }

 private:
  QTemporaryDir parent_;
};

// A WebDAV connection to the documents folder "Documents" of a server,
// pinned at its root, with the password "p" for the user "u".
inline DavRemoteStorage davRecord(const QString& url) {
  return DavRemoteStorage({.paths = Map<QString>({{"documents", "Documents"}}),
                           .username = "u",
                           .url = url,
                           .pinnedPaths = Map<List<QString>>({{"documents", List<QString>({"/"})}})});
}

inline std::unique_ptr<DavRemoteDirectoryFileSystem> davStore(const QString& cache, const DavRemoteStorage& record,
                                                              std::shared_ptr<PasswordStorage> passwords,
                                                              std::shared_ptr<Scheduler> scheduler = nullptr,
                                                              DavLimits limits = {}) {
  FileSystemConfig config = configIn(cache);
  config.passwordStorage = std::move(passwords);
  return std::make_unique<DavRemoteDirectoryFileSystem>(config, record, DirectoryDefault{}, std::move(scheduler),
                                                        limits);
}

// A real server with a stub in front: the stores talk to the stub, which
// forwards to the server unless `handle` answers, and lets `rewrite`
// change the server's answer on its way back.
class ProxiedDavTest : public ::testing::TestWithParam<DavServerKind> {
 protected:
  void SetUp() override {
    ensureApplication();
    server_ = std::make_unique<DavServer>(GetParam());
    ASSERT_TRUE(server_->ok()) << server_->error().toStdString();
    proxy_ = std::make_unique<HttpStub>([this](const HttpRequest& r) { return handle ? handle(r) : std::nullopt; },
                                        QUrl(server_->url()), [this](const HttpRequest& r, HttpAnswer& a) {
                                          if (rewrite) rewrite(r, a);
                                        });
    record_ = davRecord(proxy_->url().toString());
    await(passwords_->write(record_, "p"));
  }

  // The store of one device, with a cache of its own.
  std::unique_ptr<DavRemoteDirectoryFileSystem> device(const CacheFolder& cache) {
    auto fs = davStore(cache.path(), record_, passwords_);
    await(fs->initialize());
    return fs;
  }

  QString served(const QString& path) const { return server_->root() + "/Documents" + path; }
  // Another device's write, straight into the served folder, an hour ahead
  // so that no server takes it for the version before.
  void writeBehind(const QString& path, const QByteArray& bytes) {
    writeFile(served(path), bytes, QDateTime::currentDateTime().addSecs(3600));
    server_->allowServer();
  }
  static bool isRootListing(const HttpRequest& r) {
    return r.method == "PROPFIND" && r.header("depth") == "1" &&
           (r.target == "/Documents" || r.target == "/Documents/");
  }

  HttpStub::Handler handle;
  HttpStub::Rewrite rewrite;
  std::unique_ptr<DavServer> server_;
  std::unique_ptr<HttpStub> proxy_;
  std::shared_ptr<InMemoryPasswordStorage> passwords_ = std::make_shared<InMemoryPasswordStorage>();
  DavRemoteStorage record_ = davRecord({});
};

}  // namespace quillet::test_support
