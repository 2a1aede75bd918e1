#include <netweave/pipe/delivery_queue.h>
#include <netweave/rpc/rpc_netweave_pipe.h>

#include <QTcpSocket>

#include "socket_test_support.h"

namespace quillet {
namespace {

using test_support::NodePeer;
using test_support::failureOfTask;
using test_support::nodeKey;
using test_support::startLoopbackServer;
using test_support::testSessionKey;
using test_support::waitUntil;

QUrl withKey(QUrl url, const QByteArray& key) {
  url.setFragment(sessionKeyFragment(key));
  return url;
}

// What a function pipe delivers: data and caller.
struct CallLog {
  explicit CallLog(RawNetweavePipe& pipe)
      : subscription(pipe.read().listen([this](const NetweavePacket<QByteArray>& p) { calls.emplace_back(p.data, p.channel); })) {}
  std::vector<std::pair<QByteArray, int>> calls;
  Subscription subscription;
};

// Node seals with its own AES-GCM: the wire form is what both ends read,
// and the server routes between a peer that is not ours and ours.
TEST(SocketTransportTest, NodeClientReachesChannelTwoAndSeesForwarding) {
  if (auto why = NodePeer::missing(); !why.isEmpty()) FAIL() << why.toStdString();
  auto server = startLoopbackServer();
  RpcServerNetweavePipe serverRpc;
  server->applicationPipe().connect(serverRpc);
  CallLog atServer(serverRpc.registerFunction(0, RpcNetweaveMode::any));

  NodePeer node(server->address(), nodeKey());
  EXPECT_EQ(node.waitFor("hello").value("id").toInt(), 2);
  ASSERT_TRUE(waitUntil([&] { return server->clientConnections() == std::set<int>{2}; }));

  NetweaveSocketClient client(server->address());
  ASSERT_EQ(failureOfTask(client.init()), "");
  EXPECT_EQ(client.localChannel(), 3);
  RpcClientNetweavePipe clientRpc;
  client.applicationPipe().connect(clientRpc);
  auto& clientEvents = clientRpc.registerFunction(0, RpcNetweaveMode::any);
  CallLog atClient(clientEvents);
  ASSERT_TRUE(waitUntil([&] { return server->clientConnections().size() == 2; }));

  // Node's call to everyone: function 0, target 0, "hi".
  node.command("send 000000" + QByteArray("hi").toHex());
  ASSERT_TRUE(waitUntil([&] { return !atClient.calls.empty(); }));
  EXPECT_EQ(atServer.calls, (std::vector<std::pair<QByteArray, int>>{{"hi", 2}}));
  EXPECT_EQ(atClient.calls, (std::vector<std::pair<QByteArray, int>>{{"hi", 2}}));

  // Ours reaches Node forwarded, naming client 3 as the caller.
  clientEvents.sendMessage("yo");
  const auto message = node.waitFor("message");
  EXPECT_EQ(message.value("hex").toString(), "000003" + QString::fromLatin1(QByteArray("yo").toHex()));
  EXPECT_TRUE(message.value("binary").toBool());

  // A text message is read byte by byte; a proven peer's box that does not
  // open is dropped, and the peer stays.
  std::vector<QByteArray> raw;
  auto rawSub = server->read().listen([&](const NetweavePacket<QByteArray>& p) { raw.push_back(p.data); });
  node.command("text AB");
  ASSERT_TRUE(waitUntil([&] { return !raw.empty(); }));
  EXPECT_EQ(raw[0], QByteArray("AB"));
  EXPECT_EQ(server->clientConnections().size(), 2u);
  node.command("quit");
  EXPECT_EQ(node.waitFor("close").value("code").toInt(), 1000);
  EXPECT_TRUE(waitUntil([&] { return server->clientConnections() == std::set<int>{3}; }));
}

// Only a socket whose first message opens with the session key becomes a
// client; the others are closed before anything but the hello reached them,
// and a socket that takes over a channel cannot open what was sealed for
// the one before.
TEST(SocketTransportTest, StrangersAreTurnedAwayBeforeTheyAreServed) {
  if (auto why = NodePeer::missing(); !why.isEmpty()) FAIL() << why.toStdString();
  SocketServerLimits limits;
  limits.maxMessageBytes = 1024;
  limits.proofTimeout = std::chrono::milliseconds(300);
  auto server = startLoopbackServer(limits);
  int connects = 0;
  auto counting = server->clientConnect().listen([&](const ConnectionEvent&) { ++connects; });
  const QUrl base = server->address();
  const QStringList wrongKey = nodeKey(QByteArray(32, 'k'));
  struct Case {
    const char* what;
    QStringList flags;
    QByteArray first;  // what the peer sends once the server spoke; empty: nothing
    int closeCode;     // 0: refused in the handshake
  };
  const std::vector<Case> cases = {
      {"no key, any bytes", {}, "raw 000000", 1008},
      {"another key", wrongKey, {}, 1008},
      {"silent", {}, {}, 1008},
      {"a web page", {"--origin", "http://127.0.0.1:8080"}, {}, 0},
  };
  for (const auto& c : cases) {
    NodePeer node(base, c.flags);
    if (c.closeCode == 0) {
      EXPECT_EQ(node.waitFor("refused").value("status").toInt(), 403) << c.what;
      continue;
    }
    if (c.flags == wrongKey) {
      EXPECT_FALSE(node.waitFor("unopened").isEmpty()) << c.what;
    }
    if (!c.first.isEmpty()) {
      node.waitFor("message");
      node.command(c.first);
    }
    EXPECT_EQ(node.waitFor("close").value("code").toInt(), 1008) << c.what;
  }
  runPendingDeliveries();
  EXPECT_EQ(connects, 0);
  EXPECT_EQ(server->pendingCount(), 0);

  // Our own client with another key knows at the hello, and says so.
  NetweaveSocketClient stale(withKey(base, QByteArray(32, 'k')));
  std::vector<ClosedEvent> staleClosed;
  auto staleSub = stale.onClosed().listen([&](const ClosedEvent& e) { staleClosed.push_back(e); });
  EXPECT_EQ(failureOfTask(stale.init()),
            "The collaboration server does not open with this link's key; ask for a new link.");
  EXPECT_TRUE(waitUntil([&] { return staleClosed.size() == 1; }));
  // An address without a key is refused before anything connects.
  EXPECT_THROW(NetweaveSocketClient(withoutSessionKey(base)), SessionKeyError);

  // An admitted client that sends more than the cap is cut off.
  NodePeer big(base, nodeKey());
  big.waitFor("hello");
  ASSERT_TRUE(waitUntil([&] { return server->clientConnections() == std::set<int>{2}; }));
  big.command("big 2048");
  EXPECT_EQ(big.waitFor("close").value("code").toInt(), 1009);
  EXPECT_TRUE(waitUntil([&] { return server->clientConnections().empty(); }));

  // A box of a client that left, replayed by a stranger who takes over its
  // channel, proves nothing; the next one there with the key is admitted.
  std::vector<QByteArray> fromTwo;
  auto tap = server->read().listen([&](const NetweavePacket<QByteArray>& p) {
    if (p.channel == 2) fromTwo.push_back(p.data);
  });
  auto gone = std::make_unique<NetweaveSocketClient>(base);
  ASSERT_EQ(failureOfTask(gone->init()), "");
  ASSERT_TRUE(waitUntil([&] { return fromTwo.size() == 1 && server->clientConnections() == std::set<int>{2}; }));
  gone.reset();
  ASSERT_TRUE(waitUntil([&] { return server->clientConnections().empty(); }));
  NodePeer replayer(base);
  replayer.waitFor("message");
  replayer.command("raw " + fromTwo[0].toHex());
  EXPECT_EQ(replayer.waitFor("close").value("code").toInt(), 1008);
  NetweaveSocketClient next(base);
  ASSERT_EQ(failureOfTask(next.init()), "");
  EXPECT_EQ(next.localChannel(), 2);
  EXPECT_TRUE(waitUntil([&] { return server->clientConnections() == std::set<int>{2}; }));
  runPendingDeliveries();
  EXPECT_EQ(connects, 3) << "the three with the key, no one else";
}

TEST(SocketTransportTest, ServerCapsClientsAndDropsASilentHandshake) {
  SocketServerLimits limits;
  limits.maxClients = 1;
  limits.handshakeTimeout = std::chrono::milliseconds(200);
  auto server = startLoopbackServer(limits);

  NetweaveSocketClient first(server->address()), second(server->address());
  ASSERT_EQ(failureOfTask(first.init()), "");
  std::vector<ClosedEvent> secondClosed;
  auto s = second.onClosed().listen([&](const ClosedEvent& e) { secondClosed.push_back(e); });
  failureOfTask(second.init());
  ASSERT_TRUE(waitUntil([&] { return !secondClosed.empty(); }));
  EXPECT_EQ(secondClosed[0].error, QString("The collaboration session is full."));
  EXPECT_TRUE(waitUntil([&] { return server->clientConnections() == std::set<int>{2}; }));

  QTcpSocket silent;
  silent.connectToHost(QHostAddress::LocalHost, server->port());
  ASSERT_TRUE(waitUntil([&] { return silent.state() == QAbstractSocket::ConnectedState; }));
  EXPECT_TRUE(waitUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }, 5000));
}

