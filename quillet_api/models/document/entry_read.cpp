#include <quillet_api/models/document/entry_read.h>

#include <quillet_api/archive/zip_archive.h>

#include <record_kit/json/json_split.h>

#include <algorithm>

namespace quillet {

EntryRead::EntryRead(const ArchiveData& data, const QString& path, std::string_view what)
    : size_(data.assetSize(path)),
      hold_(QString::fromLatin1(what.data(), qsizetype(what.size())) + QStringLiteral(" \"") + path + u'"',
            size_.value_or(0)) {
  if (!size_) return;
  // The bytes and the least any parse of them sets aside, refused before
  // anything is read: no parse costs less than the pass of a parallel read.
  forParsing_ = json::SplitDocument::outlineBytes(*size_);
  hold_.take(*size_ + ZipArchive::kSpareAfterRead + forParsing_);
  bytes_ = data.getAsset(path);
  if (bytes_) hold_.take(recordBytesBound(*bytes_));
}

ParseReserve EntryRead::reserve() {
  return [this](std::size_t bytes) {
    const std::uint64_t used = std::min<std::uint64_t>(bytes, forParsing_);
    forParsing_ -= used;
    hold_.take(bytes - used);
  };
}

}  // namespace quillet
