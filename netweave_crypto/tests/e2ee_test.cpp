#include <netweave/channel/internal_channel_pipe.h>
#include <netweave/pipe/delivery_queue.h>
#include <netweave_crypto/aes_gcm.h>
#include <netweave_crypto/e2ee_netweave_pipe.h>

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <vector>

namespace quillet {
namespace {

const QByteArray roomKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

// A peer's encryption pipe with a record of what it let through.
struct Peer {
  explicit Peer(int id, QByteArray key = roomKey) : pipe(key) {
    pipe.setLocalChannel(id);
    subscription = pipe.read().listen([this](const NetweavePacket<QByteArray>& p) { opened.emplace_back(p.data, p.channel); });
  }
  QByteArray seal(const QByteArray& data, int target) { return pipe.encodeChannel(data, target).data; }
  // Delivers a box as from `sender` and returns whether it opened.
  bool take(const QByteArray& box, int sender) {
    const auto before = opened.size();
    pipe.onMessage(box, sender);
    runPendingDeliveries();
    return opened.size() > before;
  }
  E2EENetweavePipe pipe;
  std::vector<std::pair<QByteArray, int>> opened;
  Subscription subscription;
};

TEST(E2EENetweavePipeTest, SealsEachMessageAfreshAndKeepsTheChannel) {
  Peer alice(2), bob(3);
  std::vector<int> written;
  auto w = alice.pipe.write().listen([&](const NetweavePacket<QByteArray>& p) { written.push_back(p.channel); });
  alice.pipe.sendMessage("same", 3);
  const auto a = alice.seal("same", 0), b = alice.seal("same", 0);
  EXPECT_EQ(written, std::vector<int>{3});
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), 4 + E2EENetweavePipe::overheadBytes);
  EXPECT_EQ(alice.seal({}, 0).size(), E2EENetweavePipe::overheadBytes);
  EXPECT_TRUE(bob.take(a, 2));
  EXPECT_TRUE(bob.take(b, 2));
  EXPECT_EQ(bob.opened, (std::vector<std::pair<QByteArray, int>>{{"same", 2}, {"same", 2}}));
}

TEST(E2EENetweavePipeTest, RefusesDamagedForgedRelabelledRedirectedAndReplayedBoxes) {
  Peer alice(2), bob(3), carol(4), stranger(3, QByteArray(32, 'k'));
  const QByteArray toBob = alice.seal("for bob", 3);
  const QByteArray toAll = alice.seal("for everyone", 0);
  const auto flipped = [&](int index) {
    QByteArray box = toBob;
    box[index] = char(box[index] ^ 0x01);
    return box;
  };
  struct Case {
    const char* what;
    Peer* receiver;
    QByteArray box;
    int sender;
  };
  const std::vector<Case> cases = {
      {"too short", &bob, toBob.left(E2EENetweavePipe::overheadBytes - 1), 2},
      {"target flipped", &bob, flipped(1), 2},
      {"counter flipped", &bob, flipped(9), 2},
      {"nonce flipped", &bob, flipped(12), 2},
      {"ciphertext flipped", &bob, flipped(E2EENetweavePipe::headerBytes + 12), 2},
      {"tag flipped", &bob, flipped(toBob.size() - 1), 2},
      {"another key", &stranger, toBob, 2},
      {"relabelled sender", &bob, toBob, 4},
      {"redirected to carol", &carol, toBob, 2},
      {"from no peer", &bob, toBob, 0},
      {"own broadcast handed back", &alice, toAll, 2},
  };
  for (const auto& c : cases) EXPECT_FALSE(c.receiver->take(c.box, c.sender)) << c.what;
  EXPECT_TRUE(bob.take(toBob, 2));
  EXPECT_FALSE(bob.take(toBob, 2)) << "replayed";
}