TEST(SocketTransportTest, APortInUseFailsInitAndLeavesTheServerUnbound) {
  auto first = startLoopbackServer();
  NetweaveSocketServer second(QHostAddress::LocalHost, first->port(), QByteArray(32, 'o'));
  EXPECT_THROW(second.init(), std::runtime_error);
  EXPECT_TRUE(second.isClosed());
  EXPECT_FALSE(second.address().port() > 0);
  EXPECT_EQ(sessionKeyOf(second.address()), QByteArray(32, 'o'));
  // The key is the fragment, in Base64; nothing of it in the path or query.
  EXPECT_EQ(first->shareAddress(QHostAddress("::1")).toString(),
            QString("ws://[::1]:%1/#%2").arg(first->port()).arg(QString::fromLatin1(testSessionKey.toBase64())));
  EXPECT_THROW(NetweaveSocketServer(QHostAddress::LocalHost, 0, QByteArray(31, 'k')), std::invalid_argument);
}

TEST(SocketTransportTest, ClientSharesOneAttemptAndReportsTheEndOnce) {
  auto server = startLoopbackServer();
  NetweaveSocketClient client(server->address());
  int ends = 0;
  auto s = client.onClosed().listen([&](const ClosedEvent&) { ++ends; });
  auto a = client.init();
  auto b = client.init();
  EXPECT_EQ(failureOfTask(std::move(a)), "");
  EXPECT_EQ(failureOfTask(std::move(b)), "");
  ASSERT_TRUE(waitUntil([&] { return server->clientConnections().size() == 1; }));
  EXPECT_TRUE(client.isOpen());

  int disconnects = 0;
  auto d = server->clientDisconnect().listen([&](const ConnectionEvent&) { ++disconnects; });
  server->close();
  EXPECT_TRUE(waitUntil([&] { return ends == 1 && disconnects == 1; }));
  EXPECT_TRUE(server->clientConnect().isClosed());
  EXPECT_THROW(server->init(), std::logic_error);
  EXPECT_FALSE(client.isOpen());
  // Nothing listens any more: a reconnect fails and reports its own end.
  EXPECT_NE(failureOfTask(client.init()), "");
  EXPECT_TRUE(waitUntil([&] { return ends == 2; }));
  client.close();
  EXPECT_EQ(failureOfTask(client.init()), "A closed NetweaveSocketClient cannot be reused.");
}

}  // namespace
}  // namespace quillet
