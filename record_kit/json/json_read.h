#pragma once

// Reading helpers shared by the generated JSON readers. Each takes the value
// and the key it was found under, so that an error says where it happened.

#include <record_kit/color/srgb_color.h>
#include <record_kit/core/list.h>
#include <record_kit/core/map.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_read_bound.h>
#include <record_kit/json/json_split.h>
#include <record_kit/json/json_value.h>

#include <QByteArray>
#include <QDateTime>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillet::json {

[[noreturn]] void throwTypeError(const In& value, std::string_view key, const char* expected);
[[noreturn]] void throwMissing(std::string_view key);
// "`name` is not one of the supported values: a, b"
[[noreturn]] void throwNotOneOf(std::string_view name, std::string_view supported);
// The same for a value that is no name at all, shown as its JSON text.
[[noreturn]] void throwNotOneOf(const In& value, std::string_view supported);
// The union error: "Invalid union type "<value>"!", null for a missing value.
[[noreturn]] void throwInvalidUnionType(const std::optional<In>& type, std::string_view unionName);

void expectObject(const In& value, std::string_view what);

// The value of a key of an object; of a key given more than once, the last,
// as for every key a reader takes.
std::optional<In> findLast(const In& object, std::string_view key);

// Present and not null: null counts as missing everywhere.
inline bool present(const std::optional<In>& slot) { return slot && !slot->isNull(); }
// The value of a required key; a missing or null one is a type error.
In requireValue(const std::optional<In>& slot, std::string_view key);
// "type" inside a kind must be a string when given.
void checkTypeValue(const std::optional<In>& slot);

// Any number. Inline, being the readers' hottest path.
inline double readDouble(const In& value, std::string_view key) {
  if (!value.isNumber()) throwTypeError(value, key, "a number");
  return value.numberValue();
}
std::int64_t readInt(const In& value, std::string_view key);  // any number, fraction dropped
bool readBool(const In& value, std::string_view key);
QString readString(const In& value, std::string_view key);
std::string_view readStringView(const In& value, std::string_view key);
QByteArray readBytes(const In& value, std::string_view key);    // base64
QDateTime readDateTime(const In& value, std::string_view key);  // ms since the epoch
QPointF readPoint(const In& value, std::string_view key);       // {"x", "y"}
// 0xAARRGGBB; bits above the lowest 32 are dropped, so -1 reads as opaque white.
SRGBColor readColor(const In& value, std::string_view key);        // a JSON integer
SRGBColor readColorNumber(const In& value, std::string_view key);  // any number, fraction dropped
JsonValue readAny(const In& value, std::string_view key);
JsonObject readJsonObject(const In& value, std::string_view key);
// An id: missing, null or "" gives a new unique id.
QString readId(const std::optional<In>& slot, std::string_view key);
QString readIdValue(const In& value, std::string_view key);

template <class T>
T readRecord(const In& value, std::string_view key) {
  if (!value.isObject()) throwTypeError(value, key, "an object");
  return T::fromJson(value);
}

// A list of that many items or more is read as a tree of small blocks: it is
// a page's worth of elements, whose first change would otherwise copy them
// all, and again at each change after an undo back to the list as read.
inline constexpr std::size_t kTreeListFrom = 4096;

template <class T>
List<T> listOfRead(std::vector<T> items) {
  return items.size() >= kTreeListFrom ? List<T>::chunked(std::move(items)) : List<T>(std::move(items));
}

// The items of an array cut out of a large text, read in parallel.
template <class T, class ReadItem>
List<T> readSplitList(const SplitArray& array, std::string_view key, ReadItem& readItem) {
  struct Context {
    ReadItem* readItem;
    std::string_view key;
    std::vector<std::optional<T>> slots;
  };
  Context context{&readItem, key, std::vector<std::optional<T>>(array.items.size())};
  readSplitItems(array, &context, [](void* c, std::size_t i, const In& item) {
    auto& ctx = *static_cast<Context*>(c);
    ctx.slots[i].emplace((*ctx.readItem)(item, ctx.key));
  });
  std::vector<T> items;
  items.reserve(context.slots.size());
  for (auto& slot : context.slots) items.push_back(std::move(*slot));
  return listOfRead(std::move(items));
}

template <class T, class ReadItem>
List<T> readList(const In& value, std::string_view key, ReadItem readItem) {
  if (!value.isArray()) throwTypeError(value, key, "an array");
  if (const SplitArray* split = claimSplitArray(value)) return readSplitList<T>(*split, key, readItem);
  std::vector<T> items;
  items.reserve(value.arraySize());
  for (ArrayCursor cursor(value); cursor.next();) items.push_back(readItem(cursor.value(), key));
  refundPlainItems<T>(value);
  return listOfRead(std::move(items));
}

template <class T, class ReadItem>
Map<T> readMap(const In& value, std::string_view key, ReadItem readItem) {
  if (!value.isObject()) throwTypeError(value, key, "an object");
  std::vector<typename Map<T>::Entry> entries;
  for (ObjectCursor cursor(value); cursor.next();) {
    auto k = cursor.key();
    entries.emplace_back(QString::fromUtf8(k.data(), qsizetype(k.size())), readItem(cursor.value(), k));
  }
  return Map<T>(std::move(entries));
}

}  // namespace quillet::json
