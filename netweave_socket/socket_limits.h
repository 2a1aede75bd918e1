#pragma once

#include <QtGlobal>

#include <chrono>

namespace quillet {

// What a collaboration server accepts before it has looked at a peer: at
// most this many clients, messages up to this size (a whole document from
// a client is never needed; its events carry images at most), and this long
// for the WebSocket handshake of a connection that was opened.
struct SocketServerLimits {
  int maxClients = 32;
  qint64 maxMessageBytes = qint64(128) << 20;
  std::chrono::milliseconds handshakeTimeout{5000};
};

// A client receives the whole document as one message.
struct SocketClientLimits {
  qint64 maxMessageBytes = qint64(1) << 30;
};

// The query key of the share address that carries the session secret.
inline constexpr const char* sessionQueryKey = "session";
// The close reasons of a refused client (code 1008): a full session, and
// anyone else the server does not admit.
inline constexpr const char* sessionFullReason = "full";
inline constexpr const char* notAdmittedReason = "not admitted";

}  // namespace quillet
