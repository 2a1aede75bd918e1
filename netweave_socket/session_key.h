#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <stdexcept>

namespace quillet {

// A link that does not name a session key the way a share address does.
class SessionKeyError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The share address of a direct session carries its 32-byte end-to-end key
// as the fragment, in Base64: a fragment never leaves the machine that
// holds the address, so neither the request line nor any server sees it.
QString sessionKeyFragment(const QByteArray& key);
// The key of an address; throws SessionKeyError when its fragment is not a
// Base64 key of 32 bytes (an older link that carried a secret in its query
// has none).
QByteArray sessionKeyOf(const QUrl& address);
// The address to open: the same without its fragment.
QUrl withoutSessionKey(QUrl address);

}  // namespace quillet
