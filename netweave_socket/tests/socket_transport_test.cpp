#include <netweave/pipe/delivery_queue.h>
#include <netweave/rpc/rpc_netweave_pipe.h>

#include <QTcpSocket>
#include <QUrlQuery>

#include "socket_test_support.h"

namespace quillet {
namespace {

using test_support::NodePeer;
using test_support::failureOfTask;
using test_support::startLoopbackServer;
using test_support::waitUntil;

QUrl withSecret(QUrl url, const QString& secret) {
  QUrlQuery query;
  if (!secret.isNull()) query.addQueryItem("session", secret);
  url.setQuery(query);
  return url;
}

// What a function pipe delivers: data and caller.
struct CallLog {
  explicit CallLog(RawNetweavePipe& pipe)
      : subscription(pipe.read().listen([this](const NetweavePacket<QByteArray>& p) { calls.emplace_back(p.data, p.channel); })) {}
  std::vector<std::pair<QByteArray, int>> calls;
  Subscription subscription;
};

TEST(SocketTransportTest, NodeClientReachesChannelTwoAndSeesForwarding) {
  if (auto why = NodePeer::missing(); !why.isEmpty()) FAIL() << why.toStdString();
  auto server = startLoopbackServer();
  RpcServerNetweavePipe serverRpc;
  server->connect(serverRpc);
  CallLog atServer(serverRpc.registerFunction(0, RpcNetweaveMode::any));

  NodePeer node(server->address());
  node.waitFor("open");
  ASSERT_TRUE(waitUntil([&] { return server->clientConnections() == std::set<int>{2}; }));

  NetweaveSocketClient client(server->address());
  ASSERT_EQ(failureOfTask(client.init()), "");
  RpcClientNetweavePipe clientRpc;
  client.connect(clientRpc);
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

  // A text message is read byte by byte.
  std::vector<QByteArray> raw;
  auto rawSub = server->read().listen([&](const NetweavePacket<QByteArray>& p) { raw.push_back(p.data); });
  node.command("text AB");
  ASSERT_TRUE(waitUntil([&] { return !raw.empty(); }));
  EXPECT_EQ(raw[0], QByteArray("AB"));
  node.command("quit");
  EXPECT_EQ(node.waitFor("close").value("code").toInt(), 1000);
  EXPECT_TRUE(waitUntil([&] { return server->clientConnections() == std::set<int>{3}; }));
}

TEST(SocketTransportTest, StrangersAreTurnedAwayBeforeTheyAreServed) {
  if (auto why = NodePeer::missing(); !why.isEmpty()) FAIL() << why.toStdString();
  SocketServerLimits limits;
  limits.maxMessageBytes = 1024;
  auto server = startLoopbackServer(limits);
  int connects = 0;
  auto counting = server->clientConnect().listen([&](const ConnectionEvent&) { ++connects; });
  const QUrl base = server->address();
  struct Case {
    const char* what;
    QUrl url;
    QStringList extra;
    int closeCode;  // 0: refused in the handshake
  };
  const std::vector<Case> cases = {
      {"no secret", withSecret(base, QString()), {}, 1008},
      {"wrong secret", withSecret(base, "s3cret-for-testS"), {}, 1008},
      {"a prefix of the secret", withSecret(base, "s3cret"), {}, 1008},
      {"a web page", base, {"--origin", "http://127.0.0.1:8080"}, 0},
  };
  for (const auto& c : cases) {
    NodePeer node(c.url, c.extra);
    if (c.closeCode == 0) {
      EXPECT_EQ(node.waitFor("refused").value("status").toInt(), 403) << c.what;
    } else {
      EXPECT_EQ(node.waitFor("close").value("code").toInt(), c.closeCode) << c.what;
      EXPECT_EQ(node.count("message"), 0) << c.what;
    }
  }
  runPendingDeliveries();
  EXPECT_EQ(connects, 0);

  // Our own client, with an old link, is told so.
  NetweaveSocketClient stale(withSecret(base, "an-old-secret"));
  std::vector<ClosedEvent> staleClosed;
  auto staleSub = stale.onClosed().listen([&](const ClosedEvent& e) { staleClosed.push_back(e); });
  failureOfTask(stale.init());
  ASSERT_TRUE(waitUntil([&] { return !staleClosed.empty(); }));
  EXPECT_EQ(staleClosed[0].error, QString("The collaboration server refused this link; ask for a new one."));

  // An admitted client that sends more than the cap is cut off.
  NodePeer big(base);
  big.waitFor("open");
  big.command("big 2048");
  EXPECT_EQ(big.waitFor("close").value("code").toInt(), 1009);
  EXPECT_TRUE(waitUntil([&] { return server->clientConnections().empty(); }));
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
  EXPECT_EQ(server->clientConnections(), std::set<int>{2});

  QTcpSocket silent;
  silent.connectToHost(QHostAddress::LocalHost, server->port());
  ASSERT_TRUE(waitUntil([&] { return silent.state() == QAbstractSocket::ConnectedState; }));
  EXPECT_TRUE(waitUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }, 5000));
}

TEST(SocketTransportTest, APortInUseFailsInitAndLeavesTheServerUnbound) {
  auto first = startLoopbackServer();
  NetweaveSocketServer second(QHostAddress::LocalHost, first->port(), QStringLiteral("other"));
  EXPECT_THROW(second.init(), std::runtime_error);
  EXPECT_TRUE(second.isClosed());
  EXPECT_FALSE(second.address().port() > 0);
  EXPECT_TRUE(second.address().toString().contains("session=other"));
  EXPECT_EQ(first->shareAddress(QHostAddress("::1")).toString(),
            QString("ws://[::1]:%1/?session=s3cret-for-tests").arg(first->port()));
  EXPECT_THROW(NetweaveSocketServer(QHostAddress::LocalHost, 0, QString()), std::invalid_argument);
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
