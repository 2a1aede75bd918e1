/*
 * Seals messages on their way down and opens them on their way up, with a counter per sender that
 * refuses a box seen before. Sending needs the own peer id, because it is part of what the tag
 * covers. An arriving box passes the cheap checks on length, sender, target and counter before it
 * is decrypted, and changes the sender's counter record and proven state only after it has opened.
 * The counters can be handed to a joining peer and raised when an id changes hands.
 */
#include <netweave_crypto/e2ee_netweave_pipe.h>

#include <netweave_crypto/aes_gcm.h>

#include <QDateTime>
#include <QtEndian>

#include <stdexcept>

namespace quillet {

namespace {

// Two bytes, high byte first, so 258 becomes 01 02. The cast keeps 16 bits, so encodeChannel and
// decodeChannel check the range before they call this.
QByteArray e2eePeerId(int channel) {
  QByteArray out(2, Qt::Uninitialized);
  qToBigEndian<quint16>(quint16(channel), out.data());
  return out;
}

}  // namespace

E2EENetweavePipe::E2EENetweavePipe(QByteArray key)
    : key_(std::move(key)),
      // Counting from the clock, so a peer that comes back into a room with
      // the same id goes on above what the others saw of it before.
      nextCounter_(std::uint64_t(QDateTime::currentMSecsSinceEpoch()) * 1000) {
  // Reads the member, since the parameter has already been moved from.
  if (key_.size() != aes_gcm::keyBytes) throw std::invalid_argument("The end-to-end key must be 32 bytes");
}

std::map<int, std::uint64_t> E2EENetweavePipe::counters() const {
  std::map<int, std::uint64_t> out;
  // A sender whose window has no highest counter yet is left out instead of being reported as 0.
  for (const auto& [sender, window] : windows_)
    if (auto highest = window.highest()) out[sender] = *highest;
  if (localChannel_ > 0) out[localChannel_] = nextCounter_ - 1;
  return out;
}

void E2EENetweavePipe::seedCounters(const std::map<int, std::uint64_t>& counters) {
  for (const auto& [sender, counter] : counters)
    if (sender != localChannel_) windows_[sender].raiseFloor(counter);
}

void E2EENetweavePipe::raiseOwnCounter(std::uint64_t floor) {
  // Only moves forward: with the next counter at 40, a floor of 50 makes it 51, while a floor of
  // 30 changes nothing.
  if (floor >= nextCounter_) nextCounter_ = floor + 1;
}

std::uint64_t E2EENetweavePipe::retirePeer(int peer) {
  forgetPeer(peer);
  auto found = windows_.find(peer);
  if (found == windows_.end()) return 0;
  const std::uint64_t top = found->second.top();
  // The window stays in the map with its floor raised, because erasing it would let the old boxes
  // of this id open again.
  if (top > 0) found->second.raiseFloor(top);
  return top;
}

int E2EENetweavePipe::boxTarget(const QByteArray& box) {
  return box.size() < 2 ? -1 : int(qFromBigEndian<quint16>(box.constData()));
}

std::uint64_t E2EENetweavePipe::boxCounter(const QByteArray& box) {
  return box.size() < headerBytes ? 0 : qFromBigEndian<quint64>(box.constData() + 2);
}

NetweavePacket<QByteArray> E2EENetweavePipe::encodeChannel(const QByteArray& data, int channel) {
  if (localChannel_ <= 0 || localChannel_ > 0xffff) {
    throw std::logic_error("Cannot seal a message before the own peer id is known");
  }
  if (channel < -0xffff || channel > 0xffff) throw std::out_of_range("End-to-end target out of range");
  // Every client but one receives the same box, sealed for everyone.
  QByteArray header = e2eePeerId(channel < 0 ? anyChannel : channel);
  header.resize(headerBytes);
  // The counter goes up before sealing, so a failure there leaves a gap in the numbers but does
  // not use one twice. It fills bytes 2 to 9, after the target.
  qToBigEndian<quint64>(nextCounter_++, header.data() + 2);
  const QByteArray nonce = aes_gcm::randomBytes(aes_gcm::nonceBytes);
  const QByteArray sealed = aes_gcm::seal(key_, nonce, e2eePeerId(localChannel_) + header, data);
  return {header + nonce + sealed, channel};
}

NetweavePacket<QByteArray> E2EENetweavePipe::decodeChannel(const QByteArray& data, int channel) {
  if (data.size() < overheadBytes) throw SealedBoxError("Sealed box too short");
  if (channel <= 0 || channel > 0xffff) throw SealedBoxError("Sealed box from no peer");
  // Our own broadcast, handed back by the relay, is no peer's message.
  if (channel == localChannel_) throw SealedBoxError("Sealed box from ourselves");
  const int target = boxTarget(data);
  if (target != anyChannel && target != localChannel_) throw SealedBoxError("Sealed box for another peer");
  const std::uint64_t counter = boxCounter(data);
  auto& window = windows_[channel];
  if (!window.admits(counter)) throw SealedBoxError("Sealed box seen before");
  const QByteArray header = data.left(headerBytes);
  const QByteArray nonce = data.mid(headerBytes, aes_gcm::nonceBytes);
  const QByteArray plain =
      aes_gcm::open(key_, nonce, e2eePeerId(channel) + header, data.mid(headerBytes + aes_gcm::nonceBytes));
  window.record(counter);
  // insert reports true only for a peer not yet in the set, so the listener hears of it once until
  // forgetPeer. It is called before onMessage publishes the message.
  if (proven_.insert(channel).second && peerProven_) peerProven_(channel);
  return {plain, channel};
}

// Any failure to open ends here without a report, so one bad box does not disturb the pipe below
// that delivered it.
void E2EENetweavePipe::onMessage(const QByteArray& data, int channel) {
  NetweavePacket<QByteArray> opened;
  try {
    opened = decodeChannel(data, channel);
  } catch (...) {
    return;
  }
  // A proof of the key, nothing more.
  if (opened.data.isEmpty()) return;
  publish(opened);
}

}  // namespace quillet
