#pragma once

#include <QByteArray>

namespace quillet::xopp_export {

// The bytes as one gzip member at zlib's default level. Throws
// std::runtime_error when zlib fails (it only does when memory runs out).
QByteArray gzipCompress(const QByteArray& bytes);

}  // namespace quillet::xopp_export
