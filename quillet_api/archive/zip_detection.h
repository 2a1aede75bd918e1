#pragma once

#include <QByteArray>

namespace quillet {

// Whether bytes are a ZIP archive whose first file entry is encrypted, so that
// a password must be asked for before opening it. Folder entries, which
// archivers leave plain, are passed over. Anything that is not a ZIP archive,
// also input too short to be one, gives false.
bool isZipEncrypted(const QByteArray& bytes);

}  // namespace quillet
