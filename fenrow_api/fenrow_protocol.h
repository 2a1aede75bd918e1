#pragma once

#include <netweave/rpc/rpc_netweave_pipe.h>

#include <QByteArray>

#include <stdexcept>

namespace quillet {

// The relay's functions towards the client, by number.
enum class FenrowEvent {
  message,
  roomInfo,
  welcome,
  kicked,
  roomJoinFailed,
  roomCreationFailed,
  playerJoined,
  playerLeft,
  playerList,
};

// Every relay function comes from the relay itself.
inline RpcNetweaveMode rpcMode(FenrowEvent) { return RpcNetweaveMode::authority; }

// The client's commands towards the relay (the function byte of a frame).
enum class FenrowCommand { message = 0, joinRoom = 1, createRoom = 3 };

enum class KickReason { roomClosed, kicked, banned, hostLeft, unknown };
KickReason kickReasonFromValue(int value);

// A relay answer that cannot be read, or an address that does not name a room.
class FenrowFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The own player id and the room's id, as the relay reports them: 3 bytes
// this client does not read, the player id (16 bits, big-endian), the room
// id to the end.
struct RoomInfo {
  int playerId = 0;
  QByteArray roomId;
  static RoomInfo fromBytes(const QByteArray& bytes);
  bool operator==(const RoomInfo&) const = default;
};

}  // namespace quillet
