#pragma once

#include <netweave/pipe/netweave_pipe.h>

#include <QByteArray>

namespace quillet {

// The simple pipe over bytes: every RPC function, the relay's application
// pipe, and the base of the transports.
using RawNetweavePipe = SimpleNetweavePipe<QByteArray>;

}  // namespace quillet
