/*
 * Makes random session secrets as text and compares a presented secret with the expected one.
 */
#include <netweave_socket/session_secret.h>

#include <QByteArray>
#include <QRandomGenerator>

#include <array>

namespace quillet {

QString generateSessionSecret() {
  std::array<quint32, 8> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  const QByteArray raw(reinterpret_cast<const char*>(words.data()), qsizetype(sizeof(words)));
  return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool sessionSecretMatches(const QString& expected, const QString& presented) {
  const QByteArray a = expected.toUtf8(), b = presented.toUtf8();
  // An empty expected secret matches nothing, not even an empty one.
  if (a.isEmpty() || a.size() != b.size()) return false;
  // Collects the differing bits of all bytes, so the loop never ends early at a mismatch.
  unsigned char difference = 0;
  for (qsizetype i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace quillet
