/*
 * Checks remote calls from their byte form up to a server and three clients joined in memory. A
 * frame holds a function number, an optional peer channel and the data; the channel names the
 * target on the way to the server and the caller on the way to a client. The server decides
 * whether a call runs and is passed on, and a receiving client checks it again. In the rig the
 * server is peer 1 and clientPeers[i] is peer i + 2. Delivery is queued, so runPendingDeliveries
 * comes before the expectations.
 */
#include <netweave/channel/internal_channel_pipe.h>
#include <netweave/pipe/delivery_queue.h>
#include <netweave/rpc/rpc_netweave_pipe.h>

#include <gtest/gtest.h>

#include "memory_transport.h"

#include <vector>

namespace quillet {
namespace {

using test_support::joinMemoryServer;
using test_support::MemoryClient;
using test_support::MemoryServer;

// Takes ints so that values such as 0xff can be written plainly; the cast keeps the low byte of
// each.
QByteArray bytesOf(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(char(v));
  return out;
}

TEST(RpcNetweavePacketTest, WireFormTable) {
  struct Case {
    RpcNetweavePacket packet;
    bool channelField;
    QByteArray bytes;
  };
  // The function takes one byte and the channel two, high byte first: 258 is 1 * 256 + 2 and so
  // becomes 01 02. Without the channel field the data follows the function directly, and the
  // channel reads back as 0, which is why those rows use channel 0.
  const std::vector<Case> cases = {
      {{3, 2, bytesOf({9})}, true, bytesOf({0x03, 0x00, 0x02, 0x09})},
      {{3, 0, bytesOf({9})}, false, bytesOf({0x03, 0x09})},
      {{255, 65535, {}}, true, bytesOf({0xff, 0xff, 0xff})},
      {{0, 258, bytesOf({1, 2})}, true, bytesOf({0x00, 0x01, 0x02, 0x01, 0x02})},
      {{7, 0, {}}, false, bytesOf({0x07})},
  };
  // Each row is checked in both directions, so writer and reader cannot drift apart in the same
  // way unnoticed.
  for (const auto& c : cases) {
    const RpcConfig config{c.channelField};
    EXPECT_EQ(c.packet.toBytes(config), c.bytes);
    EXPECT_EQ(RpcNetweavePacket::fromBytes(config, c.bytes), c.packet);
  }
}

TEST(RpcNetweavePacketTest, ShortFramesAndOutOfRangeFieldsAreRefused) {
  try {
    RpcNetweavePacket::fromBytes({true}, bytesOf({0x01, 0x00}));
    FAIL();
  } catch (const RpcFormatError& e) {
    EXPECT_STREQ(e.what(), "RPC packet is too short: expected at least 3 bytes, got 2.");
  }
  // Without the channel field the smallest frame is the single function byte, so an empty one is
  // still too short.
  EXPECT_THROW(RpcNetweavePacket::fromBytes({false}, {}), RpcFormatError);
  // Fails when toBytes returns normally, and otherwise looks for the field's name in quotes in the
  // message, so an error about the wrong field does not pass.
  const auto check = [](RpcNetweavePacket packet, bool field, const char* name) {
    try {
      packet.toBytes({field});
      ADD_FAILURE() << name;
    } catch (const std::out_of_range& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("\"") + name + "\""), std::string::npos) << e.what();
    }
  };
  check({256, 0, {}}, true, "function");
  check({-1, 0, {}}, false, "function");
  check({1, 65536, {}}, true, "channel");
  check({1, -2, {}}, true, "channel");
  // The channel is not written when its field is off, so a value that would not fit is not
  // refused.
  EXPECT_NO_THROW((RpcNetweavePacket{1, -2, {}}.toBytes({false})));
}

// Going down, the target moves into a two-byte prefix and the packet itself goes to channel 0.
// Coming up from channel 1, the prefix becomes the channel again: 01 02 09 gives data 09 from 258.
// A message shorter than the prefix keeps its bytes and its channel, and one that is exactly the
// prefix, 00 05, gives empty data from 5.
TEST(InternalChannelPipeTest, PrefixTable) {
  InternalChannelPipe pipe;
  const auto down = pipe.encodeChannel(bytesOf({9}), 258);
  EXPECT_EQ(down.data, bytesOf({1, 2, 9}));
  EXPECT_EQ(down.channel, 0);
  struct Case {
    QByteArray in;
    int channel;
    QByteArray out;
    int outChannel;
  };
  for (const auto& c : std::vector<Case>{{bytesOf({1, 2, 9}), 1, bytesOf({9}), 258},
                                         {bytesOf({7}), 1, bytesOf({7}), 1},
                                         {bytesOf({0, 5}), 1, {}, 5},
                                         {{}, 3, {}, 3}}) {
    const auto up = pipe.decodeChannel(c.in, c.channel);
    EXPECT_EQ(up.data, c.out);
    EXPECT_EQ(up.channel, c.outChannel);
  }
}

enum class TestEvent { shout, command, note };
// Gives command to the authority alone and leaves shout and note open to any peer, so the tests
// have both kinds of function. The enum's integer value serves as the function number in hand-made
// frames.
RpcNetweaveMode rpcMode(TestEvent e) { return e == TestEvent::command ? RpcNetweaveMode::authority : RpcNetweaveMode::any; }

