#pragma once

// What the WebDAV benchmarks share: a task run to its end on Qt's loop, a
// store configuration's cache folder, and rclone's server on loopback with
// the password of its user.

#include <tov_file_system/models/password_storage.h>
#include <tov_file_system/tests/dav_server.h>

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <memory>
#include <optional>

namespace quillet::bench {

inline QCoro::Task<QString> directoryOf(QString directory) { co_return directory; }

template <class T>
T run(QCoro::Task<T> task) {
  std::optional<T> result;
  bool done = false;
  [](QCoro::Task<T> t, std::optional<T>* out, bool* finished) -> QCoro::Task<> {
    out->emplace(co_await t);
    *finished = true;
  }(std::move(task), &result, &done);
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return std::move(*result);
}

// rclone's WebDAV server with an empty "Documents" folder; none, said why,
// when it did not start.
inline std::unique_ptr<test_support::DavServer> startServer() {
  auto server = std::make_unique<test_support::DavServer>(test_support::DavServerKind::rclone, false, false);
  if (!server->ok()) {
    std::fprintf(stderr, "rclone did not start: %s\n", qPrintable(server->error()));
    return nullptr;
  }
  QDir().mkpath(server->root() + "/Documents");
  return server;
}

// A connection to the server's "Documents" folder, the path kept offline.
inline DavRemoteStorage documentsRecord(const test_support::DavServer& server, const QString& pinned) {
  return DavRemoteStorage({.paths = Map<QString>({{"documents", "Documents"}}),
                           .username = "u",
                           .url = server.url(),
                           .pinnedPaths = Map<List<QString>>({{"documents", List<QString>({pinned})}})});
}

// The password of the server's user, for the record.
inline void storePassword(const std::shared_ptr<InMemoryPasswordStorage>& passwords, const DavRemoteStorage& record) {
  run([](std::shared_ptr<InMemoryPasswordStorage> p, DavRemoteStorage r) -> QCoro::Task<bool> {
    co_await p->write(r, "p");
    co_return true;
  }(passwords, record));
}

}  // namespace quillet::bench
