/*
 * Finds a property by id in a set and turns its stored bytes into a C++ value, giving nothing when
 * the property is absent or its stored form does not fit. The numeric readers share one template
 * that tests the byte count, while the string and byte readers test the property's type, as their
 * length varies. The float list builds on the byte reader.
 */
#include <onenote_reader/one/property_values.h>

#include <onenote_reader/store/text_decoding.h>

#include <cstring>

namespace quillet::onenote_reader {
namespace {

// The size must match exactly: a 2-byte property asked for as 32 bits gives nothing, not a widened
// number. memcpy copes with bytes at any alignment and keeps the host's byte order.
template <typename T>
std::optional<T> fixedValue(const PropertySet& set, std::uint32_t id) {
  const Property* property = set.find(id);
  if (property == nullptr || property->bytes.size() != sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, property->bytes.data(), sizeof(T));
  return value;
}

}  // namespace

std::optional<std::uint8_t> propertyU8(const PropertySet& set, std::uint32_t id) {
  return fixedValue<std::uint8_t>(set, id);
}
std::optional<std::uint16_t> propertyU16(const PropertySet& set, std::uint32_t id) {
  return fixedValue<std::uint16_t>(set, id);
}
std::optional<std::uint32_t> propertyU32(const PropertySet& set, std::uint32_t id) {
  return fixedValue<std::uint32_t>(set, id);
}
std::optional<std::uint64_t> propertyU64(const PropertySet& set, std::uint32_t id) {
  return fixedValue<std::uint64_t>(set, id);
}
std::optional<float> propertyF32(const PropertySet& set, std::uint32_t id) { return fixedValue<float>(set, id); }

bool propertyBool(const PropertySet& set, std::uint32_t id) {
  const Property* property = set.find(id);
  return property != nullptr && property->boolValue;
}

std::optional<std::string> propertyString(const PropertySet& set, std::uint32_t id) {
  const Property* property = set.find(id);
  if (property == nullptr || property->type != PropertyType::lengthPrefixed) return std::nullopt;
  return propertyText(property->bytes);
}

std::optional<Bytes> propertyBytes(const PropertySet& set, std::uint32_t id) {
  const Property* property = set.find(id);
  if (property == nullptr || property->type != PropertyType::lengthPrefixed) return std::nullopt;
  return property->bytes;
}

// The static empty list lets a missing property still return a reference. For a found one the
// reference leads into the property itself, so the set must outlive it.
const std::vector<ExGuid>& propertyIds(const PropertySet& set, std::uint32_t id) {
  static const std::vector<ExGuid> none;
  const Property* property = set.find(id);
  return property == nullptr ? none : property->ids;
}

std::vector<float> propertyFloatList(const PropertySet& set, std::uint32_t id, std::size_t headerSize) {
  std::vector<float> values;
  const std::optional<Bytes> bytes = propertyBytes(set, id);
  if (!bytes || bytes->size() < headerSize) return values;
  const std::size_t stored = (*bytes)[0];
  // The count byte may claim more than is stored: with a header of 4, a count of 5 and 16 bytes in
  // all, (16 - 4) / 4 leaves 3 floats.
  const std::size_t present = std::min(stored, (bytes->size() - headerSize) / 4);
  values.resize(present);
  for (std::size_t i = 0; i < present; ++i) std::memcpy(&values[i], bytes->data() + headerSize + 4 * i, 4);
  return values;
}

}  // namespace quillet::onenote_reader
