/*
 * Maps each collaboration function to the peers that may call it, and names to connection
 * technologies.
 */
#include <application/services/networking/network_event.h>

#include <QString>

namespace quillet {

RpcNetweaveMode rpcMode(NetworkEvent event) {
  switch (event) {
    case NetworkEvent::init:
    case NetworkEvent::connections:
    case NetworkEvent::joinState:
      return RpcNetweaveMode::authority;
    case NetworkEvent::event:
    case NetworkEvent::user:
    case NetworkEvent::undo:
    case NetworkEvent::redo:
      return RpcNetweaveMode::any;
  }
  // Reached only by a value outside the enum, which gets the narrower mode.
  return RpcNetweaveMode::authority;
}

// Matches exactly, case included, so "websocket" gives nullopt.
std::optional<ConnectionTechnology> connectionTechnologyFromName(const QString& name) {
  if (name == QStringLiteral("fenrow")) return ConnectionTechnology::fenrow;
  if (name == QStringLiteral("webSocket")) return ConnectionTechnology::webSocket;
  return std::nullopt;
}

}  // namespace quillet
