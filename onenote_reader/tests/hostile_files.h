#pragma once

// Files that name a little content over and over, so that reading them
// would take work and memory far beyond their size: for the hostile store
// tests and, written out, as seeds of the reader's fuzz target.

#include <onenote_reader/tests/store_builder.h>

namespace quillet::onenote_reader::test_support {

// A GUID of its own for each number, beyond the 256 of testGuid.
inline Guid numberedGuid(std::uint32_t number) {
  Guid guid = testGuid(200);
  std::memcpy(guid.bytes.data() + 12, &number, 4);
  return guid;
}

inline std::vector<std::uint8_t> idTableEntry(std::uint32_t index, const Guid& guid) {
  std::vector<std::uint8_t> entry;
  StoreBuilder::put32(entry, index);
  entry.insert(entry.end(), guid.bytes.begin(), guid.bytes.end());
  return entry;
}

// An object space of two revisions: the first holds an id table of
// tableSize entries, the second copies the whole table copies times.
inline std::vector<std::uint8_t> idTableCopiedOverAndOver(std::uint32_t tableSize, std::uint32_t copies) {
  StoreBuilder builder;
  const ExGuid first{testGuid(10), 1};
  const ExGuid second{testGuid(10), 2};
  std::vector<BuiltNode> nodes{StoreBuilder::revisionStart(first), StoreBuilder::node(0x022)};
  for (std::uint32_t i = 0; i < tableSize; ++i) nodes.push_back(StoreBuilder::node(0x024, idTableEntry(i, numberedGuid(i))));
  nodes.push_back(StoreBuilder::node(0x028));
  nodes.push_back(StoreBuilder::node(0x01C));
  nodes.push_back(StoreBuilder::revisionStart(second, first));
  nodes.push_back(StoreBuilder::node(0x022));
  for (std::uint32_t i = 0; i < copies; ++i) {
    std::vector<std::uint8_t> copy;
    for (std::uint32_t value : {0u, tableSize, 0u}) StoreBuilder::put32(copy, value);
    nodes.push_back(StoreBuilder::node(0x026, copy));
  }
  nodes.push_back(StoreBuilder::node(0x028));
  nodes.push_back(StoreBuilder::node(0x01C));
  const ExGuid space{testGuid(1), 1};
  return builder.spacesFile({{space, builder.spaceManifest(space, nodes)}});
}

// A section page of pictures whose property sets are one and the same
// bytes, holding an alternative text of textLength characters.
inline std::vector<std::uint8_t> picturesSharingOneAltText(std::uint32_t pictures, std::size_t textLength) {
  std::vector<TestObject> objects;
  std::vector<ExGuid> ids;
  for (std::uint32_t i = 0; i < pictures; ++i) {
    ids.push_back({numberedGuid(i / 200), i % 200 + 1});
    objects.push_back({ids.back(), jcid::imageNode, {TestProperty::text(prop::imageAltText, std::u16string(textLength, u'a'))}, {}});
  }
  const ExGuid pageNode{testGuid(5), 1};
  objects.push_back({pageNode, jcid::pageNode, {TestProperty::ids(prop::elementChildNodes, ids)}, {}});
  StoreBuilder builder;
  builder.shareEqualPropertySets = true;
  return builder.section(objects, pageNode);
}

// Object spaces that all name one manifest list, whose revision holds an
// object group of declarations objects.
inline std::vector<std::uint8_t> spacesSharingOneManifest(std::uint32_t spaces, std::uint32_t declarations) {
  StoreBuilder builder;
  // An empty property set: no ids, no properties.
  const BuiltRef emptySet = builder.append({0, 0, 0, 0x80, 0, 0});
  std::vector<BuiltNode> group{StoreBuilder::node(0x0B4, StoreBuilder::exGuidBytes({testGuid(9), 1})), StoreBuilder::node(0x022),
                               StoreBuilder::node(0x024, idTableEntry(0, testGuid(5))), StoreBuilder::node(0x028)};
  for (std::uint32_t i = 0; i < declarations; ++i) {
    std::vector<std::uint8_t> body;
    StoreBuilder::put32(body, (i % 255) + 1);
    StoreBuilder::put32(body, jcid::outlineElementNode);
    body.push_back(0);
    body.push_back(1);
    group.push_back(StoreBuilder::node(0x0A4, body, emptySet, 1));
  }
  group.push_back(StoreBuilder::node(0x0B8));
  const BuiltRef groupList = builder.list(group);
  const ExGuid shared{testGuid(1), 1};
  const BuiltRef manifest = builder.spaceManifest(
      shared, {StoreBuilder::revisionStart({testGuid(10), 1}),
               StoreBuilder::node(0x0B0, StoreBuilder::exGuidBytes({testGuid(9), 1}), groupList, 2), StoreBuilder::node(0x01C)});
  std::vector<std::pair<ExGuid, BuiltRef>> named;
  for (std::uint32_t i = 0; i < spaces; ++i) named.emplace_back(ExGuid{numberedGuid(i), 1}, manifest);
  return builder.spacesFile(named);
}

}  // namespace quillet::onenote_reader::test_support
