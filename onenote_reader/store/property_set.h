#pragma once

// Property sets: the values of one object, each a typed property. Object,
// object-space and context ids come from three streams before the set and
// are resolved to extended GUIDs through the global id table of the object's
// group. Every count is checked against the bytes or ids left.

#include <onenote_reader/store/store_types.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace quillet::onenote_reader {

using GlobalIdTable = std::unordered_map<std::uint32_t, Guid>;

// A compact id (n in bits 0-7, table index above) as an extended GUID; nil
// when the table has no such index, which the caller reports as missing.
ExGuid resolveCompactId(std::uint32_t compact, const GlobalIdTable& table);

enum class PropertyType : std::uint8_t {
  noData = 0x01,
  boolean = 0x02,
  oneByte = 0x03,
  twoBytes = 0x04,
  fourBytes = 0x05,
  eightBytes = 0x06,
  lengthPrefixed = 0x07,
  objectId = 0x08,
  objectIds = 0x09,
  objectSpaceId = 0x0A,
  objectSpaceIds = 0x0B,
  contextId = 0x0C,
  contextIds = 0x0D,
  propertyValues = 0x10,
  propertySet = 0x11,
};

struct PropertySet;

struct Property {
  std::uint32_t id = 0;  // id and type, the boolean bit masked off
  PropertyType type = PropertyType::noData;
  bool boolValue = false;
  Bytes bytes;                     // fixed-size and length-prefixed values
  std::vector<ExGuid> ids;         // object, object-space or context ids
  std::vector<PropertySet> sets;   // nested sets
};

struct PropertySet {
  std::vector<Property> properties;

  const Property* find(std::uint32_t id) const;
};

// Most levels of property sets inside property sets.
inline constexpr int kMaxPropertySetDepth = 16;

PropertySet readObjectPropertySet(Bytes data, const GlobalIdTable& table);

}  // namespace quillet::onenote_reader
