/*
 * Puts a channel number in front of outgoing data and reads it back from incoming data.
 */
#include <netweave/channel/internal_channel_pipe.h>

namespace quillet {

NetweavePacket<QByteArray> InternalChannelPipe::encodeChannel(const QByteArray& data, int channel) {
  QByteArray out;
  out.reserve(data.size() + 2);
  // Channel 258 becomes the bytes 1 and 2, read back as 1 × 256 + 2.
  out.append(char((channel >> 8) & 0xff));
  out.append(char(channel & 0xff));
  out.append(data);
  return {out, anyChannel};
}

NetweavePacket<QByteArray> InternalChannelPipe::decodeChannel(const QByteArray& data, int channel) {
  if (data.size() < 2) return {data, channel};
  // Unsigned, so bytes from 128 up do not turn negative when combined.
  const auto* raw = reinterpret_cast<const unsigned char*>(data.constData());
  return {data.mid(2), (raw[0] << 8) | raw[1]};
}

}  // namespace quillet
