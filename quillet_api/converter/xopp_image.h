#pragma once

#include <QByteArray>

#include <optional>

namespace quillet::xopp_export {

// Xournal++ reads images as PNG only: PNG bytes that decode stay as they
// are, any other image that decodes becomes PNG, and bytes that do not
// decode as an image give none.
std::optional<QByteArray> pngForXournal(const QByteArray& bytes);

}  // namespace quillet::xopp_export
