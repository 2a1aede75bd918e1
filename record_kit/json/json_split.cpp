#include <record_kit/json/json_split.h>

#include <record_kit/core/errors.h>
#include <record_kit/core/spread_work.h>

#include <QRandomGenerator>

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace quillet::json {

namespace {

namespace od = simdjson::ondemand;

thread_local SplitDocument* reading = nullptr;

// The outline pass keeps its parser: its index buffers are as large as the
// text, and touching fresh memory costs more than the pass itself.
od::parser& outlineParser(std::size_t len) {
  constexpr std::size_t kKeptCapacity = std::size_t(128) << 20;
  thread_local std::unique_ptr<od::parser> parser;
  if (!parser || (parser->capacity() > kKeptCapacity && len <= kKeptCapacity)) parser = std::make_unique<od::parser>();
  return *parser;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Only white space and one comma lie between two items.
bool separatedByComma(std::string_view gap) {
  int commas = 0;
  for (char c : gap) {
    if (c == ',')
      ++commas;
    else if (!isSpace(c))
      return false;
  }
  return commas == 1;
}

struct Cut {
  const char* begin;  // the first item's start
  const char* end;    // just past the last item
  std::vector<std::string_view> items;
};

class Outline {
 public:
  Outline(std::initializer_list<std::string_view> path) : path_(path) {}

  bool walkObject(od::object object, std::size_t level) {
    for (auto field : object) {
      std::string_view key;
      if (field.unescaped_key().get(key) != simdjson::SUCCESS) return false;
      if (key != path_.begin()[level]) continue;  // skipped unread
      od::value value;
      od::json_type type;
      if (field.value().get(value) != simdjson::SUCCESS || value.type().get(type) != simdjson::SUCCESS) return false;
      if (type != od::json_type::array) continue;  // the reader reports it
      od::array array;
      if (value.get_array().get(array) != simdjson::SUCCESS) return false;
      if (!(level + 1 == path_.size() ? cutArray(array) : walkItems(array, level + 1))) return false;
    }
    return true;
  }

  std::vector<Cut> cuts;

 private:
  bool walkItems(od::array array, std::size_t level) {
    for (auto entry : array) {
      od::value item;
      od::json_type type;
      if (entry.get(item) != simdjson::SUCCESS || item.type().get(type) != simdjson::SUCCESS) return false;
      if (type != od::json_type::object) continue;
      od::object object;
      if (item.get_object().get(object) != simdjson::SUCCESS || !walkObject(object, level)) return false;
    }
    return true;
  }

  bool cutArray(od::array array) {
    Cut cut{};
    bool objects = true;
    for (auto entry : array) {
      od::value item;
      od::json_type type;
      if (entry.get(item) != simdjson::SUCCESS || item.type().get(type) != simdjson::SUCCESS) return false;
      if (type != od::json_type::object) {
        objects = false;
        continue;
      }
      od::object object;
      std::string_view raw;
      if (item.get_object().get(object) != simdjson::SUCCESS || object.raw_json().get(raw) != simdjson::SUCCESS)
        return false;
      if (!cut.items.empty()) {
        const char* previousEnd = cut.items.back().data() + cut.items.back().size();
        if (raw.data() < previousEnd || !separatedByComma(std::string_view(previousEnd, raw.data() - previousEnd)))
          return false;
      }
      cut.items.push_back(raw);
    }
    if (!objects || cut.items.size() < 2) return true;
    cut.begin = cut.items.front().data();
    cut.end = cut.items.back().data() + cut.items.back().size();
    if (std::size_t(cut.end - cut.begin) >= SplitDocument::kMinCutBytes) cuts.push_back(std::move(cut));
    return true;
  }

  std::initializer_list<std::string_view> path_;
};

}  // namespace

SplitDocument::SplitDocument(Document skeleton, std::vector<SplitArray> arrays, std::string marker)
    : skeleton_(std::move(skeleton)), arrays_(std::move(arrays)), marker_(std::move(marker)) {}
SplitDocument::SplitDocument(SplitDocument&&) noexcept = default;
SplitDocument& SplitDocument::operator=(SplitDocument&&) noexcept = default;
SplitDocument::~SplitDocument() = default;

std::size_t SplitDocument::outlineBytes(std::size_t length) { return Document::parserBytes(length, false); }

std::optional<SplitDocument> SplitDocument::parsePadded(std::string_view text,
                                                        std::initializer_list<std::string_view> path,
                                                        const std::function<void(std::size_t)>& reserve) {
  if (path.size() == 0) return std::nullopt;
  if (reserve) reserve(outlineBytes(text.size()));
  od::parser& parser = outlineParser(text.size());
  od::document document;
  const simdjson::padded_string_view padded(text.data(), text.size(), text.size() + Document::kPadding);
  if (parser.iterate(padded).get(document) != simdjson::SUCCESS) return std::nullopt;
  od::object root;
  if (document.get_object().get(root) != simdjson::SUCCESS) return std::nullopt;
  Outline outline(path);
  if (!outline.walkObject(root, 0) || outline.cuts.empty()) return std::nullopt;

  // A marker no text can hold by chance: the skeleton is parsed after the
  // text was written, with a number drawn for this read.
  char nonce[17];
  std::snprintf(nonce, sizeof nonce, "%016llx",
                static_cast<unsigned long long>(QRandomGenerator::global()->generate64()));
  std::string marker = std::string("\x01split:") + nonce + ':';

  std::string skeleton;
  std::vector<SplitArray> arrays;
  const char* at = text.data();
  for (auto& cut : outline.cuts) {
    skeleton.append(at, cut.begin);
    skeleton += "\"\\u0001split:";
    skeleton += nonce;
    skeleton += ':';
    skeleton += std::to_string(arrays.size());
    skeleton += '"';
    at = cut.end;
    arrays.push_back({std::move(cut.items), false});
  }
  skeleton.append(at, text.data() + text.size());
  if (reserve) {
    // The lists of items, the skeleton and its parser, and a parser on each
    // thread that reads items, as large as the largest item.
    std::size_t items = 0, largest = 0;
    for (const auto& array : arrays) {
      items += array.items.size();
      for (const auto& item : array.items) largest = std::max(largest, item.size());
    }
    const std::size_t readers = std::min(items, spareCores() + 1);
    reserve(items * sizeof(std::string_view) + skeleton.size() + Document::kPadding +
            Document::parserBytes(skeleton.size()) + readers * Document::parserBytes(largest));
  }
  try {
    return SplitDocument(Document::parseInPlace(std::move(skeleton)), std::move(arrays), std::move(marker));
  } catch (const JsonReadError&) {
    return std::nullopt;
  }
}

SplitDocument::Reading::Reading(SplitDocument& document) : document_(document), previous_(reading) {
  reading = &document;
}

SplitDocument::Reading::~Reading() { reading = previous_; }

bool SplitDocument::Reading::allRead() const {
  if (document_.misread_) return false;
  for (const auto& array : document_.arrays_)
    if (!array.claimed) return false;
  return true;
}

const SplitArray* claimSplitArray(const In& value) {
  SplitDocument* document = reading;
  if (!document || value.arraySize() != 1) return nullptr;
  ArrayCursor cursor(value);
  if (!cursor.next()) return nullptr;
  const In item = cursor.value();
  if (!item.isString()) return nullptr;
  const std::string_view text = item.stringView();
  if (!text.starts_with(document->marker_)) return nullptr;
  std::size_t index = 0;
  const char* digits = text.data() + document->marker_.size();
  const auto [end, error] = std::from_chars(digits, text.data() + text.size(), index);
  if (error != std::errc() || end != text.data() + text.size() || index >= document->arrays_.size()) return nullptr;
  SplitArray& array = document->arrays_[index];
  if (array.claimed) {
    document->misread_ = true;
    return nullptr;
  }
  array.claimed = true;
  return &array;
}

void readSplitItems(const SplitArray& array, void* context, void (*read)(void*, std::size_t, const In&)) {
  std::size_t bytes = 0;
  for (const auto& item : array.items) bytes += item.size();
  // A thread for every quarter megabyte at most: fewer would leave cores idle
  // on a large page, more would cost more to start than they save.
  const std::size_t helpers = std::min(spareCores(), bytes / (std::size_t(256) << 10));
  spreadWork(array.items.size(), helpers, [&](std::size_t i) {
    // The items are plain text of their own: no marker inside them.
    SplitDocument* const outer = reading;
    reading = nullptr;
    struct Restore {
      SplitDocument* outer;
      ~Restore() { reading = outer; }
    } restore{outer};
    // Every item is followed by more of the text and then its padding.
    const Document item = Document::parsePadded(array.items[i]);
    read(context, i, item.root());
  });
}

}  // namespace quillet::json