TEST(E2EENetweavePipeTest, ReplayWindowAdmitsLateArrivalsOnceAndForgetsTheVeryOld) {
  Peer alice(2), bob(3);
  std::vector<QByteArray> boxes;
  for (int i = 0; i < 70; ++i) boxes.push_back(alice.seal(QByteArray::number(i), 0));
  EXPECT_TRUE(bob.take(boxes[69], 2));
  EXPECT_TRUE(bob.take(boxes[10], 2));   // 59 behind: late but new
  EXPECT_FALSE(bob.take(boxes[10], 2));  // but only once
  EXPECT_FALSE(bob.take(boxes[5], 2));   // 64 behind: outside the window
  // Each sender counts on its own.
  Peer carol(4);
  EXPECT_TRUE(bob.take(carol.seal("x", 0), 4));
}

// A late joiner's window would start at whatever box it sees first; the
// host's counters seed it, so older boxes of the room stay out even when
// the relay hands them over before anything newer.
TEST(E2EENetweavePipeTest, ALateJoinerSeededWithTheHostsCountersRefusesOlderBoxes) {
  Peer host(1), alice(2), late(3);
  const QByteArray oldFromAlice = alice.seal("old", 0);
  const QByteArray oldFromHost = host.seal("old", 0);
  EXPECT_TRUE(host.take(oldFromAlice, 2));
  const auto counters = host.pipe.counters();
  EXPECT_EQ(counters.size(), 2u);
  late.pipe.seedCounters(counters);
  EXPECT_FALSE(late.take(oldFromAlice, 2));
  EXPECT_FALSE(late.take(oldFromHost, 1));
  EXPECT_TRUE(late.take(alice.seal("new", 0), 2));
  EXPECT_TRUE(late.take(host.seal("new", 0), 1));
  // A sender the host never heard from starts as before.
  Peer carol(4);
  EXPECT_TRUE(late.take(carol.seal("first", 0), 4));
}

