/*
 * Builds a section file in memory, back to front: a chunk is appended first, and the place and
 * size that append returns then go into the node that points to it. section() runs the whole path,
 * from the test's objects through object groups, revisions and manifests to the root list. Tests
 * that need odder shapes can build nodes and lists themselves and join them with spaceManifest and
 * spacesFile. Both ways end in finish(), which writes the transaction log and fills in the header
 * reserved at the start. The builder gathers bytes and list counts as it goes, so use a new one
 * for each independent file.
 */
#pragma once

// Writes small desktop section files for the tests: one section object
// space with one page series, and one page object space whose objects the
// test chooses, so a fixture can hold what no real file should: objects
// that refer to themselves, nesting a thousand levels deep, counts far
// beyond the bytes present.

#include <onenote_reader/one/property_ids.h>
#include <onenote_reader/store/store_types.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace quillet::onenote_reader::test_support {

// The type in bits 26 to 30 of id decides which member is written, as propertySet shows; the
// others are ignored. A boolean has no value bytes and travels in the top bit of the written id.
struct TestProperty {
  std::uint32_t id = 0;
  std::vector<std::uint8_t> bytes;   // fixed-size and length-prefixed values
  std::vector<ExGuid> objects;       // object ids (types 0x08 and 0x09)
  std::vector<ExGuid> spaces;        // object-space ids (0x0A and 0x0B)
  bool boolValue = false;

  static TestProperty u32(std::uint32_t id, std::uint32_t value) {
    TestProperty p{id};
    p.bytes.resize(4);
    std::memcpy(p.bytes.data(), &value, 4);
    return p;
  }
  static TestProperty f32(std::uint32_t id, float value) {
    TestProperty p{id};
    p.bytes.resize(4);
    std::memcpy(p.bytes.data(), &value, 4);
    return p;
  }
  // UTF-16, low byte first, with a closing zero unit: "Hi" becomes 48 00 69 00 00 00.
  static TestProperty text(std::uint32_t id, const std::u16string& value) {
    TestProperty p{id};
    for (char16_t unit : value + u'\0') {
      p.bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      p.bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return p;
  }
  static TestProperty ids(std::uint32_t id, std::vector<ExGuid> objects) {
    TestProperty p{id};
    p.objects = std::move(objects);
    return p;
  }
  static TestProperty spaceIds(std::uint32_t id, std::vector<ExGuid> spaces) {
    TestProperty p{id};
    p.spaces = std::move(spaces);
    return p;
  }
};

// Written in one of three forms: a file data reference comes before everything else, then a raw
// property set, and otherwise the properties are encoded.
struct TestObject {
  ExGuid id;
  std::uint32_t jcid = 0;
  std::vector<TestProperty> properties;
  // Written in place of the property set when not empty.
  std::vector<std::uint8_t> rawPropertySet;
  // A file data object (no property set) when not empty: <ifndf>{GUID}.
  std::string fileDataReference;
  // Used together with fileDataReference; for other objects it is ignored.
  std::string extension;
};

// Seed 1 gives the bytes 0x11, 0x12 and so on up to 0x20, and different seeds give different
// GUIDs. The builder itself uses seeds 1 to 4, 9 and 10.
inline Guid testGuid(std::uint8_t seed) {
  Guid guid;
  for (std::size_t i = 0; i < 16; ++i) guid.bytes[i] = static_cast<std::uint8_t>(seed * 17 + i);
  return guid;
}

// Where a written chunk lies, and a file node to write.
struct BuiltRef {
  // Counted from the start of the file.
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
};
// With baseType 0 the node has no reference and ref is ignored. The builder uses 1 for a reference
// to plain data and 2 for one to another node list.
struct BuiltNode {
  std::uint32_t id = 0;
  std::vector<std::uint8_t> data;
  BuiltRef ref;
  std::uint32_t baseType = 0;
};

class StoreBuilder {
 public:
  // The first 1024 bytes are kept for the header, so the first chunk lands at offset 1024.
  // finish() fills them in once the places are known.
  StoreBuilder() : file_(1024, 0) {}

  // Nodes written into every revision, before its end.
  std::vector<BuiltNode> extraRevisionNodes;
  // Each revision names itself as the one it builds on.
  bool revisionsBuildOnThemselves = false;
  // Objects whose property sets have equal bytes share one written copy.
  bool shareEqualPropertySets = false;
  // The file data store: stored bytes by the GUID that names them.
  std::vector<std::pair<Guid, std::vector<std::uint8_t>>> fileData;

