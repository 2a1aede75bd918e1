#pragma once

// The functions of the collaboration protocol, numbered by their place.

#include <netweave/rpc/rpc_netweave_pipe.h>

#include <optional>

class QString;

namespace quillet {

enum class NetworkEvent {
  // One document event (JSON), from any peer.
  event,
  // The whole document as archive bytes, from the server: the first one
  // completes a join, later ones rebuild the document.
  init,
  // The ids of everyone connected (JSON array), from the server.
  connections,
  // A participant's presence (JSON), from any peer.
  user,
  undo,
  redo,
  // Sent by the server just before a joining client's `init`: the last
  // event number of each sender that the document already holds, and on a
  // relay the last sealed-box counter of each sender the host saw, so the
  // client neither applies an event twice nor takes an older box of the
  // room after it joined.
  joinState,
};

RpcNetweaveMode rpcMode(NetworkEvent event);

// How a session travels: through a relay, end-to-end encrypted, or over a
// WebSocket server of one participant.
enum class ConnectionTechnology { fenrow, webSocket };

std::optional<ConnectionTechnology> connectionTechnologyFromName(const QString& name);

}  // namespace quillet
