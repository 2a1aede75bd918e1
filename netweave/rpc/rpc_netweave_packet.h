#pragma once

#include <QByteArray>

#include <stdexcept>

namespace quillet {

// The framing of one RPC pipe: whether frames carry the 2-byte channel.
// The WebSocket pipes do; the pipes over a relay, which routes by itself,
// do not.
struct RpcConfig {
  bool channelField = true;
};

// A frame that cannot be read (too short for its header).
class RpcFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One RPC frame: the function's number, a channel (in a client's frame the
// target the server routes by; in a server's frame the peer it speaks for)
// and the payload, opaque here. On the wire: the function byte, the channel
// as 16 bits big-endian when the configuration has the field, then the data
// to the end; the transport delimits the frame.
struct RpcNetweavePacket {
  int function = 0;
  int channel = 0;
  QByteArray data;

  // Throws std::out_of_range naming "function" or "channel" for a value the
  // wire form cannot carry.
  QByteArray toBytes(const RpcConfig& config) const;
  // Throws RpcFormatError for a frame shorter than its header. Without the
  // channel field the channel is 0.
  static RpcNetweavePacket fromBytes(const RpcConfig& config, const QByteArray& bytes);

  RpcNetweavePacket withChannel(int newChannel) const { return {function, newChannel, data}; }
  bool operator==(const RpcNetweavePacket&) const = default;
};

}  // namespace quillet