  // A section of one page holding pageObjects; pageNode is the id of the
  // page node among them, whose content the test gives.
  std::vector<std::uint8_t> section(const std::vector<TestObject>& pageObjects, const ExGuid& pageNode,
                                    const std::u16string& title = u"Test page") {
    const ExGuid sectionSpace{testGuid(1), 1};
    const ExGuid pageSpace{testGuid(2), 1};
    const ExGuid sectionNode{testGuid(3), 1};
    const ExGuid series{testGuid(3), 2};
    const ExGuid manifest{testGuid(4), 1};
    const ExGuid metadata{testGuid(4), 2};
    // The way to the page: the section node names the series as its child, and the series names
    // the page's object space.
    std::vector<TestObject> sectionObjects{
        {sectionNode, jcid::sectionNode, {TestProperty::ids(prop::elementChildNodes, {series})}, {}},
        {series, jcid::pageSeriesNode, {TestProperty::spaceIds(prop::childGraphSpaceElementNodes, {pageSpace})}, {}},
    };
    // Works on a copy, to which the manifest that points at pageNode and the metadata with the
    // title are added.
    std::vector<TestObject> page = pageObjects;
    page.push_back({manifest, jcid::pageManifestNode, {TestProperty::ids(prop::contentChildNodes, {pageNode})}, {}});
    page.push_back({metadata, jcid::pageMetaData, {TestProperty::text(prop::cachedTitleString, title)}, {}});
    // The numbers are root roles: 1 marks an object space's content and 2 its metadata.
    const Ref sectionList = objectSpace(sectionSpace, sectionObjects, {{1, sectionNode}});
    const Ref pageList = objectSpace(pageSpace, page, {{1, manifest}, {2, metadata}});
    std::vector<Node> rootNodes{node(0x004, exGuidBytes(sectionSpace)),
                                node(0x008, exGuidBytes(sectionSpace), sectionList, 2),
                                node(0x008, exGuidBytes(pageSpace), pageList, 2)};
    if (!fileData.empty()) {
      std::vector<Node> stored;
      for (const auto& [guid, bytes] : fileData) {
        const Guid header = *Guid::parse("BDE316E7-2665-4511-A4C4-8D4D0B7A9EAC");
        std::vector<std::uint8_t> object(header.bytes.begin(), header.bytes.end());
        // The length without padding. Before the bytes stand 16 + 8 + 4 + 8 = 36 bytes, so 5
        // stored bytes end at 41, are filled up to 48, and the footer brings the object to 64.
        put64(object, bytes.size());
        put32(object, 0);
        put64(object, 0);
        object.insert(object.end(), bytes.begin(), bytes.end());
        while (object.size() % 8 != 0) object.push_back(0);
        const Guid footer = *Guid::parse("71FBA722-0F79-4A0B-BB13-899256426B24");
        object.insert(object.end(), footer.bytes.begin(), footer.bytes.end());
        // The node carries the GUID by which a file data object names these bytes, and refers to
        // where they lie.
        stored.push_back(node(0x094, std::vector<std::uint8_t>(guid.bytes.begin(), guid.bytes.end()), append(object), 1));
      }
      rootNodes.push_back(node(0x090, {}, list(stored), 2));
    }
    const Ref root = list(rootNodes);
    return finish(root);
  }

  using Ref = BuiltRef;
  using Node = BuiltNode;

  static Node node(std::uint32_t id, std::vector<std::uint8_t> data = {}, BuiltRef ref = BuiltRef(), std::uint32_t baseType = 0) {
    return {id, std::move(data), ref, baseType};
  }

  Ref append(const std::vector<std::uint8_t>& bytes) {
    while (file_.size() % 8 != 0) file_.push_back(0);
    // Taken after the padding and before the insert: with 1030 bytes written, two zeros are added
    // and the chunk starts at 1032. The size leaves the padding out.
    Ref ref{file_.size(), static_cast<std::uint32_t>(bytes.size())};
    file_.insert(file_.end(), bytes.begin(), bytes.end());
    return ref;
  }

