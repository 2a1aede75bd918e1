#pragma once

#include <QtGlobal>

#include <chrono>

namespace quillet {

// What a collaboration server accepts before it has looked at a peer: at
// most this many sockets (proven or not), messages up to this size (a whole
// document from a client is never needed, and the collaboration service
// takes no change of a peer over 16 MiB: what is larger is not even
// assembled),
// this long for the WebSocket handshake of a connection that was opened,
// and this long for the socket's first sealed box, which proves that it
// holds the session key.
struct SocketServerLimits {
  int maxClients = 32;
  qint64 maxMessageBytes = qint64(32) << 20;
  std::chrono::milliseconds handshakeTimeout{5000};
  std::chrono::milliseconds proofTimeout{30000};
};

// A client receives the whole document as one message.
struct SocketClientLimits {
  qint64 maxMessageBytes = qint64(1) << 30;
};

// The close reasons of a refused client (code 1008): a full session, and
// anyone else the server does not admit.
inline constexpr const char* sessionFullReason = "full";
inline constexpr const char* notAdmittedReason = "not admitted";

}  // namespace quillet
