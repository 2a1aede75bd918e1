#pragma once

#include <fenrow_api/fenrow_protocol.h>
#include <netweave/channel/internal_channel_pipe.h>
#include <netweave/server/netweave_server_mixin.h>
#include <netweave/server/opening_attempt.h>
#include <netweave_crypto/e2ee_netweave_pipe.h>

#include <async_state/async/completer.h>

#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>
#include <set>

#include <qcoro/qcorotask.h>

class QWebSocket;

namespace quillet {

// A connection to a relay server, through which collaborators meet in a
// room without opening a port of their own. It is at once a transport (its
// bytes are relay frames on a WebSocket), an RPC pipe over the relay's own
// functions, and a server transport whose client connections are the
// room's players. The application's traffic goes through its application
// pipe, end-to-end encrypted under a key that travels only in the secure
// address's fragment, never to the relay:
//
//   relay frames -> the `message` function -> InternalChannelPipe (peer id)
//   -> E2EENetweavePipe -> applicationPipe() -> the application's RPC pipe
//
// The relay cannot make up participants: a player it lists becomes a client
// connection only once a box from that player opens with the key (a guest
// sends one, empty, as soon as it is in the room). Nor can it move this
// participant: a room information that names another player or room than
// the first one ends the connection.
class FenrowConnection : public RawNetweavePipe,
                         public NetweaveBase,
                         public NetweaveServerMixin,
                         public NetweaveClientMixin,
                         public RpcNetweavePipeMixin {
 public:
  // From a relay address. With a fragment "ROOM:KEY" (strict Base64 each,
  // a room id and a 32-byte key) it joins that room; without one it makes
  // a fresh key and asks for a new room. Throws FenrowFormatError for any
  // other fragment, before anything connects.
  static std::unique_ptr<FenrowConnection> buildSecure(const QUrl& uri);
  ~FenrowConnection() override;

  // Opens the WebSocket (subprotocol "fenrow-1") and sends the room
  // request. Concurrent calls share one opening. Throws std::logic_error
  // "Connection is closed" once closed.
  QCoro::Task<> init();
  // Completes with the first room information of this connection; fails
  // when the connection closes before one arrives.
  QCoro::Task<RoomInfo> firstRoomInfo() const;
  // Once: removes every player and ends the connection for good.
  void close() override;
  bool isClosed() const override { return !open_; }

  // The room host is player 1.
  bool isServer() const override { return roomInfo_ && roomInfo_->playerId == authorityChannel; }
  const std::optional<RoomInfo>& roomInfo() const { return roomInfo_; }
  BroadcastStream<RoomInfo>& onRoomInfo() { return onRoomInfo_; }

  RawNetweavePipe& applicationPipe() { return application_; }
  // The relay address with the room id (latest room information, else the
  // requested one) as its fragment.
  QUrl address() const;
  // What the other participants need: "fenrow+" and the relay's scheme,
  // the fragment "ROOM:KEY"; the plain address while no room is known.
  QUrl secureAddress() const;
  const QByteArray& key() const { return e2ee_.key(); }
  // The sealed-box counters (E2EENetweavePipe::counters, seedCounters).
  std::map<int, std::uint64_t> boxCounters() const { return e2ee_.counters(); }
  void seedBoxCounters(const std::map<int, std::uint64_t>& counters) { e2ee_.seedCounters(counters); }

  // A relay frame from the WebSocket.
  void onMessage(const QByteArray& data, int channel = anyChannel) override;
  void sendPacket(const QByteArray& data, int channel) override;

 protected:
  void sendRpcFrame(const RpcNetweavePacket& frame, int destination) override {
    sendMessage(frame.toBytes(config()), destination);
  }

 private:
  FenrowConnection(QUrl base, std::optional<QByteArray> roomId, QByteArray key);
  void startOpening();
  void handleRelayEvent(const RpcNetweavePacket& frame);
  void setPlayers(const QByteArray& payload);
  void takeRoomInfo(const QByteArray& payload);
  void listPlayer(int id);
  void unlistPlayer(int id);
  void playerProven(int id);
  void notifyClosed(std::optional<QString> error);
  void closeWith(std::optional<QString> error);
  QUrl webSocketAddress() const;

  QUrl base_;
  std::optional<QByteArray> requestedRoom_;
  InternalChannelPipe channels_;
  E2EENetweavePipe e2ee_;
  RawNetweavePipe application_;
  std::optional<RoomInfo> roomInfo_;
  // The players the relay says are in the room, proven or not.
  std::set<int> listed_;
  BroadcastStream<RoomInfo> onRoomInfo_;
  Completer<RoomInfo> firstRoom_;
  QObject context_;
  std::unique_ptr<QWebSocket> socket_;
  OpeningAttempt opening_;
  bool open_ = false;
  bool closed_ = false;
  bool closeNotified_ = false;
};

}  // namespace quillet