  // One fragment holding the nodes; next names a further fragment.
  Ref list(const std::vector<Node>& nodes, std::optional<Ref> next = std::nullopt, std::uint32_t listId = 0) {
    // An id of 0 means the next free one. A fragment named by next has to be written earlier,
    // since its place must be known here.
    if (listId == 0) listId = nextListId_++;
    std::vector<std::uint8_t> bytes;
    put64(bytes, 0xA4567AB1F5F7F4C4ULL);
    put32(bytes, listId);
    put32(bytes, 0);
    for (const Node& n : nodes) {
      std::vector<std::uint8_t> body;
      // The reference goes ahead of the node's other data.
      if (n.baseType != 0) {
        put64(body, n.ref.offset);
        put32(body, n.ref.size);
      }
      body.insert(body.end(), n.data.begin(), n.data.end());
      // The size includes the four bytes of the node's own header.
      const std::uint32_t size = static_cast<std::uint32_t>(body.size() + 4);
      // The id takes bits 0 to 9, the size 10 to 22 and the base type 27 to 30; the top bit is
      // set. Bits 23 to 26 stay zero, which stands for the eight-byte offset and four-byte size
      // written above. A bare 0x01C node gives 0x8000101C. A body beyond 8187 bytes would spill
      // out of the size field.
      put32(bytes, n.id | (size << 10) | (n.baseType << 27) | (1u << 31));
      bytes.insert(bytes.end(), body.begin(), body.end());
    }
    // Marks the end of the nodes; the reference to the next fragment follows.
    put32(bytes, 0x0FF | (4u << 10) | (1u << 31));
    if (next) {
      put64(bytes, next->offset);
      put32(bytes, next->size);
    } else {
      // An offset of all ones with size 0 means that no fragment follows.
      put64(bytes, ~std::uint64_t{0});
      put32(bytes, 0);
    }
    put64(bytes, 0x8BC215C38233BA4BULL);
    // The closing node is not counted. finish() writes these counts to the log, which is why
    // commitLastList can make a list claim more than it holds.
    committed_[listId] = static_cast<std::uint32_t>(nodes.size());
    return append(bytes);
  }

  // Says the last list written commits count nodes, more than it may hold.
  void commitLastList(std::uint32_t count) { committed_[nextListId_ - 1] = count; }

  // The finished file, its root file node list at root.
  std::vector<std::uint8_t> finish(Ref root) {
    std::vector<std::uint8_t> log;
    // Lists written after this point would be missing from the log, so finish() has to come last.
    for (const auto& [id, count] : committed_) {
      put32(log, id);
      put32(log, count);
    }
    // An entry with id 1 ends the transaction; list ids start at 0x10 and cannot be mistaken for
    // it. An empty reference follows, as there is no further log fragment.
    put32(log, 1);
    put32(log, 0);
    put64(log, ~std::uint64_t{0});
    put32(log, 0);
    const Ref logRef = append(log);
    const Guid sectionType = *Guid::parse("7B5C52E4-D88C-4DA7-AEB1-5378D02996D3");
    const Guid format = *Guid::parse("109ADD3F-911B-49F5-A5D0-1791EDC8AED8");
    std::memcpy(file_.data(), sectionType.bytes.data(), 16);
    std::memcpy(file_.data() + 0x30, format.bytes.data(), 16);
    for (int i = 0; i < 4; ++i) write32(0x40 + 4 * i, 0x2A);
    // The number of transactions in the log.
    write32(0x60, 1);
    // Two references in a row, of 8 bytes offset and 4 bytes size: the log at 0xA0 and the root
    // list at 0xAC.
    write64(0xA0, logRef.offset);
    write32(0xA8, logRef.size);
    write64(0xAC, root.offset);
    write32(0xB4, root.size);
    return file_;
  }

  // Twenty bytes, the GUID and then its number; a nil id comes out as zeros.
  static std::vector<std::uint8_t> exGuidBytes(const ExGuid& id) {
    std::vector<std::uint8_t> bytes(id.guid.bytes.begin(), id.guid.bytes.end());
    put32(bytes, id.n);
    return bytes;
  }

  // Low byte first on any machine: 0x12345678 becomes 78 56 34 12.
  static void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  static void put64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }

 private:
  // Copies the number as it lies in memory, so the header comes out right on a little-endian
  // machine. The place must lie within the bytes already there.
  void write32(std::size_t at, std::uint32_t value) { std::memcpy(file_.data() + at, &value, 4); }
  void write64(std::size_t at, std::uint64_t value) { std::memcpy(file_.data() + at, &value, 8); }

