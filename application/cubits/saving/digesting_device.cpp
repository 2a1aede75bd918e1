/*
 * Forwards writes to a target device and digests just the bytes it accepted, so a short write
 * keeps both in step.
 */
#include <application/cubits/saving/digesting_device.h>

namespace quillet {

DigestingDevice::DigestingDevice(QIODevice& target) : target_(target) {
  // Unbuffered, so no bytes are still waiting here when the digest is read.
  open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 DigestingDevice::writeData(const char* data, qint64 size) {
  const qint64 written = target_.write(data, size);
  if (written < 0) {
    setErrorString(target_.errorString());
    return -1;
  }
  digester_.add(data, std::size_t(written));
  return written;
}

}  // namespace quillet
