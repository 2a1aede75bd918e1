/*
 * Checks how pipes stacked on one another pass messages along. A message sent on an upper pipe is
 * encoded on its way down to the transport, and one handed to onMessage is decoded on its way up.
 * Small pipes defined here play the transport, a pipe that fails and one that changes the bytes.
 * Stream deliveries wait in a queue shared by the pipes, so the tests call runPendingDeliveries
 * before they look for what arrived, while the wire is recorded at once.
 */
#include <netweave/pipe/delivery_queue.h>
#include <netweave/pipe/raw_json_netweave_plugin.h>
#include <netweave/pipe/raw_netweave_pipe.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace quillet {
namespace {

using Packets = std::vector<std::pair<QByteArray, int>>;

// Records what a pipe's stream delivers.
template <class T>
struct StreamLog {
  // The listener keeps a pointer to this log, so the log must stay where it was built. The seen
  // vector is declared before the subscription, so it exists when the listener is registered and
  // is destroyed after it.
  explicit StreamLog(BroadcastStream<NetweavePacket<T>>& stream)
      : subscription(stream.listen([this](const NetweavePacket<T>& p) { seen.emplace_back(p.data, p.channel); })) {}
  std::vector<std::pair<T, int>> seen;
  Subscription subscription;
};

// A transport that records what reaches the wire.
class WirePipe : public RawNetweavePipe {
 public:
  void sendPacket(const QByteArray& data, int channel) override {
    // Throws before recording, so a failed send leaves the wire list as it was.
    if (failSends) throw std::runtime_error("wire down");
    wire.emplace_back(data, channel);
  }
  Packets wire;
  bool failSends = false;
};

// A pipe that refuses everything it is given.
class RefusingPipe : public RawNetweavePipe {
 public:
  QByteArray decode(const QByteArray&) override { throw std::runtime_error("cannot read"); }
  QByteArray encode(const QByteArray&) override { throw std::runtime_error("cannot write"); }
};

// A pipe that prefixes a tag going down and strips it going up.
class TagPipe : public RawNetweavePipe {
 public:
  QByteArray encode(const QByteArray& data) override { return "t" + data; }
  QByteArray decode(const QByteArray& data) override {
    // Going up, "ty" becomes "y", while "junk" has no tag and throws, which gives the tests a
    // message that fails to decode halfway up the stack.
    if (!data.startsWith('t')) throw std::runtime_error("untagged");
    return data.mid(1);
  }
};

TEST(NetweavePipeTest, ConnectingTwiceSendsOnceAndDisconnectCutsBothWays) {
  WirePipe wire;
  RawNetweavePipe upper;
  wire.connect(upper);
  // A second link to the same pipe would put "a" on the wire twice.
  wire.connect(upper);
  upper.sendMessage("a", 4);
  EXPECT_EQ(wire.wire, (Packets{{"a", 4}}));

  StreamLog<QByteArray> upperRead(upper.read());
  wire.onMessage("b", 7);
  runPendingDeliveries();
  EXPECT_EQ(upperRead.seen, (Packets{{"b", 7}}));

  wire.disconnect(upper);
  upper.sendMessage("c");
  wire.onMessage("d");
  runPendingDeliveries();
  // Both counts stay at 1 from the exchange before the disconnect: "c" did not go down and "d" did
  // not come up.
  EXPECT_EQ(wire.wire.size(), 1u);
  EXPECT_EQ(upperRead.seen.size(), 1u);
}

// The decode error of one upper pipe has to stay with that pipe: onMessage returns normally, and
// the sibling and the transport's own read stream still get "m" on channel 3.
TEST(NetweavePipeTest, FailingUpperPipeDoesNotStopItsSiblingOrTheReadBelow) {
  WirePipe wire;
  RefusingPipe refusing;
  RawNetweavePipe second;
  wire.connect(refusing);
  wire.connect(second);
  StreamLog<QByteArray> below(wire.read()), refused(refusing.read()), reached(second.read());
  wire.onMessage("m", 3);
  runPendingDeliveries();
  EXPECT_EQ(below.seen, (Packets{{"m", 3}}));
  EXPECT_TRUE(refused.seen.empty());
  EXPECT_EQ(reached.seen, (Packets{{"m", 3}}));
}

TEST(NetweavePipeTest, StackEncodesDownAndDecodesUpWithTheChannelUnchanged) {
  WirePipe wire;
  TagPipe tag;
  RawNetweavePipe top;
  wire.connect(tag);
  tag.connect(top);
  top.sendMessage("x", -3);
  // The tag pipe changes the bytes only, so the negative target -3 reaches the wire as it was
  // given.
  EXPECT_EQ(wire.wire, (Packets{{"tx", -3}}));

  StreamLog<QByteArray> topRead(top.read());
  wire.onMessage("ty", 9);
  wire.onMessage("junk", 9);  // dropped at the tag pipe, without a report
  wire.onMessage("tz", 2);
  runPendingDeliveries();
  EXPECT_EQ(topRead.seen, (Packets{{"y", 9}, {"z", 2}}));
}

// Two pipes take turns receiving, so a separate queue for each pipe could give 1, 3, 2. The
// expected 1, 2, 3 needs one queue for both.
TEST(NetweavePipeTest, ReadDeliversAfterTheCallReturnsInArrivalOrderAcrossPipes) {
  WirePipe a, b;
  std::vector<QByteArray> order;
  auto sa = a.read().listen([&](const NetweavePacket<QByteArray>& p) { order.push_back(p.data); });
  auto sb = b.read().listen([&](const NetweavePacket<QByteArray>& p) { order.push_back(p.data); });
  a.onMessage("1");
  b.onMessage("2");
  a.onMessage("3");
  // Nothing may run inside onMessage itself, so a listener is not re-entered by the code that
  // feeds the pipe.
  EXPECT_TRUE(order.empty());
  runPendingDeliveries();
  EXPECT_EQ(order, (std::vector<QByteArray>{"1", "2", "3"}));
}

TEST(NetweavePipeTest, SendFailuresReachTheSenderAndAFailedEncodePublishesNothing) {
  WirePipe wire;
  RefusingPipe refusing;
  wire.connect(refusing);
  StreamLog<QByteArray> written(refusing.write());
  EXPECT_THROW(refusing.sendMessage("a"), std::runtime_error);
  EXPECT_TRUE(written.seen.empty());

  RawNetweavePipe upper;
  wire.connect(upper);
  // This time encoding succeeds and the transport fails, and that error too has to pass up through
  // the upper pipe to whoever called sendMessage.
  wire.failSends = true;
  EXPECT_THROW(upper.sendMessage("b"), std::runtime_error);
}

TEST(NetweavePipeTest, DisposedPipeRefusesSendsAndDropsWhatArrives) {
  WirePipe wire;
  RawNetweavePipe upper;
  wire.connect(upper);
  StreamLog<QByteArray> upperRead(upper.read());
  wire.dispose();
  // After dispose the two directions differ: sending throws a logic_error to the caller, while an
  // arriving message is dropped silently.
  EXPECT_THROW(wire.sendMessage("a"), std::logic_error);
  wire.onMessage("b");
  runPendingDeliveries();
  EXPECT_TRUE(upperRead.seen.empty());
  // The pipe above is referenced, not owned: it still works on its own.
  upper.onMessage("c");
  runPendingDeliveries();
  EXPECT_EQ(upperRead.seen.size(), 1u);
}

TEST(NetweavePipeTest, AnUpperPipeThatGoesAwayLeavesNoLinkBehind) {
  WirePipe wire;
  {
    RawNetweavePipe upper;
    wire.connect(upper);
    EXPECT_TRUE(wire.hasUpper(upper));
  }
  wire.onMessage("after");  // would reach a destroyed pipe if the link stayed
  runPendingDeliveries();
  {
    WirePipe lower;
    auto upper = std::make_unique<RawNetweavePipe>();
    lower.connect(*upper);
    // Destroying the upper pipe while the lower one lives has to remove the link from the lower
    // side, or the next onMessage would follow a dangling reference.
    upper.reset();
    lower.onMessage("x");
  }
  SUCCEED();
}

TEST(RawJsonNetweavePluginTest, NullIsFourBytesAndBadInputNeverReachesRead) {
  RawJsonNetweavePlugin json;
  EXPECT_EQ(json.encode(JsonValue()), QByteArray("null"));
  EXPECT_TRUE(json.decode("null").isNull());

  std::vector<JsonValue> seen;
  auto s = json.read().listen([&](const NetweavePacket<JsonValue>& p) { seen.push_back(p.data); });
  // The bytes ff and fe cannot occur in UTF-8. The last of the three messages holds c3 a9, a valid
  // two-byte character, so it alone is published.
  json.onMessage(QByteArray("\"\xff\xfe\""));  // not UTF-8
  json.onMessage("{\"a\":");                   // not JSON
  json.onMessage("{\"a\":[1,true,\"\xc3\xa9\"]}");
  runPendingDeliveries();
  // An ASSERT, because the next line indexes seen[0] and must not run on an empty vector.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].toObject().find("a")->toArray().size(), 3u);
}

}  // namespace
}  // namespace quillet
