#include <record_kit/json/json_in.h>

#include <record_kit/core/errors.h>
#include <record_kit/json/json_value.h>

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace quillet::json {

static_assert(Document::kPadding >= simdjson::SIMDJSON_PADDING);

namespace {

using Element = simdjson::dom::element;
using ObjectIt = simdjson::dom::object::iterator;
using ArrayIt = simdjson::dom::array::iterator;

static_assert(sizeof(Element) == 16 && std::is_trivially_copyable_v<Element>);
static_assert(sizeof(ObjectIt) == 16 && std::is_trivially_copyable_v<ObjectIt>);
static_assert(sizeof(ArrayIt) == 16 && std::is_trivially_copyable_v<ArrayIt>);

template <class T>
T load(const unsigned char* raw) {
  T t;
  std::memcpy(static_cast<void*>(&t), raw, sizeof(T));
  return t;
}
template <class T>
void store(unsigned char* raw, const T& t) {
  std::memcpy(raw, static_cast<const void*>(&t), sizeof(T));
}

Element element(const unsigned char* raw) { return load<Element>(raw); }

// Nesting beyond this is refused rather than risking the stack of the
// recursive readers.
constexpr std::size_t kMaxDepth = 512;

}  // namespace

void In::setKind() {
  switch (element(raw_).type()) {
    case simdjson::dom::element_type::ARRAY: kind_ = Kind::Array; return;
    case simdjson::dom::element_type::OBJECT: kind_ = Kind::Object; return;
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64: kind_ = Kind::Integer; return;
    case simdjson::dom::element_type::DOUBLE: kind_ = Kind::Double; return;
    case simdjson::dom::element_type::STRING: kind_ = Kind::String; return;
    case simdjson::dom::element_type::BOOL: kind_ = Kind::Bool; return;
    case simdjson::dom::element_type::NULL_VALUE: kind_ = Kind::Null; return;
  }
  kind_ = Kind::Null;
}

bool In::boolValue() const {
  bool v = false;
  if (element(raw_).get_bool().get(v) != simdjson::SUCCESS) return v;
  return v;
}

double In::numberValue() const {
  double v = 0;
  if (element(raw_).get_double().get(v) != simdjson::SUCCESS) return v;
  return v;
}

std::optional<std::int64_t> In::int64Value() const {
  std::int64_t v = 0;
  if (element(raw_).get_int64().get(v) == simdjson::SUCCESS) return v;
  return std::nullopt;
}

std::string_view In::stringView() const {
  std::string_view v;
  if (element(raw_).get_string().get(v) != simdjson::SUCCESS) return v;
  return v;
}

std::size_t In::arraySize() const {
  simdjson::dom::array a;
  if (element(raw_).get_array().get(a) != simdjson::SUCCESS) return 0;
  return a.size();
}

std::optional<In> In::find(std::string_view key) const {
  simdjson::dom::object o;
  if (element(raw_).get_object().get(o) != simdjson::SUCCESS) return std::nullopt;
  for (auto it = o.begin(); it != o.end(); ++it) {
    if (it.key() == key) {
      In found;
      store(found.raw_, it.value());
      found.setKind();
      return found;
    }
  }
  return std::nullopt;
}

namespace {

// Keys and short values repeat over the objects of a page ("x", "y" and
// "pressure" of every point, the layer's name, the attributes kept from an
// imported file in every stroke's extra) and over the pages a thread reads:
// one shared copy of each keeps a large page from holding a string per
// member. Long strings (ids, text) are rarely repeated and are not kept. The
// thread starts over when its table is full, so distinct strings cost no
// more than without it.
class SharedStrings {
 public:
  QString get(std::string_view text) {
    if (text.empty() || text.size() > kLongest) return QString::fromUtf8(text.data(), qsizetype(text.size()));
    if (const auto found = strings_.find(text); found != strings_.end()) return found->second;
    if (strings_.size() >= kMost) {
      strings_.clear();
      texts_.clear();
    }
    QString made = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // The table's views point into its own copies, which never move.
    strings_.emplace(texts_.emplace_back(text), made);
    return made;
  }

 private:
  static constexpr std::size_t kLongest = 24;
  static constexpr std::size_t kMost = 4096;
  std::deque<std::string> texts_;
  std::unordered_map<std::string_view, QString> strings_;
};

SharedStrings& threadStrings() {
  thread_local SharedStrings strings;
  return strings;
}

JsonValue toValue(const In& value, SharedStrings& strings) {
  switch (value.kind()) {
    case JsonKind::Null: return JsonValue();
    case JsonKind::Bool: return JsonValue(value.boolValue());
    case JsonKind::Integer:
      if (auto i = value.int64Value()) return JsonValue(*i);
      return JsonValue(value.numberValue());  // beyond 64-bit integers
    case JsonKind::Double: return JsonValue(value.numberValue());
    case JsonKind::String: return JsonValue(strings.get(value.stringView()));
    case JsonKind::Array: {
      std::vector<JsonValue> items;
      items.reserve(value.arraySize());
      for (ArrayCursor c(value); c.next();) items.push_back(toValue(c.value(), strings));
      return JsonValue(JsonArray(std::move(items)));
    }
    case JsonKind::Object: {
      std::size_t count = 0;
      for (ObjectCursor c(value); c.next();) ++count;
      std::vector<JsonObject::Entry> entries;
      entries.reserve(count);
      for (ObjectCursor c(value); c.next();) entries.emplace_back(strings.get(c.key()), toValue(c.value(), strings));
      return JsonValue(JsonObject(std::move(entries)));
    }
  }
  return JsonValue();
}

}  // namespace

JsonValue In::toValue() const { return quillet::json::toValue(*this, threadStrings()); }

QString In::stringValue() const { return threadStrings().get(stringView()); }

namespace {

// Starts a walk over a container; anything else walks over nothing.
template <class Container>
void startWalk(simdjson::simdjson_result<Container> container, unsigned char* at, unsigned char* end, bool& started) {
  Container c;
  if (std::move(container).get(c) != simdjson::SUCCESS) {
    std::memset(at, 0, 16);
    std::memset(end, 0, 16);
    started = true;
    return;
  }
  store(at, c.begin());
  store(end, c.end());
}

// Moves to the next member or item; false once the walk is over.
template <class It>
bool stepWalk(unsigned char* atRaw, const unsigned char* endRaw, bool& started) {
  auto at = load<It>(atRaw);
  const auto end = load<It>(endRaw);
  if (!started) {
    started = true;
    return at != end;
  }
  if (!(at != end)) return false;
  ++at;
  store(atRaw, at);
  return at != end;
}

}  // namespace

ObjectCursor::ObjectCursor(const In& object) { startWalk(element(object.raw_).get_object(), at_, end_, started_); }

bool ObjectCursor::next() { return stepWalk<ObjectIt>(at_, end_, started_); }

std::string_view ObjectCursor::key() const { return load<ObjectIt>(at_).key(); }

In ObjectCursor::value() const {
  In v;
  store(v.raw_, load<ObjectIt>(at_).value());
  v.setKind();
  return v;
}

ArrayCursor::ArrayCursor(const In& array) { startWalk(element(array.raw_).get_array(), at_, end_, started_); }

bool ArrayCursor::next() { return stepWalk<ArrayIt>(at_, end_, started_); }

In ArrayCursor::value() const {
  In v;
  store(v.raw_, *load<ArrayIt>(at_));
  v.setKind();
  return v;
}

namespace {

// Parsers are reused: a fresh one sets aside new buffers for every text, and
// touching fresh memory costs more than parsing a page. Each thread keeps a
// few of ordinary size and at most one that grew large (for a page of a
// million points, which would otherwise set up its buffers on every read);
// none larger than that.
constexpr std::size_t kKeptParsers = 4;
constexpr std::size_t kKeptCapacity = std::size_t(64) << 20;
constexpr std::size_t kKeptLargeCapacity = std::size_t(128) << 20;
using ParserPtr = std::unique_ptr<simdjson::dom::parser>;
thread_local std::vector<ParserPtr> freeParsers;

// The smallest kept parser that fits the text as it is, else the largest,
// which grows the least.
ParserPtr takeParser(std::size_t len) {
  auto best = freeParsers.end();
  for (auto it = freeParsers.begin(); it != freeParsers.end(); ++it) {
    if (best == freeParsers.end()) {
      best = it;
      continue;
    }
    const std::size_t at = (*it)->capacity(), was = (*best)->capacity();
    if (was >= len ? (at >= len && at < was) : at > was) best = it;
  }
  if (best == freeParsers.end()) return std::make_unique<simdjson::dom::parser>(simdjson::SIMDJSON_MAXSIZE_BYTES);
  ParserPtr out = std::move(*best);
  freeParsers.erase(best);
  return out;
}

void giveBack(ParserPtr parser) {
  const std::size_t capacity = parser->capacity();
  if (freeParsers.size() >= kKeptParsers || capacity > kKeptLargeCapacity) return;
  const auto large = [](const ParserPtr& p) { return p->capacity() > kKeptCapacity; };
  if (capacity > kKeptCapacity && std::any_of(freeParsers.begin(), freeParsers.end(), large)) return;
  freeParsers.push_back(std::move(parser));
}

}  // namespace

struct Document::Impl {
  Impl() = default;
  ~Impl() {
    if (owned) giveBack(std::move(owned));
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // The parser for a text of len bytes, taken once per document.
  simdjson::dom::parser& parser(std::size_t len) {
    if (!owned) owned = takeParser(len);
    return *owned;
  }
  ParserPtr owned;
};

Document::Document() : impl_(std::make_unique<Impl>()) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

namespace {

// Parses len bytes at data, which are followed by at least the parser's
// padding of readable bytes.
Element parseWith(simdjson::dom::parser& parser, const char* data, std::size_t len) {
  // allocate() sets up new buffers whenever the size differs, which would
  // undo the reuse: it is called only when the text outgrows them.
  if ((parser.max_depth() != kMaxDepth || parser.capacity() < len) &&
      parser.allocate(std::max(len, parser.capacity()), kMaxDepth) != simdjson::SUCCESS)
    throw JsonSyntaxError("Not enough memory to read a JSON text of " + std::to_string(len) + " bytes");
  Element element;
  auto error = parser.parse(data, len, false).get(element);
  if (error != simdjson::SUCCESS) throw JsonSyntaxError(std::string("Invalid JSON: ") + simdjson::error_message(error));
  return element;
}

}  // namespace

namespace {

// The padded copy of a text is made in a buffer each thread keeps, for the
// same reason as the parsers: a fresh one would cost more than the parse.
class PaddedCopy {
 public:
  const char* of(std::string_view text) {
    const std::size_t need = text.size() + simdjson::SIMDJSON_PADDING;
    if (need > capacity_ || (capacity_ > kKeptCapacity && need <= kKeptCapacity)) {
      buffer_.reset(new char[need]);
      capacity_ = need;
    }
    std::memcpy(buffer_.get(), text.data(), text.size());
    std::memset(buffer_.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
    return buffer_.get();
  }

 private:
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
};
thread_local PaddedCopy paddedCopy;

}  // namespace

std::size_t Document::parserBytes(std::size_t length, bool withTape) {
  // simdjson's parsers: a 32-bit index per byte, a string buffer of five
  // thirds of the text and, for the DOM, a 64-bit tape word per byte, each
  // rounded up.
  const auto roundUp = [](std::size_t n) { return (n + 63) / 64 * 64; };
  const std::size_t tape = withTape ? 8 * roundUp(length + 3) : 0;
  return 4 * (roundUp(length) + 9) + tape + roundUp(5 * length / 3 + simdjson::SIMDJSON_PADDING);
}

Document Document::parse(std::string_view text) {
  Document doc;
  store(doc.root_.raw_, parseWith(doc.impl_->parser(text.size()), paddedCopy.of(text), text.size()));
  doc.root_.setKind();
  return doc;
}

Document Document::parsePadded(std::string_view text) {
  Document doc;
  store(doc.root_.raw_, parseWith(doc.impl_->parser(text.size()), text.data(), text.size()));
  doc.root_.setKind();
  return doc;
}

Document Document::parseInPlace(std::string&& text) {
  Document doc;
  const std::size_t len = text.size();
  text.resize(len + kPadding, '\0');
  store(doc.root_.raw_, parseWith(doc.impl_->parser(len), text.data(), len));
  doc.root_.setKind();
  return doc;
}

}  // namespace quillet::json
