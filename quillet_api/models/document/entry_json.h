#pragma once

// Records stored as archive entries: compact JSON in UTF-8.

#include <quillet_api/models/document/load_errors.h>

#include <record_kit/core/errors.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_read.h>
#include <record_kit/json/json_split.h>
#include <record_kit/json/json_split_release.h>
#include <record_kit/json/json_writer.h>

#include <QByteArray>

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace quillet {

// Whether bytes are well-formed UTF-8.
bool isValidUtf8(const QByteArray& bytes);

// Told the memory a parse of an entry is about to set aside, so that a
// budget can refuse it first, by throwing.
using ParseReserve = std::function<void(std::size_t bytes)>;

// Parses an entry's text, in place when its buffer has the parser's padding
// spare after it (as the archive's reads and entryBytes leave it), else from
// a copy. Throws JsonSyntaxError.
json::Document parseEntry(const QByteArray& bytes, const ParseReserve& reserve = {});

// The entry cut along path for a read item by item, on every core (see
// json::SplitDocument); none when it is too small to gain from it, its
// buffer lacks the padding or nothing was cut.
std::optional<json::SplitDocument> splitEntry(const QByteArray& bytes, std::initializer_list<std::string_view> path,
                                              json::SplitBudget budget = {});

// Reads an entry's JSON object as T; throws JsonReadError (JsonSyntaxError
// for text that is not JSON, JsonTypeError for another kind of value).
template <class T>
T readEntryRecord(const QByteArray& bytes, std::string_view what, const ParseReserve& reserve = {}) {
  const auto document = parseEntry(bytes, reserve);
  return json::readRecord<T>(document.root(), what);
}

// The same for an entry that may be large: the long arrays of objects along
// path are read item by item, in parallel where there are cores for it,
// each parse as large as one item. Anything unusual (a fault, a repeated
// key) reads the entry whole instead, so the result and the errors are
// those of readEntryRecord; when the whole read would pass the budget, the
// fault the split read met is the error. Given readAgain (which reads the
// same text afresh into a buffer of its own), a text nobody else holds is
// given back to the system while its items are read, so that a large page
// never holds its text and all its records at once; the whole read then
// reads it again.
// tooMany, when given, is asked with the number of items the split found
// before any of them is read, and throws when there are too many.
template <class T>
T readLargeEntryRecord(const QByteArray& bytes, std::string_view what, std::initializer_list<std::string_view> path,
                       const ParseReserve& reserve = {}, json::SplitBudget budget = {},
                       const std::function<const QByteArray&()>& readAgain = {},
                       const std::function<void(std::size_t)>& tooMany = {}) {
  std::exception_ptr splitFault;
  std::optional<json::ReleasingSplitText> releasing;
  if (readAgain && bytes.isDetached()) releasing.emplace();
  if (auto split = splitEntry(bytes, path, std::move(budget))) {
    if (tooMany) tooMany(split->itemCount());
    try {
      json::SplitDocument::Reading reading(*split);
      T record = json::readRecord<T>(split->root(), what);
      if (reading.allRead()) return record;
    } catch (const JsonReadError&) {
      splitFault = std::current_exception();
    }
  }
  const QByteArray& whole = releasing && releasing->released() ? readAgain() : bytes;
  releasing.reset();
  if (!splitFault) return readEntryRecord<T>(whole, what, reserve);
  try {
    return readEntryRecord<T>(whole, what, reserve);
  } catch (const LoadBudgetError&) {
    std::rethrow_exception(splitFault);
  }
}

// A bound on what the records (or the JSON tree) read from an entry's text
// take beyond its parser, judged from how many objects and members the text
// holds (json::recordBytesBound).
std::uint64_t recordBytesBound(const QByteArray& bytes);

// The text as entry bytes, with the parser's padding spare after it.
QByteArray paddedEntryBytes(std::string_view text);

// An empty text buffer that this thread reuses, so that writing a large
// entry neither grows a fresh buffer step by step nor touches new memory
// each time; only the final copy is new.
std::string& entryTextBuffer();

template <class T>
QByteArray entryBytes(const T& record) {
  std::string& text = entryTextBuffer();
  JsonWriter writer(text);
  record.writeJson(writer);
  return paddedEntryBytes(text);
}

}  // namespace quillet
