#pragma once

#include <QByteArray>
#include <QString>

namespace quillet {

// Writes bytes to a local file through a temporary file in the same folder,
// flushed and then renamed over the target, creating missing parent folders.
// Every byte is checked to reach the file; a short write (a full disk) fails
// before the rename. A link in the target's place is replaced by the file,
// never written through.
// A crash or a failure on the way leaves the previous file whole; a failure
// throws FileSystemError. Safe to call from a worker thread.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// The whole content of a local file; throws FileSystemError when it cannot be read.
QByteArray readWholeFile(const QString& path);

}  // namespace quillet
