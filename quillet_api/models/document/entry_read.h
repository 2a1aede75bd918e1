#pragma once

// Records read from a document's entries within the memory budget of loads
// (converter/load_limits.h): the entry's bytes, each parse of them and the
// records they become are set aside before they are made, so that a small
// crafted file fails with an error that names the entry instead of taking
// the machine's memory. Outside a load each read has a budget of its own.

#include <quillet_api/converter/load_limits.h>
#include <quillet_api/models/document/archive_data.h>
#include <quillet_api/models/document/entry_json.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace quillet {

// One entry being read. Throws LoadBudgetError when the entry's bytes alone
// would pass the budget, before they are read, and ArchiveError when the
// archive cannot produce them.
class EntryRead {
 public:
  EntryRead(const ArchiveData& data, const QString& path, std::string_view what);

  // None when the entry is absent.
  const std::optional<QByteArray>& bytes() const { return bytes_; }
  // Takes what a parse of the whole bytes sets aside from the budget, and
  // the bound of the records it makes.
  ParseReserve reserve();
  // The same for a read item by item, which takes each item's records as
  // they are made; safe from any thread.
  json::SplitBudget splitBudget();
  // Reads the bytes afresh in place of those held (which a split read may
  // have given back); throws ArchiveError when they are gone.
  const QByteArray& readAgain();

 private:
  const ArchiveData& data_;
  QString path_;
  std::optional<std::uint64_t> size_;
  LoadBudget::Hold hold_;
  bool recordsTaken_ = false;
  std::optional<QByteArray> bytes_;
};

// The entry's JSON object read as T, the long arrays along cutPath in
// parallel (see readLargeEntryRecord, whose tooMany it takes); none when the
// entry is absent. Throws LoadBudgetError, JsonReadError and ArchiveError.
template <class T>
std::optional<T> readRecordEntry(const ArchiveData& data, const QString& path, std::string_view what,
                                 std::initializer_list<std::string_view> cutPath = {},
                                 const std::function<void(std::size_t)>& tooMany = {}) {
  EntryRead entry(data, path, what);
  if (!entry.bytes()) return std::nullopt;
  if (cutPath.size() == 0) return readEntryRecord<T>(*entry.bytes(), what, entry.reserve());
  return readLargeEntryRecord<T>(*entry.bytes(), what, cutPath, entry.reserve(), entry.splitBudget(),
                                 [&entry]() -> const QByteArray& { return entry.readAgain(); }, tooMany);
}

}  // namespace quillet
