#pragma once

#include <quillet_api/models/document/archive_data.h>

#include <memory>
#include <optional>

namespace quillet {

class FileMetadata;

// A document archive as previews see it: with its metadata and thumbnail,
// each read at most once per value (also when absent or unreadable).
class NoteDisplay : public ArchiveData {
 public:
  // "META-INF/quillet.json"; none when it is absent, empty or unreadable.
  std::optional<FileMetadata> getMetadata() const;
  // "QLET/thumbnail.png", PNG bytes.
  std::optional<QByteArray> getThumbnail() const;
  // The metadata's name.
  std::optional<QString> name() const;
  // Whether the metadata can be read.
  bool isValid() const;

 protected:
  NoteDisplay(std::shared_ptr<const ZipArchive> archive, ArchiveState state);

 private:
  struct Cache;
  // Shared by copies of one value; a changed value starts a new one.
  std::shared_ptr<Cache> cache_;
};

}  // namespace quillet
