#pragma once

// Archives of the kinds beside ZIP that an import unpacks: tar (plain, or
// compressed with gzip or bzip2) and 7z, read with libarchive, and a single
// file compressed with gzip or bzip2. They are held to a ZIP's caps
// (ZipLimits): an entry's size, the archive's total, and the ratio of what
// it unpacks to over its own bytes, each checked on the sizes an entry's
// header states before its data is unpacked; and to at most kMaxEntries
// entries. Names are checked as a ZIP's are: one that would leave the
// archive's folders refuses the whole archive. Links are marked, never
// followed. Immutable; a Reader reads contents in one forward pass.

#include <quillet_api/archive/zip_archive.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class PackedArchive : public std::enable_shared_from_this<PackedArchive> {
 public:
  struct Entry {
    // "/" between folders; a leading "./" (as tar writes it) taken off.
    QString name;
    bool isFolder = false;
    // A symbolic or hard link: its content is no document.
    bool isLink = false;
    std::uint64_t size = 0;
  };

  static constexpr std::size_t kMaxEntries = 65535;

  // Whether the bytes begin as one of the kinds this reads: gzip, bzip2,
  // 7z or tar.
  static bool recognizes(const QByteArray& bytes);

  // Reads every entry's header. Throws ArchiveFormatError (not such an
  // archive, damaged, encrypted, a name outside its folders) or
  // ArchiveLimitError.
  static std::shared_ptr<const PackedArchive> open(QByteArray bytes, const ZipLimits& limits = {});

  PackedArchive(const PackedArchive&) = delete;
  PackedArchive& operator=(const PackedArchive&) = delete;
  ~PackedArchive();

  // In archive order.
  const std::vector<Entry>& entries() const { return entries_; }
  // A compressed single file rather than an archive: its one entry is the
  // file, named after nothing.
  bool isSingleFile() const { return single_; }

  // The contents of entries, read in archive order; it keeps the archive.
  class Reader {
   public:
    ~Reader();
    Reader(Reader&&) noexcept;
    // The entry's content; index at or after the one read before. Throws
    // ArchiveError when the data is damaged or longer than its header says.
    QByteArray read(std::size_t index);

   private:
    friend class PackedArchive;
    struct State;
    explicit Reader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
  };
  Reader reader() const;

 private:
  PackedArchive() = default;
  QByteArray bytes_;
  ZipLimits limits_;
  std::vector<Entry> entries_;
  bool single_ = false;
};

}  // namespace quillet