  // An object space of one revision holding one object group.
  Ref objectSpace(const ExGuid& space, const std::vector<TestObject>& objects,
                  const std::vector<std::pair<std::uint32_t, ExGuid>>& roots) {
    // Numbers the GUIDs of this object space in the order they are first used. A compact id is
    // that index shifted by 8 plus the low byte of n: the first GUID with n 2 gives 0x002, the
    // second with n 1 gives 0x101. An n above 255 would be cut.
    std::map<std::array<std::uint8_t, 16>, std::uint32_t> table;
    auto compact = [&table](const ExGuid& id) {
      auto found = table.find(id.guid.bytes);
      std::uint32_t index;
      if (found == table.end()) {
        index = static_cast<std::uint32_t>(table.size());
        table[id.guid.bytes] = index;
      } else {
        index = found->second;
      }
      return (index << 8) | (id.n & 0xFF);
    };
    // Built before the table is written, because encoding the objects is what fills the table;
    // they are put behind it further down.
    std::vector<Node> declarations;
    for (const TestObject& object : objects) {
      if (!object.fileDataReference.empty()) {
        std::vector<std::uint8_t> body;
        put32(body, compact(object.id));
        put32(body, object.jcid);
        body.push_back(1);
        // Each text is written as a count of characters and then two bytes per character, the
        // second zero, so it should be plain ASCII.
        for (const std::string& text : {object.fileDataReference, object.extension}) {
          put32(body, static_cast<std::uint32_t>(text.size()));
          for (char c : text) {
            body.push_back(static_cast<std::uint8_t>(c));
            body.push_back(0);
          }
        }
        declarations.push_back(node(0x072, body));
        continue;
      }
      // Ids inside a raw set are not seen here and get no entry in the table.
      std::vector<std::uint8_t> set = object.rawPropertySet.empty() ? propertySet(object, compact) : object.rawPropertySet;
      // Looked up for every set, but filled only while sharing is on; with the flag off
      // throughout, the map stays empty and each object gets its own copy.
      auto shared = sharedSets_.find(set);
      const Ref ref = shared != sharedSets_.end() ? shared->second : append(set);
      if (shareEqualPropertySets) sharedSets_.emplace(set, ref);
      std::vector<std::uint8_t> body;
      put32(body, compact(object.id));
      put32(body, object.jcid);
      body.push_back(0);
      body.push_back(1);
      declarations.push_back(node(0x0A4, body, ref, 1));
    }
    std::vector<Node> group{node(0x0B4, exGuidBytes({testGuid(9), 1})), node(0x022)};
    // The map runs in the order of the GUIDs, not of their indexes, so the entry states its index
    // itself.
    for (const auto& [guid, index] : table) {
      std::vector<std::uint8_t> entry;
      put32(entry, index);
      entry.insert(entry.end(), guid.begin(), guid.end());
      group.push_back(node(0x024, entry));
    }
    group.push_back(node(0x028));
    // The declarations follow the table, since their compact ids mean nothing without it.
    group.insert(group.end(), declarations.begin(), declarations.end());
    group.push_back(node(0x0B8));
    const Ref groupList = list(group);
    // The first byte of the space's GUID keeps revisions apart: 17 for seed 1 and 34 for seed 2.
    const ExGuid revision{testGuid(10), space.guid.bytes[0]};
    std::vector<Node> revisionNodes{revisionStart(revision, revisionsBuildOnThemselves ? revision : ExGuid{}),
                                    node(0x0B0, exGuidBytes({testGuid(9), 1}), groupList, 2)};
    for (const auto& [role, id] : roots) {
      auto bytes = exGuidBytes(id);
      put32(bytes, role);
      revisionNodes.push_back(node(0x05A, bytes));
    }
    // Added to every object space, so in a file from section() both the section and the page get
    // them.
    revisionNodes.insert(revisionNodes.end(), extraRevisionNodes.begin(), extraRevisionNodes.end());
    revisionNodes.push_back(node(0x01C));
    return spaceManifest(space, revisionNodes);
  }

