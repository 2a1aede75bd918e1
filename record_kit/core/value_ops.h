/*
 * Three overload sets, equalValues, hashValue and appendValue, walk nested values: the overloads
 * for optionals, lists and maps call their own set again on what they hold, until a scalar or a
 * type's own member answers. Equality and hashing have to change together, because values that
 * compare equal must hash alike. That is why both treat the two zeros as one and ignore the order
 * of map entries. The text forms do follow entry order, so equal maps can print differently.
 */
#pragma once

// Equality, hashing and string forms of the value types that records hold.
// The generated records call these overloads field by field.

#include <record_kit/color/srgb_color.h>
#include <record_kit/core/list.h>
#include <record_kit/core/map.h>
#include <record_kit/core/number_text.h>
#include <record_kit/core/required.h>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QPointF>
#include <QString>

#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>

namespace quillet {

// --- equality ---------------------------------------------------------------

// Numerically equal (0.0 == -0.0) or the same bit pattern (a NaN equals itself).
inline bool equalValues(double a, double b) {
  return a == b || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
// Compares by coordinate because QPointF's own == is fuzzy, and points that are merely close would
// then be equal with different hashes.
inline bool equalValues(const QPointF& a, const QPointF& b) {
  return equalValues(a.x(), b.x()) && equalValues(a.y(), b.y());
}
// Declared ahead of its body so that the container overloads below can reach it for types outside
// this namespace, such as QString. Overload resolution prefers the more specialised templates,
// leaving this one as the fallback.
template <class T>
bool equalValues(const T& a, const T& b);
template <class T>
bool equalValues(const std::optional<T>& a, const std::optional<T>& b) {
  if (a.has_value() != b.has_value()) return false;
  // Both sides agree on presence by now, so an empty a means an empty b, and *b is only read when
  // it holds a value.
  return !a || equalValues(*a, *b);
}
template <class T>
bool equalValues(const List<T>& a, const List<T>& b) {
  return a.equals(b, [](const T& x, const T& y) { return equalValues(x, y); });
}
template <class V>
bool equalValues(const Map<V>& a, const Map<V>& b) {
  if (a.sharesWith(b)) return true;
  // With equal sizes and distinct keys in each map, finding each key of a in b is enough; no pass
  // in the other direction is needed.
  if (a.size() != b.size()) return false;
  // Map::find scans linearly, which for 16 entries costs at most 256 key comparisons. Larger maps
  // get a hash index instead, so the cost doesn't grow with the square of the size.
  if (a.size() <= 16) {
    for (const auto& [key, value] : a) {
      const V* other = b.find(key);
      if (!other || !equalValues(value, *other)) return false;
    }
    return true;
  }
  // Points into b's entries, which outlive this call, so no value is copied; **it below goes
  // through the iterator, then the pointer.
  QHash<QString, const V*> index;
  index.reserve(qsizetype(b.size()));
  for (const auto& [key, value] : b) index.insert(key, &value);
  for (const auto& [key, value] : a) {
    auto it = index.constFind(key);
    if (it == index.constEnd() || !equalValues(value, **it)) return false;
  }
  return true;
}
template <class T>
bool equalValues(const T& a, const T& b) {
  return a == b;
}

template <class T>
bool operator==(const List<T>& a, const List<T>& b) {
  return equalValues(a, b);
}
template <class V>
bool operator==(const Map<V>& a, const Map<V>& b) {
  return equalValues(a, b);
}

// --- hashing ----------------------------------------------------------------

inline std::size_t hashCombine(std::size_t seed, std::size_t value) {
  // The order of the arguments matters, so the points (1, 2) and (2, 1) normally hash apart.
  // Unsigned overflow simply wraps.
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

inline std::size_t hashValue(double v) {
  // The test also holds for -0.0, and the assignment clears its sign bit, which would otherwise
  // reach the hash through the bit pattern.
  if (v == 0) v = 0;  // -0.0 equals 0.0
  return std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(v));
}
inline std::size_t hashValue(bool v) { return v ? 1231 : 1237; }
inline std::size_t hashValue(std::int64_t v) { return std::hash<std::int64_t>{}(v); }
// Widened first, so an int and a 64-bit integer of the same value hash alike.
inline std::size_t hashValue(int v) { return std::hash<std::int64_t>{}(v); }
inline std::size_t hashValue(SRGBColor v) { return std::hash<SRGBColor>{}(v); }
inline std::size_t hashValue(const QString& v) { return qHash(v); }
inline std::size_t hashValue(const QByteArray& v) { return qHash(v); }
// Hashes the instant, as QDateTime's == compares it, so one moment given in two time zones has one
// hash.
inline std::size_t hashValue(const QDateTime& v) { return hashValue(std::int64_t(v.toMSecsSinceEpoch())); }
inline std::size_t hashValue(const QPointF& v) { return hashCombine(hashValue(v.x()), hashValue(v.y())); }
template <class T>
requires std::is_enum_v<T> std::size_t hashValue(T v) {
  return std::hash<std::underlying_type_t<T>>{}(static_cast<std::underlying_type_t<T>>(v));
}
// The trailing return type drops this overload for types that have no hash() member.
template <class T>
auto hashValue(const T& v) -> decltype(v.hash()) {
  return v.hash();
}
template <class T>
std::size_t hashValue(const std::optional<T>& v) {
  // Mixing with 1 keeps a present value whose own hash is 0 apart from an empty optional.
  return v ? hashCombine(1, hashValue(*v)) : 0;
}
template <class T>
std::size_t hashValue(const List<T>& v) {
  std::size_t seed = v.size();
  for (const auto& item : v) seed = hashCombine(seed, hashValue(item));
  return seed;
}
template <class V>
std::size_t hashValue(const Map<V>& v) {
  // Order-independent, like equality.
  std::size_t sum = v.size();
  // Key and value are mixed before the sum, so swapping the values of two keys changes the result,
  // while addition makes the order of entries irrelevant.
  for (const auto& [key, value] : v) sum += hashCombine(hashValue(key), hashValue(value));
  return sum;
}

// --- string forms -----------------------------------------------------------

inline void appendValue(QString& out, double v) { out += QString::fromStdString(formatDouble(v)); }
inline void appendValue(QString& out, bool v) { out += v ? u"true" : u"false"; }
inline void appendValue(QString& out, std::int64_t v) { out += QString::number(v); }
inline void appendValue(QString& out, int v) { out += QString::number(v); }
// The stored integer, as the stored form shows it.
inline void appendValue(QString& out, SRGBColor v) { out += QString::number(v.value()); }
inline void appendValue(QString& out, const QString& v) { out += v; }
inline void appendValue(QString& out, const QDateTime& v) { out += v.toString(Qt::ISODateWithMs); }
inline void appendValue(QString& out, const QPointF& v) {
  out += u"Point(";
  appendValue(out, v.x());
  out += u", ";
  appendValue(out, v.y());
  out += u')';
}
inline void appendValue(QString& out, const QByteArray& v) {
  out += u'[';
  for (qsizetype i = 0; i < v.size(); ++i) {
    if (i) out += u", ";
    // Without the cast, a byte of 0xFF would print as -1 where char is signed; with it, 255.
    out += QString::number(static_cast<unsigned char>(v[i]));
  }
  out += u']';
}
template <class T>
requires std::is_enum_v<T>
void appendValue(QString& out, T v) {
  out += toString(v);  // the enumeration's own, found by argument lookup
}
// Chosen for types with a toString() member; the comma with void() checks for the member while the
// function still returns nothing.
template <class T>
auto appendValue(QString& out, const T& v) -> decltype(v.toString(), void()) {
  out += v.toString();
}
template <class T>
void appendValue(QString& out, const std::optional<T>& v) {
  if (v)
    appendValue(out, *v);
  else
    out += u"null";
}
template <class T>
void appendValue(QString& out, const List<T>& v) {
  out += u'[';
  bool first = true;
  for (const auto& item : v) {
    if (!first) out += u", ";
    first = false;
    appendValue(out, item);
  }
  out += u']';
}
template <class V>
void appendValue(QString& out, const Map<V>& v) {
  out += u'{';
  bool first = true;
  // Keys and strings go in unquoted, and entries in stored order: a = 1, b = 2 prints as {a: 1, b:
  // 2}.
  for (const auto& [key, value] : v) {
    if (!first) out += u", ";
    first = false;
    out += key;
    out += u": ";
    appendValue(out, value);
  }
  out += u'}';
}

}  // namespace quillet
