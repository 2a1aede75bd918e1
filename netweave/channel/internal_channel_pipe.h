#pragma once

#include <netweave/pipe/raw_netweave_pipe.h>

namespace quillet {

// Carries a message's channel inside it, as 2 bytes big-endian in front of
// the data, so one relay function can address and name every peer. Down,
// the prefix is the low 16 bits of the channel given from above and the
// result leaves on channel 0; up, the prefix becomes the channel. Data too
// short for a prefix passes up unchanged on its incoming channel.
class InternalChannelPipe : public RawNetweavePipe {
 public:
  NetweavePacket<QByteArray> encodeChannel(const QByteArray& data, int channel) override;
  NetweavePacket<QByteArray> decodeChannel(const QByteArray& data, int channel) override;
};

}  // namespace quillet
