#pragma once

// What the transport tests share: a server on loopback and the Node.js
// peer (the event loop comes from netweave's tests).

#include <netweave_socket/netweave_socket_client.h>
#include <netweave_socket/netweave_socket_server.h>
#include <netweave_socket/session_key.h>
#include <netweave/tests/qt_event_loop.h>

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quillet::test_support {

inline const QByteArray testSessionKey = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

inline std::unique_ptr<NetweaveSocketServer> startLoopbackServer(SocketServerLimits limits = {}) {
  ensureNetweaveApplication();
  auto server = std::make_unique<NetweaveSocketServer>(QHostAddress::LocalHost, 0, testSessionKey, limits);
  server->init();
  return server;
}

// The Node peer's arguments that make it speak the sealed session.
inline QStringList nodeKey(const QByteArray& key = testSessionKey) {
  return {QStringLiteral("--key"), QString::fromLatin1(key.toHex())};
}

// A Node.js process running tests/node/ws_peer.mjs with the `ws` package.
class NodePeer {
 public:
  static QString missing() {
    if (QStandardPaths::findExecutable("node").isEmpty()) return "node is not installed";
    if (!QFileInfo::exists(QStringLiteral(NETWEAVE_NODE_PEER_DIR "/node_modules/ws/package.json")))
      return "the ws package is not installed (run scripts/install-test-deps)";
    return {};
  }

  explicit NodePeer(const QUrl& url, const QStringList& extra = {}) {
    process_.setWorkingDirectory(QStringLiteral(NETWEAVE_NODE_PEER_DIR));
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
      while (process_.canReadLine()) {
        events_.push_back(QJsonDocument::fromJson(process_.readLine()).object());
      }
    });
    // The key stays out of the address, as with every peer (Node's client
    // refuses an address with a fragment).
    process_.start(QStringLiteral("node"), QStringList{QStringLiteral("ws_peer.mjs"), withoutSessionKey(url).toString()} + extra);
  }
  ~NodePeer() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(2000);
    }
  }

  void command(const QByteArray& line) { process_.write(line + "\n"); }

  int count(const QString& name) const {
    int n = 0;
    for (const auto& event : events_) n += event.value("event").toString() == name;
    return n;
  }

  // Waits for the first event named `name` not yet taken and returns it.
  QJsonObject waitFor(const QString& name) {
    QJsonObject found;
    waitUntil([&] {
      for (std::size_t i = taken_; i < events_.size(); ++i) {
        if (events_[i].value("event").toString() == name) {
          found = events_[i];
          taken_ = i + 1;
          return true;
        }
      }
      return false;
    });
    return found;
  }

 private:
  QProcess process_;
  std::vector<QJsonObject> events_;
  std::size_t taken_ = 0;
};

}  // namespace quillet::test_support
