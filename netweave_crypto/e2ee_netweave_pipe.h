#pragma once

#include <netweave/pipe/raw_netweave_pipe.h>
#include <netweave_crypto/replay_window.h>

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <map>
#include <set>

namespace quillet {

// Seals every message with AES-256-GCM under a key that only the peers
// hold, so a relay or a network between them sees sealed boxes only. It
// sits above the pipe that names peers (the channel going down is the
// target, coming up the sender), and binds both into each box, so a relay
// can neither relabel who sent a box nor redirect it, and a per-sender
// counter, so it cannot replay one.
//
// A box: the target (2 bytes, big-endian), the sender's counter (8 bytes,
// big-endian), a random 12-byte nonce, the ciphertext and the 16-byte tag;
// the associated data is the sender (2 bytes) followed by the target and
// the counter as they stand in the box. 38 bytes longer than its message.
//
// A box that opens proves that its sender holds the key: the first one of
// each peer is reported (setPeerProven), and that is what makes a peer of
// a player a relay lists or of a socket that connected. A box of an empty
// message proves its sender and carries nothing: it climbs no further.
class E2EENetweavePipe : public RawNetweavePipe {
 public:
  static constexpr int headerBytes = 10;
  static constexpr int overheadBytes = headerBytes + 12 + 16;

  // `key`: 32 bytes. Throws std::invalid_argument for any other length.
  explicit E2EENetweavePipe(QByteArray key);

  // The own peer id, which the sender binds into its boxes and a receiver
  // compares a box's target with. Nothing can be sent before it is known.
  void setLocalChannel(int channel) { localChannel_ = channel; }
  int localChannel() const { return localChannel_; }
  const QByteArray& key() const { return key_; }

  // The last counter of every sender this pipe took a box from, and its
  // own last one: what a host hands a joining peer.
  std::map<int, std::uint64_t> counters() const;
  // A joining peer's start: boxes at or below these counters are refused,
  // whether or not this pipe saw them (a relay may feed a late joiner
  // older boxes of the room).
  void seedCounters(const std::map<int, std::uint64_t>& counters);
  // The own counters go on above `floor`: what a peer that takes over an
  // id is told, so its boxes stay above those of whoever had it before.
  void raiseOwnCounter(std::uint64_t floor);

  // Told of a peer the first time a box from it opens.
  void setPeerProven(std::function<void(int peer)> listener) { peerProven_ = std::move(listener); }
  bool isProven(int peer) const { return proven_.contains(peer); }
  // The peer left: whoever comes under its id next proves itself again.
  void forgetPeer(int peer) { proven_.erase(peer); }
  // forgetPeer, and no box the peer sealed so far opens any more. Returns
  // the counter its successor's boxes must lie above (0 when it sent none).
  std::uint64_t retirePeer(int peer);

  // A negative channel (a server's "every client but n") seals the box for
  // everyone and passes the channel on. Throws std::logic_error before the
  // own id is known.
  NetweavePacket<QByteArray> encodeChannel(const QByteArray& data, int channel) override;
  // Throws SealedBoxError for a box that is short, forged, sealed under
  // another key, for another peer, or seen before.
  NetweavePacket<QByteArray> decodeChannel(const QByteArray& data, int channel) override;
  void onMessage(const QByteArray& data, int channel = anyChannel) override;

  // The target and the counter a box names in its header, unchecked.
  static int boxTarget(const QByteArray& box);
  static std::uint64_t boxCounter(const QByteArray& box);

 private:
  QByteArray key_;
  int localChannel_ = 0;
  std::uint64_t nextCounter_;
  std::map<int, ReplayWindow> windows_;
  std::set<int> proven_;
  std::function<void(int)> peerProven_;
};

}  // namespace quillet
