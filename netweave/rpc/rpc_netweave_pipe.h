#pragma once

#include <netweave/pipe/raw_netweave_pipe.h>
#include <netweave/rpc/rpc_netweave_packet.h>

#include <async_state/core/subscription.h>

#include <QByteArray>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

// Who may call a function: `authority` only the server (channel 1); `any`
// every peer, and on a server only when the call is addressed to everyone.
// A call from channel 0 is never admitted.
enum class RpcNetweaveMode { authority, any };

// The function registry of an RPC pipe (and of the relay connection, which
// speaks the same framing for its own functions). Each function is a simple
// pipe of bytes: what the application writes into it travels as a frame of
// that function's number; what arrives for it comes out of its `read`.
class RpcNetweavePipeMixin {
 public:
  explicit RpcNetweavePipeMixin(RpcConfig config) : config_(config) {}
  RpcNetweavePipeMixin(const RpcNetweavePipeMixin&) = delete;
  RpcNetweavePipeMixin& operator=(const RpcNetweavePipeMixin&) = delete;
  virtual ~RpcNetweavePipeMixin() = default;

  // The pipe of the function, registering it first when it is new; a
  // number registered before keeps its first mode.
  RawNetweavePipe& registerFunction(int function, RpcNetweaveMode mode);
  RawNetweavePipe* getFunction(int function);

  // Sends one call. A server speaks for `receiver` (itself, 1, unless
  // given) to destination `channel`; a client names `channel` as the target
  // the server routes by and sends to `receiver` (0 unless given). Throws
  // the frame's range errors.
  void sendFunction(int function, const QByteArray& data, int channel = anyChannel,
                    std::optional<int> receiver = std::nullopt);
  // callFunction with the packet's function and data, from `channel` or the
  // packet's own channel.
  bool runFunction(const RpcNetweavePacket& packet, std::optional<int> channel = std::nullopt);
  // Delivers a call from `caller` to the function's pipe when admitted.
  bool callFunction(int function, const QByteArray& data, int caller);
  bool isValidCall(int function, int caller, int target = anyChannel) const;

  // What a received call of the function must pass besides its mode before
  // it is run here or forwarded: told the payload and the caller, false
  // drops the call. The application's own limits on what a peer may send.
  using CallGuard = std::function<bool(const QByteArray& data, int caller)>;
  void guardFunction(int function, CallGuard guard);

  virtual bool isServer() const = 0;
  int defaultReceiverChannel() const { return isServer() ? authorityChannel : anyChannel; }
  const RpcConfig& config() const { return config_; }

 protected:
  // Sends a frame down to `destination`: the pipe's sendMessage.
  virtual void sendRpcFrame(const RpcNetweavePacket& frame, int destination) = 0;
  // Whether a received call passes its function's guard (true without one).
  bool passesGuard(int function, const QByteArray& data, int caller) const;

 private:
  struct RpcFunction {
    RpcNetweaveMode mode = RpcNetweaveMode::authority;
    RawNetweavePipe pipe;
    Subscription writes;
    CallGuard guard;
  };

  RpcConfig config_;
  std::map<int, std::unique_ptr<RpcFunction>> functions_;
};

// Bytes below, frames above.
class RpcNetweavePipe : public NetweavePipe<QByteArray, RpcNetweavePacket>, public RpcNetweavePipeMixin {
 public:
  explicit RpcNetweavePipe(RpcConfig config = {}) : RpcNetweavePipeMixin(config) {}

  QByteArray encode(const RpcNetweavePacket& data) override { return data.toBytes(config()); }
  RpcNetweavePacket decode(const QByteArray& data) override { return RpcNetweavePacket::fromBytes(config(), data); }

 protected:
  void sendRpcFrame(const RpcNetweavePacket& frame, int destination) override { sendMessage(frame, destination); }
  // Decodes a frame and publishes it on `read` with `channel`; nothing when
  // it cannot be read.
  std::optional<RpcNetweavePacket> receiveFrame(const QByteArray& data, int channel);
};

// A participant's pipe: runs every frame that arrives as a call from the
// peer the frame names (with the channel field) or from the transport's
// channel (without it), when it passes the function's guard.
class RpcClientNetweavePipe : public RpcNetweavePipe {
 public:
  using RpcNetweavePipe::RpcNetweavePipe;
  bool isServer() const override { return false; }
  void onMessage(const QByteArray& data, int channel = anyChannel) override;
};

// The server's pipe: admits a client's call by its function's mode, target
// and guard, runs it here (target 0 or 1) and forwards it (target n to
// client n; target 0 to every client but the sender), every copy naming the
// sender as caller.
class RpcServerNetweavePipe : public RpcNetweavePipe {
 public:
  using RpcNetweavePipe::RpcNetweavePipe;
  bool isServer() const override { return true; }
  void onMessage(const QByteArray& data, int channel = anyChannel) override;
};

// Addresses the functions of an RPC pipe by the values of an enumeration:
// a value's number is its index, and `rpcMode(value)` (found beside the
// enumeration) its mode.
template <class E, class Base>
class NamedRpcNetweavePipe : public Base {
 public:
  using Base::Base;

  RawNetweavePipe& registerNamedFunction(E name) { return this->registerFunction(int(name), rpcMode(name)); }
  std::vector<RawNetweavePipe*> registerNamedFunctions(std::initializer_list<E> names) {
    std::vector<RawNetweavePipe*> pipes;
    for (E name : names) pipes.push_back(&registerNamedFunction(name));
    return pipes;
  }
  RawNetweavePipe* getNamedFunction(E name) { return this->getFunction(int(name)); }
  void sendNamedFunction(E name, const QByteArray& data, int channel = anyChannel,
                         std::optional<int> receiver = std::nullopt) {
    this->sendFunction(int(name), data, channel, receiver);
  }
};

template <class E>
using NamedRpcClientNetweavePipe = NamedRpcNetweavePipe<E, RpcClientNetweavePipe>;
template <class E>
using NamedRpcServerNetweavePipe = NamedRpcNetweavePipe<E, RpcServerNetweavePipe>;

}  // namespace quillet
