/*
 * Runs the transport between two real processes: this one hosts, and a child process joins through
 * the server's address, key included. The child sends its own events and returns each one it
 * receives wrapped in "echo", so a single received list shows the order in both directions.
 */
#include <netweave/pipe/raw_json_netweave_plugin.h>
#include <netweave/rpc/rpc_netweave_pipe.h>

#include <QProcess>

#include "socket_test_support.h"

namespace quillet {
namespace {

using test_support::startLoopbackServer;
using test_support::waitUntil;

// Two of our processes: this one hosts, the peer joins; each sends a run of
// document events while the other's arrive, and each side gets the other's
// in the order they were sent.
TEST(SocketTwoProcessTest, PeersExchangeDocumentEventsInOrder) {
  constexpr int count = 300;
  auto server = startLoopbackServer();
  RpcServerNetweavePipe rpc;
  RawJsonNetweavePlugin events;
  server->applicationPipe().connect(rpc);
  rpc.registerFunction(0, RpcNetweaveMode::any).connect(events);
  std::vector<std::pair<JsonValue, int>> received;
  auto s = events.read().listen([&](const NetweavePacket<JsonValue>& p) { received.emplace_back(p.data, p.channel); });

  QProcess peer;
  peer.setProcessChannelMode(QProcess::ForwardedChannels);
  peer.start(QStringLiteral(NETWEAVE_ECHO_PEER), {server->address().toString(), QString::number(count)});
  // Events go out only once the peer is a client, since it can echo only what reaches it.
  ASSERT_TRUE(waitUntil([&] { return !server->clientConnections().empty(); }));
  std::vector<JsonValue> sent;
  for (int i = 0; i < count; ++i) {
    sent.push_back(JsonValue(JsonObject({{"type", JsonValue("pageChanged")}, {"hostIndex", JsonValue(i)}})));
    events.sendMessage(sent.back());
  }
  // 600 messages in all: 300 of the peer's own and 300 echoes.
  ASSERT_TRUE(waitUntil([&] { return received.size() == 2 * count; }, 20000)) << received.size();

  std::vector<JsonValue> own, echoed;
  // The two kinds may interleave freely; splitting them keeps the order within each, which is what
  // the checks below compare.
  for (const auto& [value, caller] : received) {
    // The only client holds channel 2, the first one given out.
    EXPECT_EQ(caller, 2);
    if (const auto* echo = value.toObject().find("echo")) {
      echoed.push_back(*echo);
    } else {
      own.push_back(value);
    }
  }
  // Must hold before the loop indexes up to count.
  ASSERT_EQ(own.size(), std::size_t(count));
  for (int i = 0; i < count; ++i) EXPECT_EQ(own[i].toObject().find("peerIndex")->toInteger(), i);
  EXPECT_EQ(echoed, sent);

  // Closing the connection makes the peer quit its event loop with code 0; it exits with 2 when it
  // cannot join.
  server->close();
  EXPECT_TRUE(peer.waitForFinished(10000));
  EXPECT_EQ(peer.exitCode(), 0);
}

}  // namespace
}  // namespace quillet
