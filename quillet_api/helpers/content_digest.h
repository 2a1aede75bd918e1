#pragma once

#include <QByteArray>
#include <QString>

namespace quillet {

// The SHA-512/256 digest of the bytes as 64 lower-case hexadecimal digits:
// the name of content-addressed assets and the content key of view states.
QString contentDigest(const QByteArray& bytes);

}  // namespace quillet
