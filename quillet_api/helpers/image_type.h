#pragma once

#include <QByteArray>
#include <QString>

namespace quillet {

// The file extension of raster image bytes, told by their signature: "png",
// "jpg", "gif", "bmp", "webp" or "ico"; "png" for bytes it does not know.
QString imageExtension(const QByteArray& bytes);

// Whether the bytes begin like a PDF file ("%PDF-").
inline bool isPdf(const QByteArray& bytes) { return bytes.startsWith("%PDF-"); }

}  // namespace quillet
