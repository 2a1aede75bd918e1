/*
 * Writes and reads the header in front of an RPC payload; both directions take the same
 * configuration, since nothing in the frame tells whether a channel follows the function byte.
 */
#include <netweave/rpc/rpc_netweave_packet.h>

#include <string>

namespace quillet {

namespace {

void checkRpcRange(const char* name, int value, int max) {
  if (value < 0 || value > max) {
    throw std::out_of_range("Invalid value for argument \"" + std::string(name) + "\": " + std::to_string(value) +
                            " is not in the range 0.." + std::to_string(max));
  }
}

}  // namespace

QByteArray RpcNetweavePacket::toBytes(const RpcConfig& config) const {
  checkRpcRange("function", function, 255);
  QByteArray out;
  out.reserve(data.size() + 3);
  out.append(char(function));
  if (config.channelField) {
    // Checked only when it is written: without the field, whatever channel the packet holds is
    // left out silently.
    checkRpcRange("channel", channel, 65535);
    // High byte first: channel 513 is written as 2, 1.
    out.append(char((channel >> 8) & 0xff));
    out.append(char(channel & 0xff));
  }
  out.append(data);
  return out;
}

RpcNetweavePacket RpcNetweavePacket::fromBytes(const RpcConfig& config, const QByteArray& bytes) {
  const int header = config.channelField ? 3 : 1;
  // A frame of exactly the header's length is accepted and has an empty payload.
  if (bytes.size() < header) {
    throw RpcFormatError("RPC packet is too short: expected at least " + std::to_string(header) + " bytes, got " +
                         std::to_string(bytes.size()) + ".");
  }
  const auto* raw = reinterpret_cast<const unsigned char*>(bytes.constData());
  RpcNetweavePacket packet;
  packet.function = raw[0];
  packet.channel = config.channelField ? (raw[1] << 8) | raw[2] : 0;
  packet.data = bytes.mid(header);
  return packet;
}

}  // namespace quillet
