#include <quillet_api/helpers/content_digest.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace quillet {
namespace {

// libcrypto sets itself up on its first use: the error state its
// configuration load makes belongs to the thread of that use, and its exit
// handler is registered then, so it runs before the exit handlers registered
// earlier, some of which stop threads. A worker that made that state and
// ended after the handler had run lost it (the leak checker's 904 bytes from
// CRYPTO_zalloc). Set up before main, on the main thread, the state is the
// main thread's, which the handler frees, and the handler runs after the others.
[[maybe_unused]] const bool cryptoReady = OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) == 1;

QString hexOf(const unsigned char* digest, unsigned int length) {
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

}  // namespace

QString contentDigest(const QByteArray& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.constData(), std::size_t(bytes.size()), digest, &length, EVP_sha512_256(), nullptr) != 1) {
    throw std::runtime_error("SHA-512/256 digest failed");
  }
  return hexOf(digest, length);
}

void ContentDigester::Free::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

ContentDigester::ContentDigester() : context_(EVP_MD_CTX_new()) {
  if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha512_256(), nullptr) != 1)
    throw std::runtime_error("SHA-512/256 digest failed");
}

ContentDigester::~ContentDigester() = default;

void ContentDigester::add(const char* data, std::size_t size) {
  if (EVP_DigestUpdate(context_.get(), data, size) != 1) throw std::runtime_error("SHA-512/256 digest failed");
}

QString ContentDigester::finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) throw std::runtime_error("SHA-512/256 digest failed");
  return hexOf(digest, length);
}

}  // namespace quillet
