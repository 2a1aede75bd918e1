/*
 * Runs real connections against a local test relay and checks how a host and its guests meet in a
 * room, exchange sealed messages and are disconnected. Most tests start from a RelayRoom, whose
 * host is already in its room as player 1, and add guests through the host's secure address. To
 * play a misbehaving relay, they send hand-built frames: one function byte, numbered as in
 * FenrowEvent, then the payload with 16-bit big-endian player ids. Since delivery is asynchronous,
 * a test waits for a visible effect, often a later genuine message, before checking that a forged
 * frame changed nothing.
 */
#include <fenrow_api/fenrow_connection.h>
#include <netweave/pipe/delivery_queue.h>

#include <netweave/tests/qt_event_loop.h>

#include <gtest/gtest.h>

#include "test_relay.h"


namespace quillet {
namespace {

using test_support::ensureNetweaveApplication;
using test_support::failureOfTask;
using test_support::TestRelay;
using test_support::waitUntil;

// Drops the RoomInfo so that the wait becomes a Task<>, the same type init() returns, and
// failureOfTask can take either. The connection must outlive the task, which holds just the
// pointer.
QCoro::Task<> awaitRoom(FenrowConnection* connection) { co_await connection->firstRoomInfo(); }

TEST(FenrowAddressTest, AFragmentMustHoldARoomIdAndA32ByteKeyInStrictBase64) {
  const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
  // In order: one part and three parts where split(':') must give two; an empty room id; an empty
  // key; a character outside Base64; and keys that decode properly but to 31 and 33 bytes.
  for (const QString& fragment : QStringList{QStringLiteral("cm9vbQ=="), "cm9vbQ==:" + key + ":x", ":" + key,
                                 QStringLiteral("cm9vbQ==:"), "cm9v*Q==:" + key,
                                 "cm9vbQ==:" + QString::fromLatin1(QByteArray(31, 'k').toBase64()),
                                 "cm9vbQ==:" + QString::fromLatin1(QByteArray(33, 'k').toBase64())}) {
    QUrl url("wss://relay.invalid/");
    url.setFragment(fragment);
    try {
      FenrowConnection::buildSecure(url);
      // Reached when buildSecure accepts the fragment; the message then tells which one it was.
      ADD_FAILURE() << fragment.toStdString();
    } catch (const FenrowFormatError& e) {
      EXPECT_STREQ(e.what(), "Secure Fenrow addresses must include a room id and key");
    }
  }
  // Nothing has to listen at this address, because buildSecure parses it without opening a socket.
  QUrl good("fenrow+ws://127.0.0.1:1/");
  good.setFragment("cm9vbQ==:" + key);
  auto connection = FenrowConnection::buildSecure(good);
  EXPECT_EQ(connection->key(), QByteArray(32, 'k'));
  // address() carries the room id alone; the key appears in secureAddress().
  EXPECT_EQ(connection->address().fragment(), "cm9vbQ==");
}

TEST(RoomInfoTest, ReadsThePlayerAndTheRoom) {
  // Five bytes are the minimum: three unread ones and the player id, leaving the room id empty. In
  // the next case 01 02 gives 1 * 256 + 2 = 258 and the rest is the room; four bytes cut the id
  // short and throw.
  EXPECT_EQ(RoomInfo::fromBytes(QByteArray::fromHex("0000000002")), (RoomInfo{2, {}}));
  EXPECT_EQ(RoomInfo::fromBytes(QByteArray::fromHex("ffffff0102abcd")), (RoomInfo{258, QByteArray::fromHex("abcd")}));
  EXPECT_THROW(RoomInfo::fromBytes(QByteArray::fromHex("00000000")), FenrowFormatError);
  // The value is the position in KickReason, counted from 0, so 3 is hostLeft; 9 lies past the end
  // and becomes unknown.
  EXPECT_EQ(kickReasonFromValue(3), KickReason::hostLeft);
  EXPECT_EQ(kickReasonFromValue(9), KickReason::unknown);
}

// Members are built in order and destroyed in reverse: the application comes before the relay, and
// the host goes away while the relay still exists.
struct RelayRoom {
  RelayRoom() {
    host = FenrowConnection::buildSecure(relay.url());
    EXPECT_EQ(failureOfTask(host->init()), "");
    // init() finishes when the socket is open, before the relay has answered. Without this second
    // wait secureAddress() could still be the plain address, and a guest built from it would ask
    // for a room of its own.
    EXPECT_EQ(failureOfTask(awaitRoom(host.get())), "");
  }
  std::unique_ptr<FenrowConnection> join() {
    auto guest = FenrowConnection::buildSecure(host->secureAddress());
    EXPECT_EQ(failureOfTask(guest->init()), "");
    EXPECT_EQ(failureOfTask(awaitRoom(guest.get())), "");
    return guest;
  }
  // Before the relay: its server needs the application.
  struct ApplicationFirst {
    ApplicationFirst() { ensureNetweaveApplication(); }
  } application;
  TestRelay relay;
  std::unique_ptr<FenrowConnection> host;
};

TEST(FenrowConnectionTest, HostCreatesARoomAndAGuestJoinsFromItsSecureAddress) {
  RelayRoom room;
  EXPECT_TRUE(room.host->isServer());
  EXPECT_EQ(room.relay.subprotocols, std::vector<QString>{"fenrow-1"});
  const QUrl secure = room.host->secureAddress();
  EXPECT_EQ(secure.scheme(), "fenrow+ws");
  EXPECT_EQ(secure.fragment(), QString::fromLatin1(room.relay.roomId.toBase64() + ':' + room.host->key().toBase64()));

  auto guest = room.join();
  EXPECT_FALSE(guest->isServer());
  EXPECT_EQ(guest->roomInfo()->playerId, 2);
  EXPECT_EQ(guest->key(), room.host->key());
  // The guest knows its room before the host has both seen it listed and opened its empty box, so
  // the host's view has to be waited for.
  EXPECT_TRUE(waitUntil([&] { return room.host->clientConnections() == std::set<int>{2}; }));
}

TEST(FenrowConnectionTest, ApplicationTrafficIsSealedAndNamesItsSender) {
  RelayRoom room;
  auto guest = room.join();
  ASSERT_TRUE(waitUntil([&] { return room.host->clientConnections() == std::set<int>{2}; }));
  std::vector<std::pair<QByteArray, int>> atHost, atGuest;
  auto h = room.host->applicationPipe().read().listen(
      [&](const NetweavePacket<QByteArray>& p) { atHost.emplace_back(p.data, p.channel); });
  auto g = guest->applicationPipe().read().listen(
      [&](const NetweavePacket<QByteArray>& p) { atGuest.emplace_back(p.data, p.channel); });

  guest->applicationPipe().sendMessage("a secret stroke", 0);
  // Sending to a player as a client connection is sealed as well.
  room.host->getConnectionInfo(2)->sendMessage("to the guest");
  ASSERT_TRUE(waitUntil([&] { return !atHost.empty() && !atGuest.empty(); }));
  // The channel of a received packet is the sender's player id: 2 for the guest at the host, 1 for
  // the host at the guest.
  EXPECT_EQ(atHost, (std::vector<std::pair<QByteArray, int>>{{"a secret stroke", 2}}));
  EXPECT_EQ(atGuest, (std::vector<std::pair<QByteArray, int>>{{"to the guest", 1}}));
  for (const auto& payload : room.relay.forwarded) {
    EXPECT_FALSE(payload.contains("secret")) << "the relay saw plaintext";
    EXPECT_FALSE(payload.contains("guest")) << "the relay saw plaintext";
  }
  // A box the relay replays, or relabels as from another player, is dropped
  // (the first it forwarded is the guest's proof of the key).
  const QByteArray box = room.relay.forwarded.at(1);
  // Function 0 is a message, followed by the sender's id and the box. The first frame repeats the
  // box under id 2, the second claims it came from player 3.
  room.relay.sendTo(1, QByteArray(1, 0) + QByteArray::fromHex("0002") + box);
  room.relay.sendTo(1, QByteArray(1, 0) + QByteArray::fromHex("0003") + box);
  // This genuine message serves as a marker: it reaches the host behind the two forged frames, so
  // once it is there they have been dealt with, and a count of 2 shows that neither got through.
  guest->applicationPipe().sendMessage("after", 0);
  ASSERT_TRUE(waitUntil([&] { return atHost.size() >= 2; }));
  EXPECT_EQ(atHost.back(), (std::pair<QByteArray, int>{"after", 2}));
  EXPECT_EQ(atHost.size(), 2u);
}

// The relay lists players; a listed player is a client connection only once
// a box from it opens with the room's key, and a list replaces the players
// only when it is whole.
TEST(FenrowConnectionTest, AListedPlayerIsAClientOnlyOnceItsBoxOpens) {
  RelayRoom room;
  std::vector<int> connected;
  auto c = room.host->clientConnect().listen([&](const ConnectionEvent& e) { connected.push_back(e.channel); });
  // Function 8 is the player list: a 16-bit count, then that many 16-bit ids.
  const auto list = [&](const char* hex) { room.relay.sendTo(1, QByteArray(1, 8) + QByteArray::fromHex(hex)); };
  list("000200050006");  // 2 players: 5 and 6, neither of them there
  auto guest = room.join();  // player 2, who proves itself
  ASSERT_TRUE(waitUntil([&] { return room.host->clientConnections() == std::set<int>{2}; }));

  // Someone in the room with another key: listed, never a client.
  QUrl wrongKey = room.host->secureAddress();
  // Keeps the room id, the part before the colon, and puts a different 32-byte key behind it.
  wrongKey.setFragment(wrongKey.fragment().section(':', 0, 0) + ':' + QString::fromLatin1(QByteArray(32, 'k').toBase64()));
  auto stranger = FenrowConnection::buildSecure(wrongKey);
  // Joining succeeds with the wrong key because the join request holds the room id alone; the key
  // is never sent to the relay.
  EXPECT_EQ(failureOfTask(stranger->init()), "");
  EXPECT_EQ(failureOfTask(awaitRoom(stranger.get())), "");
  ASSERT_TRUE(waitUntil([&] { return room.relay.forwarded.size() == 2; })) << "the relay passed on its proof";
  // The guest's proof, relabelled by the relay as from player 5.
  room.relay.sendTo(1, QByteArray(1, 0) + QByteArray::fromHex("0005") + room.relay.forwarded.at(0));
  std::vector<QByteArray> atHost;
  auto h = room.host->applicationPipe().read().listen([&](const NetweavePacket<QByteArray>& p) { atHost.push_back(p.data); });
  guest->applicationPipe().sendMessage("still here", 1);
  ASSERT_TRUE(waitUntil([&] { return atHost.size() == 1; }));
  // Connection events may still be queued, so they are delivered first; otherwise a client added
  // by mistake could go unnoticed in the next check.
  runPendingDeliveries();
  EXPECT_EQ(connected, std::vector<int>{2});

  list("0002000700");  // claims 2, holds 1.5: ignored
  // A whole list replaces the old one. Player 2 is on it and keeps its connection, so no second
  // connect event follows, while 6 is listed without having proved itself.
  list("000200020006");
  ASSERT_TRUE(waitUntil([&] { return room.host->clientConnections() == std::set<int>{2}; }));
  room.relay.sendTo(1, QByteArray(1, 6) + QByteArray::fromHex("0000"));  // player 0 is no player
  // Function 7 reports that a player left, which removes the client and also its proof.
  room.relay.sendTo(1, QByteArray(1, 7) + QByteArray::fromHex("0002"));
  ASSERT_TRUE(waitUntil([&] { return room.host->clientConnections().empty(); }));
  EXPECT_EQ(connected, std::vector<int>{2});
}

// Once in a room a participant stays who it is: the same room information
// again changes nothing, another player or room ends the connection.
TEST(FenrowConnectionTest, AParticipantMovedToAnotherRoomOrPlayerIsDisconnected) {
  RelayRoom room;
  const auto roomInfo = [&](int to, int player, const QByteArray& id) {
    // Function 1, three bytes the client does not read, the player id with its high byte first,
    // then the room id.
    room.relay.sendTo(to, QByteArray(1, 1) + QByteArray(3, '\0') + char(player >> 8) + char(player & 0xff) + id);
  };
  auto guest = room.join();  // player 2
  std::vector<int> senders;
  auto h = room.host->applicationPipe().read().listen([&](const NetweavePacket<QByteArray>& p) { senders.push_back(p.channel); });
  // Equal to what the guest already holds, so takeRoomInfo returns without closing.
  roomInfo(2, 2, room.relay.roomId);
  guest->applicationPipe().sendMessage("same as before", 1);
  ASSERT_TRUE(waitUntil([&] { return senders.size() == 1; }));
  EXPECT_EQ(senders[0], 2);

  struct Case {
    const char* what;
    int player;  // 0: the one it has
    QByteArray room;
  };
  for (const Case& c : {Case{"made the host", 1, room.relay.roomId}, Case{"another player", 9, room.relay.roomId},
                        Case{"another room", 0, "other"}}) {
    auto moved = room.join();
    // Read before the forged frame goes out, as it is both the address to send to and the value
    // that must survive.
    const int was = moved->roomInfo()->playerId;
    std::optional<QString> error;
    // A close without an error is stored as "none", so the wait still ends and the text check
    // below fails with the case's name.
    auto watch = moved->onClosed().listen([&](const ClosedEvent& e) { error = e.error.value_or("none"); });
    roomInfo(was, c.player == 0 ? was : c.player, c.room);
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); })) << c.what;
    EXPECT_TRUE(error->contains("changed this participant's room or player id")) << c.what;
    EXPECT_TRUE(moved->isClosed()) << c.what;
    // The new information is compared with the first and never stored, so the old id remains even
    // after the close.
    EXPECT_EQ(moved->roomInfo()->playerId, was) << c.what;
  }
  EXPECT_TRUE(guest->isOpen());
}

