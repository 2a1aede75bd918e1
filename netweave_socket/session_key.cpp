/*
 * Turns a session key into the Base64 text of a URL fragment and back. Encoding checks no length,
 * so a key of the wrong size fails only when it is read.
 */
#include <netweave_socket/session_key.h>

namespace quillet {

namespace {

constexpr qsizetype sessionKeyBytes = 32;

}  // namespace

QString sessionKeyFragment(const QByteArray& key) { return QString::fromLatin1(key.toBase64()); }

QByteArray sessionKeyOf(const QUrl& address) {
  const QString fragment = address.fragment(QUrl::FullyDecoded);
  // Strict decoding: one stray character rejects the whole fragment instead of being skipped.
  const auto decoded = QByteArray::fromBase64Encoding(fragment.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (fragment.isEmpty() || !decoded || decoded.decoded.size() != sessionKeyBytes)
    throw SessionKeyError("This collaboration link holds no session key; ask for a new one.");
  return decoded.decoded;
}

QUrl withoutSessionKey(QUrl address) {
  address.setFragment(QString());
  return address;
}

}  // namespace quillet
