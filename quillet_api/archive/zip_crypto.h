#pragma once

#include <QByteArray>

#include <cstdint>

namespace quillet {

// The traditional PKWARE encryption of ZIP entries. stored is the entry's
// stored data: a 12-byte header, then the encrypted data. The header's last
// byte must equal one of the two check bytes (the CRC's high byte, or the
// modification time's when the sizes follow the data); otherwise the
// password is wrong. Gives the data as compressed by the entry's method.
// Throws WrongPasswordError, or ArchiveFormatError for data cut short.
QByteArray decryptZipCrypto(const QByteArray& stored, const QByteArray& password, std::uint8_t checkByte,
                            std::uint8_t otherCheckByte);

}  // namespace quillet