// The first box of a peer that opens is its proof of the key; an empty one
// proves and carries nothing. A peer retired (gone from its id) proves
// nothing with what it sealed, even a box this pipe never saw, and whoever
// takes its id counts on above it.
TEST(E2EENetweavePipeTest, AnOpenedBoxProvesItsSenderOnceAndARetiredPeersBoxesStayShut) {
  Peer host(1), alice(2), stranger(2, QByteArray(32, 'k'));
  std::vector<int> proven;
  host.pipe.setPeerProven([&](int peer) { proven.push_back(peer); });
  EXPECT_FALSE(host.take(stranger.seal({}, 1), 2));
  EXPECT_TRUE(proven.empty());
  EXPECT_FALSE(host.take(alice.seal({}, 1), 2)) << "an empty box climbs no further";
  EXPECT_TRUE(host.take(alice.seal("x", 0), 2));
  EXPECT_EQ(proven, std::vector<int>{2});
  EXPECT_TRUE(host.pipe.isProven(2));

  // Alice's clock runs ahead of the next peer's.
  alice.pipe.raiseOwnCounter(E2EENetweavePipe::boxCounter(alice.seal({}, 0)) + 1'000'000'000);
  const QByteArray unseen = alice.seal("held back", 0);
  const QByteArray last = alice.seal("last", 0);
  EXPECT_TRUE(host.take(last, 2));
  const std::uint64_t floor = host.pipe.retirePeer(2);
  EXPECT_EQ(floor, E2EENetweavePipe::boxCounter(last));
  EXPECT_FALSE(host.pipe.isProven(2));
  EXPECT_FALSE(host.take(unseen, 2));

  // The next on id 2 is heard once it counts above the floor, and proves
  // itself anew.
  Peer next(2);
  EXPECT_FALSE(host.take(next.seal("behind", 0), 2));
  next.pipe.raiseOwnCounter(floor);
  EXPECT_TRUE(host.take(next.seal("above", 0), 2));
  EXPECT_EQ(proven, (std::vector<int>{2, 2}));
  // A server's "every client but 3" seals one box for everyone.
  const auto allBut = host.pipe.encodeChannel("all but 3", -3);
  EXPECT_EQ(allBut.channel, -3);
  EXPECT_EQ(E2EENetweavePipe::boxTarget(allBut.data), 0);
  EXPECT_TRUE(alice.take(allBut.data, 1));
}

TEST(E2EENetweavePipeTest, NothingIsSealedBeforeTheOwnIdIsKnown) {
  E2EENetweavePipe pipe(roomKey);
  EXPECT_THROW(pipe.sendMessage("early"), std::logic_error);
  EXPECT_THROW(E2EENetweavePipe(QByteArray(31, 'k')), std::invalid_argument);
}

TEST(E2EENetweavePipeTest, ChannelPrefixBelowCarriesTheTargetDownAndTheSenderUp) {
  // Alice (2) -> her prefix pipe -> the relay, which swaps the target
  // prefix for the sender -> Bob's prefix pipe -> Bob (3).
  InternalChannelPipe aliceWire, bobWire;
  E2EENetweavePipe alice(roomKey), bob(roomKey);
  alice.setLocalChannel(2);
  bob.setLocalChannel(3);
  aliceWire.connect(alice);
  bobWire.connect(bob);
  std::vector<QByteArray> relayed;
  auto w = aliceWire.write().listen([&](const NetweavePacket<QByteArray>& p) {
    EXPECT_EQ(p.channel, 0);
    EXPECT_EQ(p.data.left(2), QByteArray::fromHex("0003"));
    relayed.push_back(QByteArray::fromHex("0002") + p.data.mid(2));
  });
  std::vector<std::pair<QByteArray, int>> atBob;
  auto r = bob.read().listen([&](const NetweavePacket<QByteArray>& p) { atBob.emplace_back(p.data, p.channel); });
  alice.sendMessage("hello", 3);
  ASSERT_EQ(relayed.size(), 1u);
  bobWire.onMessage(relayed[0], 1);
  runPendingDeliveries();
  EXPECT_EQ(atBob, (std::vector<std::pair<QByteArray, int>>{{"hello", 2}}));
}

// Node's crypto module, as a second implementation of AES-256-GCM.
QByteArray nodeGcm(const QStringList& arguments, int* exitCode) {
  QProcess node;
  node.start("node", QStringList{NETWEAVE_GCM_PEER} + arguments);
  node.waitForFinished(30000);
  *exitCode = node.exitCode();
  return QByteArray::fromHex(node.readAllStandardOutput().trimmed());
}

TEST(E2EENetweavePipeTest, NodeOpensOurBoxesAndWeOpenNodes) {
  if (QStandardPaths::findExecutable("node").isEmpty()) FAIL() << "node is not installed";
  Peer alice(2), bob(3);
  const QByteArray box = alice.seal("sealed by us \xe2\x9c\x93", 3);
  const QByteArray header = box.left(E2EENetweavePipe::headerBytes);
  const QByteArray nonce = box.mid(E2EENetweavePipe::headerBytes, 12);
  const QByteArray sealed = box.mid(E2EENetweavePipe::headerBytes + 12);
  const QString aad = QString::fromLatin1((QByteArray::fromHex("0002") + header).toHex());
  int code = -1;
  EXPECT_EQ(nodeGcm({"open", roomKey.toHex(), nonce.toHex(), aad, sealed.toHex()}, &code),
            QByteArray("sealed by us \xe2\x9c\x93"));
  EXPECT_EQ(code, 0);
  // The same box claimed for sender 4 does not open in Node either.
  nodeGcm({"open", roomKey.toHex(), nonce.toHex(), "0004" + aad.mid(4), sealed.toHex()}, &code);
  EXPECT_EQ(code, 1);

  // Node seals for Bob from sender 5 (target 3, counter 7).
  const QByteArray nodeHeader = QByteArray::fromHex("00030000000000000007");
  const QByteArray nodeNonce = QByteArray::fromHex("a1a2a3a4a5a6a7a8a9aaabac");
  const QByteArray nodeSealed = nodeGcm({"seal", roomKey.toHex(), nodeNonce.toHex(),
                                         (QByteArray::fromHex("0005") + nodeHeader).toHex(), QByteArray("by node").toHex()},
                                        &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(nodeSealed, aes_gcm::seal(roomKey, nodeNonce, QByteArray::fromHex("0005") + nodeHeader, "by node"));
  EXPECT_TRUE(bob.take(nodeHeader + nodeNonce + nodeSealed, 5));
  EXPECT_EQ(bob.opened.back().first, QByteArray("by node"));
  EXPECT_FALSE(bob.take(nodeHeader + nodeNonce + nodeSealed, 5)) << "replayed";
}

}  // namespace
}  // namespace quillet