// A server and three clients over memory, each with the three functions,
// recording what every function delivers (data and caller).
struct RpcRig {
  using Calls = std::vector<std::pair<QByteArray, int>>;
  struct Peer {
    NetweavePipe<QByteArray, RpcNetweavePacket>* pipe = nullptr;
    std::map<TestEvent, Calls> calls;
    std::vector<Subscription> subscriptions;
  };

  // Connects each client to its pipe before it joins the server. The peers are resized to their
  // final count before watch runs, because the listeners hold references into that vector and
  // growing it later would leave them dangling.
  RpcRig() {
    server.connect(serverPipe);
    for (int i = 0; i < 3; ++i) {
      clients.push_back(std::make_unique<MemoryClient>(server));
      clientPipes.push_back(std::make_unique<NamedRpcClientNetweavePipe<TestEvent>>());
      clients[i]->connect(*clientPipes[i]);
      joinMemoryServer(server, *clients[i]);
    }
    watch(serverPeer, serverPipe);
    clientPeers.resize(3);
    for (int i = 0; i < 3; ++i) watch(clientPeers[i], *clientPipes[i]);
  }

  template <class Pipe>
  void watch(Peer& peer, Pipe& pipe) {
    peer.pipe = &pipe;
    for (auto e : {TestEvent::shout, TestEvent::command, TestEvent::note}) {
      // The event is captured by value because the loop variable ends with each turn; the peer is
      // captured by reference and has to outlive its subscriptions.
      peer.subscriptions.push_back(pipe.registerNamedFunction(e).read().listen(
          [&peer, e](const NetweavePacket<QByteArray>& p) { peer.calls[e].emplace_back(p.data, p.channel); }));
    }
  }

  MemoryServer server;
  NamedRpcServerNetweavePipe<TestEvent> serverPipe;
  std::vector<std::unique_ptr<MemoryClient>> clients;
  std::vector<std::unique_ptr<NamedRpcClientNetweavePipe<TestEvent>>> clientPipes;
  // The peers are declared last, so they and their subscriptions are destroyed before the pipes
  // they listen to.
  Peer serverPeer;
  std::vector<Peer> clientPeers;
};

// The second registration asks for the looser mode and must not get it: peer 2 stays refused and
// peer 1, the server, stays allowed.
TEST(RpcNetweavePipeTest, RegisteringTwiceKeepsTheFirstPipeAndMode) {
  RpcClientNetweavePipe pipe;
  auto& first = pipe.registerFunction(4, RpcNetweaveMode::authority);
  auto& again = pipe.registerFunction(4, RpcNetweaveMode::any);
  EXPECT_EQ(&first, &again);
  EXPECT_FALSE(pipe.isValidCall(4, 2));
  EXPECT_TRUE(pipe.isValidCall(4, 1));
  EXPECT_FALSE(pipe.isValidCall(5, 1));  // not registered
  EXPECT_FALSE(pipe.isValidCall(4, 0));  // no caller
}

TEST(RpcNetweavePipeTest, ClientCallToEveryoneRunsOnTheServerAndEveryOtherClient) {
  RpcRig rig;
  rig.clientPipes[0]->getNamedFunction(TestEvent::shout)->sendMessage("hi");
  runPendingDeliveries();
  using Calls = RpcRig::Calls;
  EXPECT_EQ(rig.serverPeer.calls[TestEvent::shout], (Calls{{"hi", 2}}));
  // The caller does not get its own call back; the server runs it and passes it to the other two,
  // still naming peer 2 as the caller.
  EXPECT_TRUE(rig.clientPeers[0].calls[TestEvent::shout].empty());
  EXPECT_EQ(rig.clientPeers[1].calls[TestEvent::shout], (Calls{{"hi", 2}}));
  EXPECT_EQ(rig.clientPeers[2].calls[TestEvent::shout], (Calls{{"hi", 2}}));
}

// Three refusals for three reasons: the function belongs to the authority, the target is the
// server alone, and the target is one other client. None of them may run on any peer, so a refused
// call is not forwarded either.
TEST(RpcNetweavePipeTest, ServerRefusesWhatAClientMayNotCallAndDoesNotForwardIt) {
  RpcRig rig;
  // An authority function from a client, to everyone.
  rig.clientPipes[0]->sendNamedFunction(TestEvent::command, "take over");
  // An any function addressed to the server alone, and to one client.
  rig.clientPipes[0]->sendNamedFunction(TestEvent::note, "only you", 1);
  rig.clientPipes[0]->sendNamedFunction(TestEvent::note, "only 3", 3);
  runPendingDeliveries();
  EXPECT_TRUE(rig.serverPeer.calls[TestEvent::command].empty());
  EXPECT_TRUE(rig.serverPeer.calls[TestEvent::note].empty());
  for (auto& peer : rig.clientPeers) {
    EXPECT_TRUE(peer.calls[TestEvent::command].empty());
    EXPECT_TRUE(peer.calls[TestEvent::note].empty());
  }
}

