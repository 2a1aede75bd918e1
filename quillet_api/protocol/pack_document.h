#pragma once

#include <QString>

#include <cstddef>
#include <memory>
#include <string_view>

namespace quillet {

class JsonWriter;
class NoteData;
namespace json {
class In;
}

// A pack document as the pack events hold it: by reference, and compared by
// identity, since a document has no value equality. Copies of one event share
// it; a pack read back from JSON is a new document and so a new identity.
class PackDocument {
 public:
  PackDocument(NoteData document);  // NOLINT: implicit, so {.pack = note} builds one

  const NoteData& document() const { return *document_; }

  bool operator==(const PackDocument& other) const { return document_ == other.document_; }
  std::size_t hash() const;
  // "NoteData(name: <the metadata's name>)"; it never throws, as log lines use it.
  QString toString() const;

  // The base64 text of the pack's archive, encrypted with its own password
  // when it has one.
  void writeJson(JsonWriter& writer) const;

 private:
  std::shared_ptr<const NoteData> document_;
};

// Reads the base64 text of an archive (refused beyond the events' archive cap
// before decoding) and opens it with the loader, without a password, so an
// older pack is migrated. Throws JsonReadError for text that is no base64 or
// too long, the loader's errors (ArchiveError, for bytes that are no readable
// archive, among them) otherwise.
PackDocument readPackDocument(const json::In& value, std::string_view key);

}  // namespace quillet
