#pragma once

#include <QByteArray>

#include <stdexcept>

namespace quillet {

// A box that does not open: too short, forged, damaged or under another key.
class SealedBoxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// AES-256-GCM with 12-byte nonces and 16-byte tags, through OpenSSL.
namespace aes_gcm {

inline constexpr int keyBytes = 32;
inline constexpr int nonceBytes = 12;
inline constexpr int tagBytes = 16;

// 32 bytes from OpenSSL's secure random source.
QByteArray generateKey();
QByteArray randomBytes(int count);

// The ciphertext followed by the tag.
QByteArray seal(const QByteArray& key, const QByteArray& nonce, const QByteArray& associated, const QByteArray& plain);
// Throws SealedBoxError when the tag does not verify.
QByteArray open(const QByteArray& key, const QByteArray& nonce, const QByteArray& associated,
                const QByteArray& sealed);

}  // namespace aes_gcm
}  // namespace quillet
