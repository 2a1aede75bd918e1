#include <quillet_api/models/document/entry_read.h>

#include <quillet_api/archive/archive_error.h>
#include <quillet_api/archive/zip_archive.h>

#include <record_kit/json/json_split.h>

namespace quillet {

EntryRead::EntryRead(const ArchiveData& data, const QString& path, std::string_view what)
    : data_(data),
      path_(path),
      size_(data.assetSize(path)),
      hold_(QString::fromLatin1(what.data(), qsizetype(what.size())) + QStringLiteral(" \"") + path + u'"',
            size_.value_or(0)) {
  if (!size_) return;
  // The bytes, refused before anything is read; the parse of them and the
  // records they become are taken by the parse, before they are made.
  hold_.take(*size_ + ZipArchive::kSpareAfterRead);
  bytes_ = data.getAsset(path);
}

ParseReserve EntryRead::reserve() {
  return [this](std::size_t bytes) {
    std::uint64_t need = bytes;
    if (!recordsTaken_ && bytes_) need += recordBytesBound(*bytes_);
    hold_.take(need);
    recordsTaken_ = true;
  };
}

json::SplitBudget EntryRead::splitBudget() {
  return {[this](std::size_t bytes) { hold_.take(bytes); }, [this](std::size_t bytes) { hold_.giveBack(bytes); }};
}

const QByteArray& EntryRead::readAgain() {
  // The old buffer goes first: the budget holds one copy of the bytes.
  bytes_.reset();
  bytes_ = data_.getAsset(path_);
  if (!bytes_) throw ArchiveError("The entry \"" + path_.toStdString() + "\" is gone");
  return *bytes_;
}

}  // namespace quillet
