#include <quillet_api/helpers/content_digest.h>

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace quillet {

QString contentDigest(const QByteArray& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.constData(), std::size_t(bytes.size()), digest, &length, EVP_sha512_256(), nullptr) != 1) {
    throw std::runtime_error("SHA-512/256 digest failed");
  }
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

}  // namespace quillet
