/*
 * Routes calls between numbered functions and the peers of an RPC pipe. What is written into a
 * function's pipe is framed and sent down the stack; a received frame is decoded, published on
 * `read`, checked against the function's mode and guard, and only then handed to the function's
 * pipe. A client just runs what it admits, while a server also forwards calls to other clients.
 */
#include <netweave/rpc/rpc_netweave_pipe.h>

#include <cstdlib>

namespace quillet {

RawNetweavePipe& RpcNetweavePipeMixin::registerFunction(int function, RpcNetweaveMode mode) {
  if (auto found = functions_.find(function); found != functions_.end()) return found->second->pipe;
  auto entry = std::make_unique<RpcFunction>();
  entry->mode = mode;
  // What is written into the function's pipe becomes a call of it.
  entry->writes = entry->pipe.write().listen([this, function](const NetweavePacket<QByteArray>& packet) {
    // The packet's channel is the destination on a server but the routing target inside the frame
    // on a client. Written for channel 5, a server's frame names 1 and goes to client 5; a
    // client's frame names 5 and goes down on channel 0.
    if (isServer()) {
      sendRpcFrame({function, authorityChannel, packet.data}, packet.channel);
    } else {
      sendRpcFrame({function, packet.channel, packet.data}, defaultReceiverChannel());
    }
  });
  auto& pipe = entry->pipe;
  functions_.emplace(function, std::move(entry));
  return pipe;
}

RawNetweavePipe* RpcNetweavePipeMixin::getFunction(int function) {
  auto found = functions_.find(function);
  return found == functions_.end() ? nullptr : &found->second->pipe;
}

void RpcNetweavePipeMixin::sendFunction(int function, const QByteArray& data, int channel,
                                        std::optional<int> receiver) {
  if (isServer()) {
    sendRpcFrame({function, receiver.value_or(authorityChannel), data}, channel);
  } else {
    sendRpcFrame({function, channel, data}, receiver.value_or(anyChannel));
  }
}

bool RpcNetweavePipeMixin::runFunction(const RpcNetweavePacket& packet, std::optional<int> channel) {
  return callFunction(packet.function, packet.data, channel.value_or(packet.channel));
}

bool RpcNetweavePipeMixin::callFunction(int function, const QByteArray& data, int caller) {
  // Checks registration and mode again, but not the guard, so a receiving pipe must apply the
  // guard before it comes here.
  if (!isValidCall(function, caller)) return false;
  functions_.at(function)->pipe.onMessage(data, caller);
  return true;
}

bool RpcNetweavePipeMixin::isValidCall(int function, int caller, int target) const {
  auto found = functions_.find(function);
  if (found == functions_.end() || caller == anyChannel) return false;
  switch (found->second->mode) {
    case RpcNetweaveMode::authority:
      return caller == authorityChannel;
    case RpcNetweaveMode::any:
      // Callers that pass no target, such as a client's receipt, always meet this condition; on a
      // server a call aimed at client 5 fails it.
      return target == anyChannel;
  }
  return false;
}

// The function must be registered first, as a guard for an unknown number is discarded. A later
// guard replaces the earlier one.
void RpcNetweavePipeMixin::guardFunction(int function, CallGuard guard) {
  if (auto found = functions_.find(function); found != functions_.end()) found->second->guard = std::move(guard);
}

bool RpcNetweavePipeMixin::passesGuard(int function, const QByteArray& data, int caller) const {
  auto found = functions_.find(function);
  if (found == functions_.end() || !found->second->guard) return true;
  try {
    return found->second->guard(data, caller);
  } catch (...) {
    // A guard that throws counts as a refusal, so the exception never reaches the transport.
    return false;
  }
}

std::optional<RpcNetweavePacket> RpcNetweavePipe::receiveFrame(const QByteArray& data, int channel) {
  std::optional<RpcNetweavePacket> frame;
  try {
    frame = RpcNetweavePacket::fromBytes(config(), data);
  } catch (...) {
    return std::nullopt;
  }
  // Listeners and upper pipes get the frame before mode and guard are checked, so `read` also
  // carries calls that are refused afterwards. A disposed pipe stops here and runs nothing.
  if (!publish({*frame, channel})) return std::nullopt;
  return frame;
}

void RpcClientNetweavePipe::onMessage(const QByteArray& data, int channel) {
  auto frame = receiveFrame(data, channel);
  if (!frame) return;
  const int caller = config().channelField ? frame->channel : channel;
  if (!isValidCall(frame->function, caller) || !passesGuard(frame->function, frame->data, caller)) return;
  runFunction(*frame, caller);
}

void RpcServerNetweavePipe::onMessage(const QByteArray& data, int channel) {
  auto frame = receiveFrame(data, anyChannel);
  if (!frame) return;
  const int target = std::abs(frame->channel);
  // The caller becomes the channel the transport reported; the one in the frame served only as the
  // target.
  const auto call = frame->withChannel(channel);
  if (!isValidCall(call.function, channel, target) || !passesGuard(call.function, call.data, channel)) return;
  if (target == anyChannel || target == authorityChannel) runFunction(call);
  if (target == authorityChannel) return;
  try {
    // A negative destination leaves out the sender: a call to everyone from client 3 goes to -3,
    // which is every client but 3.
    sendMessage(call, target == anyChannel ? -channel : target);
  } catch (...) {
    // A forward that fails (a closed pipe) drops the call; the sender is
    // another peer and cannot be told.
  }
}

}  // namespace quillet
