/*
 * Seals and opens byte arrays with AES-256-GCM through OpenSSL's EVP interface. Both directions
 * share one setup step, which checks the key and nonce lengths and feeds in the associated data
 * before any message bytes. Sealing appends the tag to the ciphertext; opening splits it off again
 * and returns the plaintext only once the tag has verified. OpenSSL failures become exceptions, so
 * a caller does not get a half-made result.
 */
#include <netweave_crypto/aes_gcm.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace quillet::aes_gcm {

namespace {

// Lets the context be freed on every way out, including the throws between setup and the final
// step.
struct GcmContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using GcmContext = std::unique_ptr<EVP_CIPHER_CTX, GcmContextFree>;

const unsigned char* gcmBytes(const QByteArray& bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.constData());
}

void checkGcmShape(const QByteArray& key, const QByteArray& nonce) {
  if (key.size() != keyBytes) throw std::invalid_argument("AES-256-GCM needs a key of 32 bytes");
  if (nonce.size() != nonceBytes) throw std::invalid_argument("AES-256-GCM needs a nonce of 12 bytes");
}

// The order is fixed: the cipher is chosen first, then the nonce length, and only then are key and
// nonce given, since the nonce is read at the length set before. Associated data goes in with a
// null output, which tells OpenSSL to authenticate it without producing bytes.
GcmContext startGcm(bool encrypting, const QByteArray& key, const QByteArray& nonce, const QByteArray& associated) {
  checkGcmShape(key, nonce);
  GcmContext context(EVP_CIPHER_CTX_new());
  int ignored = 0;
  const auto init = encrypting ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
  const auto update = encrypting ? EVP_EncryptUpdate : EVP_DecryptUpdate;
  if (!context || init(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceBytes, nullptr) != 1 ||
      init(context.get(), nullptr, nullptr, gcmBytes(key), gcmBytes(nonce)) != 1 ||
      (!associated.isEmpty() &&
       update(context.get(), nullptr, &ignored, gcmBytes(associated), int(associated.size())) != 1)) {
    throw std::runtime_error("AES-256-GCM could not be set up");
  }
  return context;
}

}  // namespace

QByteArray randomBytes(int count) {
  QByteArray out(count, Qt::Uninitialized);
  // The buffer starts uninitialised, so a failure has to throw; returning it would pass off
  // leftover memory as random bytes.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1) {
    throw std::runtime_error("The secure random source failed");
  }
  return out;
}

QByteArray generateKey() { return randomBytes(keyBytes); }

// GCM keeps the length of the message, so 5 bytes of plaintext give 21 bytes: 5 of ciphertext and
// 16 of tag. The caller must not use a nonce twice under one key.
QByteArray seal(const QByteArray& key, const QByteArray& nonce, const QByteArray& associated, const QByteArray& plain) {
  auto context = startGcm(true, key, nonce, associated);
  QByteArray out(plain.size() + tagBytes, Qt::Uninitialized);
  auto* target = reinterpret_cast<unsigned char*>(out.data());
  int written = 0, last = 0;
  // An empty message skips the update, and the result is the tag alone. The tag can be read only
  // after the final call.
  if ((!plain.isEmpty() && EVP_EncryptUpdate(context.get(), target, &written, gcmBytes(plain), int(plain.size())) != 1) ||
      EVP_EncryptFinal_ex(context.get(), target + written, &last) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagBytes, target + plain.size()) != 1) {
    throw std::runtime_error("AES-256-GCM encryption failed");
  }
  return out;
}

QByteArray open(const QByteArray& key, const QByteArray& nonce, const QByteArray& associated,
                const QByteArray& sealed) {
  // Checked first, so the length below cannot go negative. Exactly 16 bytes is allowed and stands
  // for an empty message.
  if (sealed.size() < tagBytes) throw SealedBoxError("Sealed box too short");
  auto context = startGcm(false, key, nonce, associated);
  const qsizetype length = sealed.size() - tagBytes;
  QByteArray out(length, Qt::Uninitialized);
  auto* target = reinterpret_cast<unsigned char*>(out.data());
  int written = 0, last = 0;
  QByteArray tag = sealed.right(tagBytes);
  // The update writes plaintext before anything is verified. The final call compares the tag, and
  // when it fails the buffer is dropped with the exception.
  if ((length > 0 && EVP_DecryptUpdate(context.get(), target, &written, gcmBytes(sealed), int(length)) != 1) ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagBytes, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context.get(), target + written, &last) != 1) {
    throw SealedBoxError("Sealed box does not verify");
  }
  return out;
}

}  // namespace quillet::aes_gcm