 public:
  // The start of a revision that shows the default content, building on
  // dependent (nil: on none).
  static Node revisionStart(const ExGuid& id, const ExGuid& dependent = {}) {
    std::vector<std::uint8_t> start = exGuidBytes(id);
    const std::vector<std::uint8_t> on = exGuidBytes(dependent);
    start.insert(start.end(), on.begin(), on.end());
    // The role, 1 for the default content. With the two zero bytes after it, the node's data comes
    // to 20 + 20 + 4 + 2 = 46 bytes.
    put32(start, 1);
    start.push_back(0);
    start.push_back(0);
    return node(0x01E, start);
  }

  // An object space's manifest list, its revision list holding the nodes.
  Ref spaceManifest(const ExGuid& space, std::vector<Node> revisionNodes) {
    // revisionNodes is the function's own copy, so the opening node can be put in front. The
    // revision list is written first because the manifest list refers to it.
    auto listStart = exGuidBytes(space);
    put32(listStart, 0);
    revisionNodes.insert(revisionNodes.begin(), node(0x014, listStart));
    const Ref revisionList = list(revisionNodes);
    return list({node(0x00C, exGuidBytes(space)), node(0x010, {}, revisionList, 2)});
  }

  // A file whose root names each of spaces by its manifest list; the first
  // is the root space.
  std::vector<std::uint8_t> spacesFile(const std::vector<std::pair<ExGuid, Ref>>& spaces) {
    // at(0) throws when spaces is empty. The references must come from this same builder, as they
    // are offsets into its file.
    std::vector<Node> rootNodes{node(0x004, exGuidBytes(spaces.at(0).first))};
    for (const auto& [id, manifest] : spaces) rootNodes.push_back(node(0x008, exGuidBytes(id), manifest, 2));
    return finish(list(rootNodes));
  }

 private:

  template <typename Compact>
  static std::vector<std::uint8_t> propertySet(const TestObject& object, Compact& compact) {
    // Ids do not stand with their property: they are gathered at the front in property order, and
    // a reader deals them out again in that order. The property's value holds at most a count.
    std::vector<ExGuid> objectIds;
    std::vector<ExGuid> spaceIds;
    for (const TestProperty& p : object.properties) {
      objectIds.insert(objectIds.end(), p.objects.begin(), p.objects.end());
      spaceIds.insert(spaceIds.end(), p.spaces.begin(), p.spaces.end());
    }
    std::vector<std::uint8_t> out;
    // The top bit says that no list of space ids follows. One object id and no spaces gives
    // 0x80000001.
    put32(out, static_cast<std::uint32_t>(objectIds.size()) | (spaceIds.empty() ? 1u << 31 : 0));
    for (const ExGuid& id : objectIds) put32(out, compact(id));
    if (!spaceIds.empty()) {
      put32(out, static_cast<std::uint32_t>(spaceIds.size()));
      for (const ExGuid& id : spaceIds) put32(out, compact(id));
    }
    // The property count has two bytes and the second is left at zero, so a set can hold up to 255
    // properties.
    out.push_back(static_cast<std::uint8_t>(object.properties.size()));
    out.push_back(0);
    // The ids of all the properties come first and their values after them, in the same order.
    for (const TestProperty& p : object.properties) put32(out, p.id | (p.boolValue ? 1u << 31 : 0));
    for (const TestProperty& p : object.properties) {
      // Masking leaves out the top bit: an id starting 0x1C000000 has type 7.
      const std::uint32_t type = (p.id >> 26) & 0x1F;
      if (type == 0x07) put32(out, static_cast<std::uint32_t>(p.bytes.size()));
      // Type 0x09 states how many ids it takes from the front list. Type 0x08 writes nothing and
      // stands for exactly one.
      if (type == 0x09) put32(out, static_cast<std::uint32_t>(p.objects.size()));
      if (type == 0x0B) put32(out, static_cast<std::uint32_t>(p.spaces.size()));
      // The length of bytes is not checked against the type, so the caller has to supply the right
      // number.
      if (type >= 0x03 && type <= 0x07) out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    }
    return out;
  }

  std::vector<std::uint8_t> file_;
  // Kept for the whole file, so object spaces can share a set as well, provided their compact ids
  // come out the same.
  std::map<std::vector<std::uint8_t>, Ref> sharedSets_;
  std::uint32_t nextListId_ = 0x10;
  // How many nodes the log grants each list, by list id.
  std::map<std::uint32_t, std::uint32_t> committed_;
};

}  // namespace quillet::onenote_reader::test_support
