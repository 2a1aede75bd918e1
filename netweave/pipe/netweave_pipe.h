#pragma once

#include <netweave/pipe/broadcast_stream.h>
#include <netweave/pipe/netweave_packet.h>

#include <async_state/core/subscription.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quillet {

// Who sits on whom in a stack, whatever the pipes' types, so that a pipe
// that goes away leaves no dangling link in the pipes around it.
class NetweavePipeNode {
 public:
  NetweavePipeNode() = default;
  NetweavePipeNode(const NetweavePipeNode&) = delete;
  NetweavePipeNode& operator=(const NetweavePipeNode&) = delete;
  virtual ~NetweavePipeNode() = default;

  // Takes `upper` off this pipe; nothing when it is not on it.
  virtual void disconnect(NetweavePipeNode& upper) = 0;

 protected:
  // The pipes this one is connected on top of.
  std::vector<NetweavePipeNode*> lowers_;

  static void addLower(NetweavePipeNode& upper, NetweavePipeNode* lower) {
    if (std::find(upper.lowers_.begin(), upper.lowers_.end(), lower) == upper.lowers_.end())
      upper.lowers_.push_back(lower);
  }
  static void removeLower(NetweavePipeNode& upper, NetweavePipeNode* lower) { std::erase(upper.lowers_, lower); }
};

// A pipe converts between a lower form of a message (I, nearer the wire)
// and an upper form (O, nearer the application). Pipes stack at run time
// with connect; the lowest is a transport.
//
// The stack is synchronous: a message goes down (sendMessage) or up
// (onMessage) through every pipe in one call, so one peer's messages keep
// their order whatever the pipes do. Only the `read` streams, which the
// application listens to, deliver later, through the one delivery queue
// (delivery_queue.h), which keeps that order too.
template <class I, class O>
class NetweavePipe : public NetweavePipeNode {
 public:
  using Lower = I;
  using Upper = O;

  NetweavePipe() : read_(StreamDelivery::Queued), write_(StreamDelivery::Immediate) {}
  ~NetweavePipe() override {
    dispose();
    for (auto* lower : std::vector<NetweavePipeNode*>(lowers_)) lower->disconnect(*this);
  }

  // Every message this pipe decoded, on the channel it came from.
  BroadcastStream<NetweavePacket<O>>& read() { return read_; }
  // Every message this pipe encoded for the pipe below.
  BroadcastStream<NetweavePacket<I>>& write() { return write_; }

  // Both may throw: a failed encode fails the send, a failed decode drops
  // the message.
  virtual I encode(const O& data) = 0;
  virtual O decode(const I& data) = 0;
  // A pipe that carries the channel inside the data overrides these.
  virtual NetweavePacket<I> encodeChannel(const O& data, int channel) { return {encode(data), channel}; }
  virtual NetweavePacket<O> decodeChannel(const I& data, int channel) { return {decode(data), channel}; }
  // Puts encoded data on the network; only transports do anything here.
  virtual void sendPacket(const I& data, int channel) {
    (void)data;
    (void)channel;
  }

  // Sends one message down the stack. A failure to encode or to send, here
  // or in any pipe below, is thrown to the caller; after a failed encode
  // nothing was published.
  void sendMessage(const O& data, int channel = anyChannel) {
    if (write_.isClosed()) throw std::logic_error("Cannot send through a disposed pipe");
    auto raw = encodeChannel(data, channel);
    write_.add(raw);
    sendPacket(raw.data, raw.channel);
  }

  // Receives one message from below. Never throws: data that cannot be
  // decoded is dropped here, and a pipe above that fails on a message
  // affects neither this pipe nor the others above it.
  virtual void onMessage(const I& data, int channel = anyChannel) { receive(data, channel); }

  // Puts `upper` on top of this pipe: what it writes is sent down through
  // this one, what this one decodes climbs to it. Connecting twice is
  // connecting once.
  template <class X>
  void connect(NetweavePipe<O, X>& upper) {
    disconnect(upper);
    Link link;
    link.node = &upper;
    link.deliver = [&upper](const O& data, int channel) { upper.onMessage(data, channel); };
    link.writes = upper.write().listen([this](const NetweavePacket<O>& packet) { sendMessage(packet.data, packet.channel); });
    uppers_.push_back(std::move(link));
    addLower(upper, this);
  }

  void disconnect(NetweavePipeNode& upper) override {
    auto found = std::find_if(uppers_.begin(), uppers_.end(), [&](const Link& link) { return link.node == &upper; });
    if (found == uppers_.end()) return;
    uppers_.erase(found);
    removeLower(upper, this);
  }

  bool hasUpper(const NetweavePipeNode& upper) const {
    return std::any_of(uppers_.begin(), uppers_.end(), [&](const Link& link) { return link.node == &upper; });
  }

  // Lets go of the pipes above (they stay as they are) and closes both
  // streams: a later send fails, later data is dropped.
  void dispose() {
    for (auto& link : uppers_) removeLower(*link.node, this);
    uppers_.clear();
    read_.close();
    write_.close();
  }

  bool isDisposed() const { return read_.isClosed(); }

 protected:
  // The receipt every pipe shares: decode, publish on `read`, hand the
  // result to each pipe above in connection order. False when the message
  // was dropped.
  bool receive(const I& data, int channel) {
    NetweavePacket<O> decoded;
    try {
      decoded = decodeChannel(data, channel);
    } catch (...) {
      return false;
    }
    return publish(decoded);
  }

  // Publishes a decoded packet on `read` and hands it up; false when the
  // pipe is disposed.
  bool publish(const NetweavePacket<O>& decoded) {
    if (read_.isClosed()) return false;
    read_.add(decoded);
    deliverUp(decoded);
    return true;
  }

  void deliverUp(const NetweavePacket<O>& decoded) {
    std::vector<std::pair<NetweavePipeNode*, std::function<void(const O&, int)>>> targets;
    targets.reserve(uppers_.size());
    for (const auto& link : uppers_) targets.emplace_back(link.node, link.deliver);
    for (const auto& [node, deliver] : targets) {
      // One taken off by an earlier one's receipt no longer receives.
      if (!hasUpper(*node)) continue;
      try {
        deliver(decoded.data, decoded.channel);
      } catch (...) {
      }
    }
  }

 private:
  struct Link {
    NetweavePipeNode* node = nullptr;
    std::function<void(const O&, int)> deliver;
    Subscription writes;
  };

  BroadcastStream<NetweavePacket<O>> read_;
  BroadcastStream<NetweavePacket<I>> write_;
  std::vector<Link> uppers_;
};

// A pipe whose two forms are the same and which passes data and channel
// unchanged: the junction points of a stack (every RPC function is one).
template <class T>
class SimpleNetweavePipe : public NetweavePipe<T, T> {
 public:
  T encode(const T& data) override { return data; }
  T decode(const T& data) override { return data; }
};

// Mixed into every transport.
class NetweaveBase {
 public:
  virtual ~NetweaveBase() = default;
  virtual bool isClosed() const = 0;
  bool isOpen() const { return !isClosed(); }
};

}  // namespace quillet
