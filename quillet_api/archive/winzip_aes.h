#pragma once

#include <QByteArray>

namespace quillet {

// Decrypts the stored data of a WinZip AES entry (salt, password verifier,
// AES-CTR ciphertext, 10-byte HMAC-SHA1 code) with a key of keyBits (128,
// 192 or 256). Gives the data as compressed by the entry's method.
// Throws WrongPasswordError when the verifier does not match and
// ArchiveFormatError when the data is cut short or fails its authentication.
QByteArray decryptWinZipAes(const QByteArray& stored, int keyBits, const QByteArray& password);

// Whether the password matches the verifier at the start of an entry's stored
// data (only its first bytes are needed). Throws ArchiveFormatError when they
// are missing.
bool winZipAesPasswordMatches(const QByteArray& storedStart, int keyBits, const QByteArray& password);

// How many stored bytes winZipAesPasswordMatches looks at.
qsizetype winZipAesHeaderSize(int keyBits);

}  // namespace quillet
