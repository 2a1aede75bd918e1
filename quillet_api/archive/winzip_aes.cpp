/*
 * Turns a password and the salt at the start of an entry into an AES key, an HMAC key and a
 * two-byte verifier, and decrypts the entry with them. The quick password check stops at the
 * verifier, so it needs only the entry's first bytes. Full decryption repeats that comparison,
 * then authenticates the ciphertext, and only then produces plain data. No keys are kept between
 * calls: each one pays for the derivation again.
 */
#include <quillet_api/archive/winzip_aes.h>

#include <quillet_api/archive/archive_error.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace quillet {

namespace {

// The round count and the field sizes belong to the WinZip AES format: other values would give
// other keys or misplace the ciphertext.
constexpr int kIterations = 1000;
constexpr qsizetype kVerifierSize = 2;
constexpr qsizetype kCodeSize = 10;
constexpr int kBlock = 16;
// Counter blocks encrypted per call.
constexpr int kBatch = 4096;

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Plain ECB, because the counter blocks are built by hand: OpenSSL's own CTR mode counts
// big-endian, this format little-endian. Null for other key sizes, which both callers turn into an
// ArchiveFormatError.
const EVP_CIPHER* ecbFor(int keyBits) {
  switch (keyBits) {
    case 128: return EVP_aes_128_ecb();
    case 192: return EVP_aes_192_ecb();
    case 256: return EVP_aes_256_ecb();
    default: return nullptr;
  }
}

}  // namespace

namespace {

// The AES key, the HMAC key, then the password verifier.
std::vector<unsigned char> deriveKeys(const QByteArray& stored, int keySize, const QByteArray& password) {
  // For a 256-bit key this is 66 bytes: AES key at 0 to 31, HMAC key at 32 to 63, verifier at 64
  // and 65.
  std::vector<unsigned char> derived(std::size_t(2 * keySize + kVerifierSize));
  // The salt is the first keySize / 2 bytes of stored; callers check beforehand that they are
  // there.
  if (PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()),
                             reinterpret_cast<const unsigned char*>(stored.constData()), keySize / 2, kIterations,
                             int(derived.size()), derived.data()) != 1)
    throw ArchiveError("Could not derive the key");
  return derived;
}

}  // namespace

// The salt is half as long as the key, so 256 bits give 16 + 2 = 18 bytes.
qsizetype winZipAesHeaderSize(int keyBits) { return keyBits / 16 + kVerifierSize; }

bool winZipAesPasswordMatches(const QByteArray& storedStart, int keyBits, const QByteArray& password) {
  if (!ecbFor(keyBits)) throw ArchiveFormatError("Unknown WinZip AES key size");
  const int keySize = keyBits / 8;
  if (storedStart.size() < winZipAesHeaderSize(keyBits)) throw ArchiveFormatError("An encrypted entry is cut short");
  const auto derived = deriveKeys(storedStart, keySize, password);
  // A match is not proof: two bytes let about one wrong password in 65,536 through, which the HMAC
  // check in decryptWinZipAes then catches.
  return std::memcmp(derived.data() + 2 * keySize, storedStart.constData() + keySize / 2, kVerifierSize) == 0;
}

QByteArray decryptWinZipAes(const QByteArray& stored, int keyBits, const QByteArray& password) {
  const EVP_CIPHER* ecb = ecbFor(keyBits);
  if (!ecb) throw ArchiveFormatError("Unknown WinZip AES key size");
  const int keySize = keyBits / 8;
  const qsizetype saltSize = keySize / 2;
  // An entry without content still passes, with 16 + 2 + 10 = 28 bytes for a 256-bit key; the
  // length below is then 0, never negative.
  if (stored.size() < saltSize + kVerifierSize + kCodeSize) throw ArchiveFormatError("An encrypted entry is cut short");
  const auto derived = deriveKeys(stored, keySize, password);
  if (std::memcmp(derived.data() + 2 * keySize, stored.constData() + saltSize, kVerifierSize) != 0)
    throw WrongPasswordError(true);

  const auto* cipherText = reinterpret_cast<const unsigned char*>(stored.constData() + saltSize + kVerifierSize);
  const qsizetype length = stored.size() - saltSize - kVerifierSize - kCodeSize;
  unsigned char code[EVP_MAX_MD_SIZE];
  unsigned int codeLength = 0;
  // The code covers the ciphertext, so damage is found before anything is decrypted. SHA-1 gives
  // 20 bytes, of which the entry stores and the comparison uses the first 10.
  if (!HMAC(EVP_sha1(), derived.data() + keySize, keySize, cipherText, std::size_t(length), code, &codeLength))
    throw ArchiveError("Could not authenticate an encrypted entry");
  if (CRYPTO_memcmp(code, stored.constData() + stored.size() - kCodeSize, kCodeSize) != 0)
    throw ArchiveFormatError("An encrypted entry is damaged (authentication failed)");

  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
  // Encrypting is right for decrypting too: counter mode XORs the data with encrypted counters in
  // both directions.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), ecb, nullptr, derived.data(), nullptr) != 1)
    throw ArchiveError("Could not start decrypting");
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);

  // CTR mode with a 128-bit little-endian counter that starts at 1.
  QByteArray plain(length, Qt::Uninitialized);
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  std::array<unsigned char, kBlock> counter{};
  std::vector<unsigned char> counters(std::size_t(kBatch) * kBlock);
  std::vector<unsigned char> stream(counters.size());
  for (qsizetype done = 0; done < length;) {
    const qsizetype chunk = std::min<qsizetype>(length - done, qsizetype(counters.size()));
    // Rounded up for a last partial block: 20 bytes take 2 blocks and leave 12 keystream bytes
    // unused. Earlier chunks are full batches, so the counter stays in step with the data.
    const int blocks = int((chunk + kBlock - 1) / kBlock);
    for (int b = 0; b < blocks; ++b) {
      // Adds one before each use, so the zeroed counter gives 1 first. The carry runs upwards from
      // the lowest byte: ff 00 becomes 00 01.
      for (auto& byte : counter)
        if (++byte != 0) break;
      std::memcpy(counters.data() + std::size_t(b) * kBlock, counter.data(), kBlock);
    }
    int produced = 0;
    if (EVP_EncryptUpdate(ctx.get(), stream.data(), &produced, counters.data(), blocks * kBlock) != 1)
      throw ArchiveError("Could not decrypt an entry");
    for (qsizetype i = 0; i < chunk; ++i) out[done + i] = cipherText[done + i] ^ stream[std::size_t(i)];
    done += chunk;
  }
  return plain;
}

}  // namespace quillet
