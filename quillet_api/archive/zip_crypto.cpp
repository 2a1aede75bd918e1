/*
 * Decrypts an entry in one pass with a key state that is seeded from the password and then
 * advances with each plain byte, so the 12 header bytes must be decrypted in order before the
 * data, although just the last of them is compared.
 */
#include <quillet_api/archive/zip_crypto.h>

#include <quillet_api/archive/archive_error.h>

#include <zlib.h>

namespace quillet {

namespace {

constexpr qsizetype kHeaderSize = 12;

class Keys {
 public:
  explicit Keys(const QByteArray& password) {
    for (char c : password) update(std::uint8_t(c));
  }
  std::uint8_t decrypt(std::uint8_t c) {
    // t is at most 0xFFFF, so the product is at most 65535 * 65534 and fits in 32 bits.
    const std::uint32_t t = (keys_[2] & 0xFFFF) | 2;
    const auto plain = std::uint8_t(c ^ std::uint8_t((t * (t ^ 1)) >> 8));
    update(plain);
    return plain;
  }

 private:
  static std::uint32_t crc(std::uint32_t value, std::uint8_t byte) {
    return std::uint32_t(get_crc_table()[(value ^ byte) & 0xFF]) ^ (value >> 8);
  }
  void update(std::uint8_t byte) {
    keys_[0] = crc(keys_[0], byte);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = crc(keys_[2], std::uint8_t(keys_[1] >> 24));
  }
  std::uint32_t keys_[3] = {0x12345678, 0x23456789, 0x34567890};
};

}  // namespace

QByteArray decryptZipCrypto(const QByteArray& stored, const QByteArray& password, std::uint8_t checkByte,
                            std::uint8_t otherCheckByte) {
  if (stored.size() < kHeaderSize) throw ArchiveFormatError("An encrypted entry is cut short");
  Keys keys(password);
  std::uint8_t last = 0;
  for (qsizetype i = 0; i < kHeaderSize; ++i) last = keys.decrypt(std::uint8_t(stored[i]));
  // A wrong password still matches by chance, about once in 128 tries when the two check bytes
  // differ, so getting past here does not prove it right.
  if (last != checkByte && last != otherCheckByte) throw WrongPasswordError(true);
  QByteArray plain(stored.size() - kHeaderSize, Qt::Uninitialized);
  for (qsizetype i = 0; i < plain.size(); ++i) plain[i] = char(keys.decrypt(std::uint8_t(stored[kHeaderSize + i])));
  return plain;
}

}  // namespace quillet
