/*
 * Checks how the server side keeps its table of client connections: which channel a newcomer gets,
 * whom a send reaches, and what is reported when a connection is replaced or the server closes.
 * Recording connections stand in for real clients and note what they are sent and how often they
 * are closed. Connect and disconnect events are queued, so runPendingDeliveries has to run before
 * the log is read, while sends reach the connections directly.
 */
#include <netweave/pipe/delivery_queue.h>

#include <gtest/gtest.h>

#include "memory_transport.h"

#include <vector>

namespace quillet {
namespace {

// A connection that records what it is sent.
class RecordingConnection : public ConnectionInfo {
 public:
  void sendMessage(const QByteArray& data) override { received.push_back(data); }
  void close() override { ++closes; }
  std::vector<QByteArray> received;
  int closes = 0;
};

// Puts both streams into one list, with the sign telling them apart, so a test can check the order
// of a disconnect against a connect.
struct ConnectionLog {
  explicit ConnectionLog(NetweaveServerMixin& server)
      : connects(server.clientConnect().listen([this](const ConnectionEvent& e) { events.push_back(e.channel); })),
        disconnects(server.clientDisconnect().listen([this](const ConnectionEvent& e) { events.push_back(-e.channel); })) {}
  std::vector<int> events;  // +channel connect, -channel disconnect
  Subscription connects, disconnects;
};

TEST(NetweaveServerMixinTest, AllocatesTheLowestFreeClientChannel) {
  test_support::MemoryServer server;
  // Leaves a gap at 4, which the next connection without a channel has to fill before 6 is used.
  // Freeing 2 then makes 2 the lowest again.
  for (int channel : {2, 3, 5}) server.addClientConnection(std::make_shared<RecordingConnection>(), channel);
  EXPECT_EQ(server.addClientConnection(std::make_shared<RecordingConnection>()), 4);
  server.removeConnection(2);
  EXPECT_EQ(server.addClientConnection(std::make_shared<RecordingConnection>()), 2);
  EXPECT_EQ(server.clientConnections(), (std::set<int>{2, 3, 4, 5}));
}

TEST(NetweaveServerMixinTest, ReplacingAChannelDisconnectsTheOldConnectionFirst) {
  test_support::MemoryServer server;
  ConnectionLog log(server);
  auto old = std::make_shared<RecordingConnection>();
  server.addClientConnection(old, 7);
  server.addClientConnection(std::make_shared<RecordingConnection>(), 7);
  // Channel 9 has no connection: the call returns false and adds no event to the list checked
  // below.
  EXPECT_FALSE(server.removeConnection(9));
  runPendingDeliveries();
  EXPECT_EQ(log.events, (std::vector<int>{7, -7, 7}));
  EXPECT_EQ(old->closes, 1);
}

// Channel 0 means all clients, -3 all but 3, and 3 that client alone. Channel 1 is the server
// itself and 9 is nobody, so these two sends reach no client and do not throw.
TEST(NetweaveServerMixinTest, SendsRouteToOneAllOrAllButOne) {
  test_support::MemoryServer server;
  std::map<int, std::shared_ptr<RecordingConnection>> clients;
  for (int channel : {2, 3, 4}) {
    clients[channel] = std::make_shared<RecordingConnection>();
    server.addClientConnection(clients[channel], channel);
  }
  server.sendPacket("all", 0);
  server.sendPacket("not3", -3);
  server.sendPacket("only3", 3);
  server.sendPacket("server", 1);
  server.sendPacket("gone", 9);
  EXPECT_EQ(clients[2]->received, (std::vector<QByteArray>{"all", "not3"}));
  EXPECT_EQ(clients[3]->received, (std::vector<QByteArray>{"all", "only3"}));
  EXPECT_EQ(clients[4]->received, (std::vector<QByteArray>{"all", "not3"}));
}

TEST(NetweaveServerMixinTest, CloseEndsEveryConnectionAndBothStreams) {
  test_support::MemoryServer server;
  ConnectionLog log(server);
  auto a = std::make_shared<RecordingConnection>(), b = std::make_shared<RecordingConnection>();
  server.addClientConnection(a);
  server.addClientConnection(b);
  server.closeServer();
  // A second close must change nothing: the two connections are closed once each, and no
  // disconnect is reported twice.
  server.closeServer();
  runPendingDeliveries();
  // The disconnects were queued before the streams closed, and they still have to arrive.
  EXPECT_EQ(log.events, (std::vector<int>{2, 3, -2, -3}));
  EXPECT_EQ(a->closes + b->closes, 2);
  EXPECT_TRUE(server.clientConnect().isClosed());
  EXPECT_TRUE(server.clientDisconnect().isClosed());
  // A closed server takes no one in and answers with 0, which is not a client channel.
  EXPECT_EQ(server.addClientConnection(std::make_shared<RecordingConnection>()), 0);
}

}  // namespace
}  // namespace quillet
