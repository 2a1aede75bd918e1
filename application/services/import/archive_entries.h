#pragma once

// Which entries of an archive of documents (a ZIP, a tar or a 7z) are
// unpacked, and where: the files ending in ".qlet", each checked before
// anything is written. Pure.

#include <QString>

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace quillet {

class PackedArchive;
class ZipArchive;

struct ArchiveDocumentEntry {
  std::size_t index = 0;
  // The entry's name with "\" read as "/": where it goes below the folder.
  QString path;
};

// An entry that would be written outside the chosen folder, or as a link.
class UnsafeArchiveEntryError : public std::runtime_error {
 public:
  explicit UnsafeArchiveEntryError(const QString& name);
  const QString& name() const { return name_; }

 private:
  QString name_;
};

// Throws UnsafeArchiveEntryError for the first document entry that is a
// symbolic link, holds a NUL or a ":", begins with "/" or has a ".." segment;
// entries that are no documents are never unpacked and never checked.
std::vector<ArchiveDocumentEntry> documentEntries(const ZipArchive& archive);
std::vector<ArchiveDocumentEntry> documentEntries(const PackedArchive& archive);

}  // namespace quillet
