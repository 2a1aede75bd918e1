#pragma once

namespace quillet {

// Channel numbers shared by the whole library: 0 is any peer (on sending,
// all of them; on receiving, none named), 1 the authority (the server, or
// the host of a relay room), 2 to 65535 the clients; -n, on a server's send,
// every client but n.
inline constexpr int anyChannel = 0;
inline constexpr int authorityChannel = 1;
inline constexpr int firstClientChannel = 2;
inline constexpr int lastClientChannel = 65535;

// One message on a stream, with the channel of the peer it is for or from.
template <class T>
struct NetweavePacket {
  T data;
  int channel = anyChannel;
};

}  // namespace quillet
