/*
 * Chooses by overload how a C++ type becomes JSON, recursing through optionals, lists and maps
 * until a JsonWriter call is reached. A record joins in with a writeJson(w) member, an enumeration
 * with a jsonName function in its own namespace. Lists write their own brackets, and lists of
 * records leave what goes between them to detail::writeListItems, which may use several threads.
 */
#pragma once

// Writing overloads shared by the generated JSON writers: one per value type.

#include <record_kit/color/srgb_color.h>
#include <record_kit/core/list.h>
#include <record_kit/core/map.h>
#include <record_kit/json/compact_json_object.h>
#include <record_kit/json/json_spread_write.h>
#include <record_kit/json/json_value.h>
#include <record_kit/json/json_writer.h>

#include <QByteArray>
#include <QDateTime>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <optional>
#include <cstddef>
#include <type_traits>

namespace quillet::json {

inline void write(JsonWriter& w, double v) { w.value(v); }
inline void write(JsonWriter& w, std::int64_t v) { w.value(v); }
inline void write(JsonWriter& w, bool v) { w.value(v); }
inline void write(JsonWriter& w, SRGBColor v) { w.value(std::int64_t(v.value())); }  // 0xAARRGGBB
inline void write(JsonWriter& w, const QString& v) { w.value(v); }
inline void write(JsonWriter& w, const JsonValue& v) { w.value(v); }
void write(JsonWriter& w, const QByteArray& v);  // base64
void write(JsonWriter& w, const QDateTime& v);   // ms since the epoch, rounded down
void write(JsonWriter& w, const QPointF& v);     // {"x", "y"}
void write(JsonWriter& w, const JsonObject& v);
inline void write(JsonWriter& w, const CompactJsonObject& v) { v.write(w); }

template <class T>
requires std::is_enum_v<T>
void write(JsonWriter& w, T v) {
  w.value(jsonName(v));  // the enumeration's own, found by argument lookup
}
// The trailing return type removes this overload for types without writeJson, leaving them to the
// others.
template <class T>
auto write(JsonWriter& w, const T& v) -> decltype(v.writeJson(w), void()) {
  v.writeJson(w);
}
template <class T>
void write(JsonWriter& w, const std::optional<T>& v) {
  // An empty optional still writes null: a key already written must be followed by a value.
  if (v)
    write(w, *v);
  else
    w.null();
}
template <class T>
void write(JsonWriter& w, const List<T>& v) {
  w.beginArray();
  if constexpr (requires(const T& item) { item.writeJson(w); }) {
    // Records: a long list of them is written on the spare cores.
    detail::writeListItems(w, v.size(), &v, [](const void* list, JsonWriter& out, std::size_t begin, std::size_t end) {
      // A plain function pointer cannot capture, so the list arrives as context. Items must go to
      // out, not w: in a spread list out is the chunk's own writer, and several chunks may be
      // written at once, so writeJson must not change state that records share.
      const auto& items = *static_cast<const List<T>*>(list);
      for (auto it = items.begin() + std::ptrdiff_t(begin), last = items.begin() + std::ptrdiff_t(end); it != last;
           ++it)
        write(out, *it);
    });
  } else {
    for (const auto& item : v) write(w, item);
  }
  w.endArray();
}
// Map<JsonValue> is JsonObject, which has its own overload above.
template <class T>
requires(!std::is_same_v<T, JsonValue>) void write(JsonWriter& w, const Map<T>& v) {
  w.beginObject();
  for (const auto& [key, item] : v) {
    w.key(key);
    write(w, item);
  }
  w.endObject();
}

}  // namespace quillet::json