// A call its function's guard refuses is neither run on the server nor
// passed on; a client's guard refuses what the server passes it.
TEST(RpcNetweavePipeTest, AGuardedFunctionRunsAndForwardsOnlyWhatItsGuardLetsThrough) {
  RpcRig rig;
  std::vector<std::pair<QByteArray, int>> weighed;
  // Records whatever it is asked about, so the test can also see that the server's guard is asked
  // once per call. "too long" has 8 bytes and is refused; "no" and "ok" have 2 and pass.
  const auto small = [&](const QByteArray& data, int caller) {
    weighed.emplace_back(data, caller);
    return data.size() < 4;
  };
  rig.serverPipe.guardFunction(int(TestEvent::shout), small);
  // Sits on peer 4 only, so "no" still runs on the server and on peer 3, and peer 4 is left with
  // "ok".
  rig.clientPipes[2]->guardFunction(int(TestEvent::shout), [](const QByteArray& data, int) { return data != "no"; });
  for (const char* text : {"too long", "no", "ok"}) rig.clientPipes[0]->getNamedFunction(TestEvent::shout)->sendMessage(text);
  runPendingDeliveries();
  using Calls = RpcRig::Calls;
  EXPECT_EQ(weighed, (Calls{{"too long", 2}, {"no", 2}, {"ok", 2}}));
  EXPECT_EQ(rig.serverPeer.calls[TestEvent::shout], (Calls{{"no", 2}, {"ok", 2}}));
  EXPECT_EQ(rig.clientPeers[1].calls[TestEvent::shout], (Calls{{"no", 2}, {"ok", 2}}));
  EXPECT_EQ(rig.clientPeers[2].calls[TestEvent::shout], (Calls{{"ok", 2}}));
}

TEST(RpcNetweavePipeTest, ClientMayAddressAnAnyFunctionToEveryoneOnly) {
  // A frame aimed at client 3 is refused; the one to everyone reaches 3
  // naming the sender.
  RpcRig rig;
  for (int target : {3, 0}) {
    // Sent on the transport directly, below the client's RPC pipe, so the server's own check is
    // what is tested. The data repeats the target, which shows that "0" got through and "3" did
    // not.
    rig.clients[0]->sendPacket(RpcNetweavePacket{int(TestEvent::note), target, QByteArray::number(target)}.toBytes({}), 0);
  }
  runPendingDeliveries();
  EXPECT_EQ(rig.clientPeers[1].calls[TestEvent::note], (RpcRig::Calls{{"0", 2}}));
  EXPECT_EQ(rig.serverPeer.calls[TestEvent::note], (RpcRig::Calls{{"0", 2}}));
}

TEST(RpcNetweavePipeTest, ServerSpeaksForAPeerAndClientsRunAuthorityCallsOnlyFromTheServer) {
  RpcRig rig;
  // The server sends command to client 3 alone, then a note on behalf of client 2.
  rig.serverPipe.sendNamedFunction(TestEvent::command, "do", 3);
  // The third argument is the target and the fourth the peer spoken for, so peer 4 sees the call
  // as coming from 2 although the server sent it.
  rig.serverPipe.sendNamedFunction(TestEvent::note, "from 2", 4, 2);
  runPendingDeliveries();
  using Calls = RpcRig::Calls;
  EXPECT_EQ(rig.clientPeers[1].calls[TestEvent::command], (Calls{{"do", 1}}));
  EXPECT_TRUE(rig.clientPeers[0].calls[TestEvent::command].empty());
  EXPECT_EQ(rig.clientPeers[2].calls[TestEvent::note], (Calls{{"from 2", 2}}));

  // A frame that claims another client for an authority function is not run.
  rig.clients[0]->onMessage(RpcNetweavePacket{int(TestEvent::command), 3, "forged"}.toBytes({}));
  runPendingDeliveries();
  EXPECT_TRUE(rig.clientPeers[0].calls[TestEvent::command].empty());
}

TEST(RpcNetweavePipeTest, OnePeersCallsArriveInTheOrderSentAcrossFunctions) {
  RpcRig rig;
  std::vector<QByteArray> order;
  // Both listeners write to one list, with the function's letter in front, so the list shows order
  // across functions and not just within one.
  auto s1 = rig.clientPipes[1]->getNamedFunction(TestEvent::shout)->read().listen(
      [&](const NetweavePacket<QByteArray>& p) { order.push_back("s" + p.data); });
  auto s2 = rig.clientPipes[1]->getNamedFunction(TestEvent::note)->read().listen(
      [&](const NetweavePacket<QByteArray>& p) { order.push_back("n" + p.data); });
  std::vector<QByteArray> expected;
  for (int i = 0; i < 200; ++i) {
    // Every third call is a note, so the sequence starts n0, s1, s2, n3 and keeps switching
    // between the two functions.
    const auto fn = i % 3 ? TestEvent::shout : TestEvent::note;
    rig.clientPipes[0]->sendNamedFunction(fn, QByteArray::number(i));
    expected.push_back((fn == TestEvent::shout ? "s" : "n") + QByteArray::number(i));
  }
  runPendingDeliveries();
  EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace quillet
