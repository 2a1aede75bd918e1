/*
 * Decodes the bytes of one object into a tree of typed properties. readObjectPropertySet reads up
 * to three id streams, then hands them and the same cursor to a SetReader, which reads the
 * property ids first and their values after. Properties that refer to ids take them from the
 * streams in reading order, so skipping or reordering a property would shift the ids of those
 * after it. Byte values are views into the data passed in, which must outlive the result.
 */
#include <onenote_reader/store/property_set.h>

namespace quillet::onenote_reader {
namespace {

constexpr std::uint32_t kIdMask = 0x7FFFFFFF;

struct IdStream {
  std::vector<ExGuid> ids;
  std::size_t next = 0;
  bool extendedStreamsPresent = false;
  bool osidStreamNotPresent = false;

  // next stays within ids.size(), so the subtraction cannot wrap. With 5 ids and 3 already taken,
  // a request for 3 more throws because 2 are left.
  std::vector<ExGuid> takeIds(std::uint64_t count) {
    if (count > ids.size() - next) throw ParseError("The file is damaged: a property set names more ids than it holds");
    std::vector<ExGuid> taken(ids.begin() + static_cast<std::ptrdiff_t>(next),
                              ids.begin() + static_cast<std::ptrdiff_t>(next + count));
    next += static_cast<std::size_t>(count);
    return taken;
  }
};

// The low 24 bits of the header are the count and the top two bits are flags: 0x80000002 means two
// ids, with osidStreamNotPresent set.
IdStream readIdStream(ByteCursor& cursor, const GlobalIdTable& table) {
  IdStream stream;
  const std::uint32_t header = cursor.u32();
  const std::uint32_t count = header & 0xFFFFFF;
  stream.extendedStreamsPresent = (header >> 30) & 1u;
  stream.osidStreamNotPresent = (header >> 31) & 1u;
  cursor.needItems(count, 4);
  stream.ids.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) stream.ids.push_back(resolveCompactId(cursor.u32(), table));
  return stream;
}

// Holds references, so nested sets advance the same cursor and streams as the set around them.
struct SetReader {
  ByteCursor& cursor;
  IdStream& objects;
  IdStream& spaces;
  IdStream& contexts;

  PropertySet read(int depth) {
    if (depth > kMaxPropertySetDepth) throw ParseError("The file is damaged: its property sets nest too deeply");
    PropertySet set;
    const std::uint16_t count = cursor.u16();
    cursor.needItems(count, 4);
    // The ids of all properties stand before the first value, so they are gathered before any
    // value is read.
    std::vector<std::uint32_t> ids(count);
    for (auto& id : ids) id = cursor.u32();
    set.properties.reserve(count);
    for (std::uint32_t raw : ids) set.properties.push_back(readValue(raw, depth));
    return set;
  }

  // The type is part of the id: raw 0x88000001 gives type 2 (boolean), id 0x08000001 and, from bit
  // 31, the value true. That is why a boolean takes no bytes from the cursor.
  Property readValue(std::uint32_t raw, int depth) {
    Property property;
    property.id = raw & kIdMask;
    property.type = static_cast<PropertyType>((raw >> 26) & 0x1F);
    property.boolValue = (raw >> 31) & 1u;
    switch (property.type) {
      case PropertyType::noData:
      case PropertyType::boolean:
        break;
      case PropertyType::oneByte:
        property.bytes = cursor.take(1);
        break;
      case PropertyType::twoBytes:
        property.bytes = cursor.take(2);
        break;
      case PropertyType::fourBytes:
        property.bytes = cursor.take(4);
        break;
      case PropertyType::eightBytes:
        property.bytes = cursor.take(8);
        break;
      case PropertyType::lengthPrefixed:
        property.bytes = cursor.take(cursor.u32());
        break;
      case PropertyType::objectId:
        property.ids = objects.takeIds(1);
        break;
      case PropertyType::objectIds:
        // The count comes from the set's own bytes, the ids themselves from the stream.
        property.ids = objects.takeIds(cursor.u32());
        break;
      case PropertyType::objectSpaceId:
        property.ids = spaces.takeIds(1);
        break;
      case PropertyType::objectSpaceIds:
        property.ids = spaces.takeIds(cursor.u32());
        break;
      case PropertyType::contextId:
        property.ids = contexts.takeIds(1);
        break;
      case PropertyType::contextIds:
        property.ids = contexts.takeIds(cursor.u32());
        break;
      case PropertyType::propertyValues: {
        const std::uint32_t count = cursor.u32();
        // The type id is stored just for a non-empty array; an empty one ends after its count.
        if (count > 0) {
          cursor.u32();  // the id of the nested sets' type
          // Each nested set takes at least its two-byte count.
          cursor.needItems(count, 2);
          property.sets.reserve(count);
          for (std::uint32_t i = 0; i < count; ++i) property.sets.push_back(read(depth + 1));
        }
        break;
      }
      case PropertyType::propertySet:
        property.sets.push_back(read(depth + 1));
        break;
      default:
        // The length of an unknown type is unknown too, so the values after it could not be found.
        throw ParseError("The file is damaged: a property has an unknown type");
    }
    return property;
  }
};

}  // namespace

// 0x0302 splits into n = 2 and table index 3.
ExGuid resolveCompactId(std::uint32_t compact, const GlobalIdTable& table) {
  const std::uint32_t n = compact & 0xFF;
  const std::uint32_t index = compact >> 8;
  auto found = table.find(index);
  if (found == table.end()) return {};
  return ExGuid{found->second, n};
}

// The key is masked like the stored ids, so the boolean bit in the argument does not matter. With
// duplicates the first one is returned.
const Property* PropertySet::find(std::uint32_t id) const {
  const std::uint32_t key = id & kIdMask;
  for (const auto& property : properties) {
    if (property.id == key) return &property;
  }
  return nullptr;
}

PropertySet readObjectPropertySet(Bytes data, const GlobalIdTable& table) {
  ByteCursor cursor(data, "a property set");
  IdStream objects = readIdStream(cursor, table);
  IdStream spaces;
  IdStream contexts;
  // The flags of one stream tell whether the next follows. A stream that is absent stays empty, so
  // a property that asks it for an id fails in takeIds.
  if (!objects.osidStreamNotPresent) {
    spaces = readIdStream(cursor, table);
    if (spaces.extendedStreamsPresent) contexts = readIdStream(cursor, table);
  }
  SetReader reader{cursor, objects, spaces, contexts};
  return reader.read(0);
}

}  // namespace quillet::onenote_reader
