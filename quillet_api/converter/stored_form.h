#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace quillet {

class ArchiveSource;
class ZipArchive;

// The archive of stored bytes: empty bytes and bytes that begin with "P" (as
// every ZIP signature does) are read as a ZIP archive with the password,
// anything else as the JSON text form, which has no password. Throws the ZIP
// reader's errors (WrongPasswordError among them), ArchiveFormatError for
// bytes that are neither form or a text form naming entries outside the
// archive's folders, and the text form reader's JsonReadErrors.
std::shared_ptr<const ZipArchive> openStoredArchive(const QByteArray& bytes, const std::optional<QString>& password);
// The same for bytes where they lie: a ZIP archive is read on demand, the
// text form whole.
std::shared_ptr<const ZipArchive> openStoredArchive(std::shared_ptr<const ArchiveSource> source,
                                                    const std::optional<QString>& password);

}  // namespace quillet
