#pragma once

// Typed reads of property values: absent when the property is missing or
// its bytes do not have the size the type needs.

#include <onenote_reader/store/property_set.h>

#include <optional>
#include <string>
#include <vector>

namespace quillet::onenote_reader {

std::optional<std::uint8_t> propertyU8(const PropertySet& set, std::uint32_t id);
std::optional<std::uint16_t> propertyU16(const PropertySet& set, std::uint32_t id);
std::optional<std::uint32_t> propertyU32(const PropertySet& set, std::uint32_t id);
std::optional<std::uint64_t> propertyU64(const PropertySet& set, std::uint32_t id);
std::optional<float> propertyF32(const PropertySet& set, std::uint32_t id);
// A boolean property: its bit; false when missing.
bool propertyBool(const PropertySet& set, std::uint32_t id);
std::optional<std::string> propertyString(const PropertySet& set, std::uint32_t id);
std::optional<Bytes> propertyBytes(const PropertySet& set, std::uint32_t id);
const std::vector<ExGuid>& propertyIds(const PropertySet& set, std::uint32_t id);
// An indent or column-width list: a count byte, padding to 4 (indents only),
// then that many 32-bit floats; what the bytes cannot hold is left out.
std::vector<float> propertyFloatList(const PropertySet& set, std::uint32_t id, std::size_t headerSize);

}  // namespace quillet::onenote_reader