TEST(FenrowConnectionTest, TheRelayEndsTheConnectionByKickOrRefusal) {
  RelayRoom room;
  std::vector<ClosedEvent> closes;
  auto s = room.host->onClosed().listen([&](const ClosedEvent& e) { closes.push_back(e); });
  room.relay.sendTo(1, QByteArray(1, 3));  // kicked, no reason given
  ASSERT_TRUE(waitUntil([&] { return room.host->isClosed() && !closes.empty(); }));
  // The kick has already closed the connection for good, so this call returns early; the
  // deliveries are then run so that a second close event would be counted.
  room.host->close();
  runPendingDeliveries();
  EXPECT_EQ(closes.size(), 1u);
  ASSERT_TRUE(closes[0].error.has_value());
  EXPECT_EQ(failureOfTask(room.host->init()), "Connection is closed");

  // Joining a room the relay does not know fails the wait for the room.
  QUrl wrong = room.relay.url();
  wrong.setFragment("AAAA:" + QString::fromLatin1(QByteArray(32, 'k').toBase64()));
  auto lost = FenrowConnection::buildSecure(wrong);
  // Opening succeeds even for an unknown room, since it ends once the join request is sent. The
  // refusal comes later and fails the wait for the room with the closing text.
  EXPECT_EQ(failureOfTask(lost->init()), "");
  EXPECT_EQ(failureOfTask(awaitRoom(lost.get())), "The relay could not join the room");
}

}  // namespace
}  // namespace quillet
