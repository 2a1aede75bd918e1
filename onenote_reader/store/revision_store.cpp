/*
 * Builds every object space at construction and answers lookups from the result. readRoot walks
 * the root list and passes object spaces to readObjectSpace and the file data list to
 * readFileDataStore. readObjectSpace gathers the revisions, picks the one to show, follows what it
 * builds on and replays that chain into the space, oldest first. Afterwards propertySet and
 * fileData decode on demand from views into the file's bytes, which must therefore outlive the
 * store. The list reader and the steps here draw on the same budget.
 */
#include <onenote_reader/store/revision_store.h>

#include <onenote_reader/store/text_decoding.h>

#include <unordered_set>

namespace quillet::onenote_reader {
namespace {

// File node ids, as the store numbers them.
enum NodeId : std::uint32_t {
  objectSpaceManifestRoot = 0x004,
  objectSpaceManifestListReference = 0x008,
  objectSpaceManifestListStart = 0x00C,
  revisionManifestListReference = 0x010,
  revisionManifestListStart = 0x014,
  revisionManifestStart4 = 0x01B,
  revisionManifestEnd = 0x01C,
  revisionManifestStart6 = 0x01E,
  revisionManifestStart7 = 0x01F,
  globalIdTableStart = 0x021,
  globalIdTableStart2 = 0x022,
  globalIdTableEntry = 0x024,
  globalIdTableEntry2 = 0x025,
  globalIdTableEntry3 = 0x026,
  globalIdTableEnd = 0x028,
  objectDeclarationWithRefCount = 0x02D,
  objectDeclarationWithRefCount2 = 0x02E,
  objectRevisionWithRefCount = 0x041,
  objectRevisionWithRefCount2 = 0x042,
  rootObjectReference2 = 0x059,
  rootObjectReference3 = 0x05A,
  revisionRoleDeclaration = 0x05C,
  revisionRoleAndContextDeclaration = 0x05D,
  objectDeclarationFileData3RefCount = 0x072,
  objectDeclarationFileData3LargeRefCount = 0x073,
  objectDataEncryptionKey = 0x07C,
  fileDataStoreListReference = 0x090,
  fileDataStoreObjectReference = 0x094,
  objectDeclaration2RefCount = 0x0A4,
  objectDeclaration2LargeRefCount = 0x0A5,
  objectGroupListReference = 0x0B0,
  objectGroupStart = 0x0B4,
  objectGroupEnd = 0x0B8,
  readOnlyObjectDeclaration2RefCount = 0x0C4,
  readOnlyObjectDeclaration2LargeRefCount = 0x0C5,
};

constexpr std::uint32_t kDefaultContentRole = 1;
// A copy of id table entries names at most this many at once.
constexpr std::uint32_t kMaxCopiedIds = 1u << 20;
// Most revisions one shown revision may build on.
constexpr std::size_t kMaxRevisionChain = 1024;
// Work units of one id table entry and one declaration taken into a space.
constexpr std::uint64_t kIdEntryCost = 64;
constexpr std::uint64_t kDeclarationCost = sizeof(StoredObject) + 64;
constexpr char kFileDataHeader[] = "BDE316E7-2665-4511-A4C4-8D4D0B7A9EAC";

struct Label {
  std::uint32_t role;
  ExGuid context;
  bool operator==(const Label&) const = default;
};

// Being noreturn, it lets the switch cases that call it do without a break.
[[noreturn]] void refuseEncrypted() {
  throw ParseError("This section is protected by a password and cannot be read: remove its password in OneNote, then "
                   "import it again");
}

}  // namespace

using Declarations = std::vector<std::pair<ExGuid, StoredObject>>;

// What one revision manifest declares, kept apart until the chain to show is known. Revisions
// outside that chain are dropped without touching the space.
struct RevisionStore::Revision {
  ExGuid id;
  ExGuid dependent;
  Declarations declarations;
  // Object groups, read once however many revisions name them.
  std::vector<std::shared_ptr<const Declarations>> groups;
  // New property sets for objects declared before (.onetoc2).
  std::vector<std::pair<ExGuid, Bytes>> updates;
  std::map<std::uint32_t, ExGuid> roots;
  // Shared with the objects declared under it, so the table outlives this Revision for as long as
  // an object needs it to resolve ids.
  std::shared_ptr<GlobalIdTable> table = std::make_shared<GlobalIdTable>();
};

// Members are built in the order the class declares them, and lists_ depends on it: it keeps a
// reference to budget_ and reads the transaction log through header_ in its constructor.
RevisionStore::RevisionStore(Bytes file)
    : file_(file), budget_(file.size()), header_(readStoreHeader(file)), lists_(file, header_, budget_) {
  readRoot();
}

void RevisionStore::readRoot() {
  for (const FileNode& node : lists_.read(header_.rootFileNodeList)) {
    ByteCursor data(node.data, "the root file node list");
    switch (node.id) {
      case objectSpaceManifestRoot:
        rootSpace_ = ExGuid::read(data);
        break;
      case objectSpaceManifestListReference: {
        const ExGuid id = ExGuid::read(data);
        // Checked before the call because readObjectSpace would reuse the existing entry: the
        // second listing would be merged into the first, and spaceOrder_ would name the id twice.
        if (spaces_.count(id) != 0) {
          warnings_.push_back("An object space is listed twice; the second is left out");
          break;
        }
        readObjectSpace(node.ref, id);
        break;
      }
      case fileDataStoreListReference:
        readFileDataStore(node.ref);
        break;
      default:
        break;
    }
  }
}

// Records where the data lies without reading it; fileData checks the bytes when they are asked
// for. If a GUID is listed twice, the later reference replaces the earlier.
void RevisionStore::readFileDataStore(const ChunkRef& list) {
  for (const FileNode& node : lists_.read(list)) {
    if (node.id != fileDataStoreObjectReference) continue;
    ByteCursor data(node.data, "the file data store");
    const Guid reference = Guid::read(data);
    fileData_[reference.bytes] = node.ref;
  }
}

// Works in three steps: collect the revisions from the manifest nodes, choose the shown one and
// the chain it builds on, then replay that chain into the space.
void RevisionStore::readObjectSpace(const ChunkRef& manifestList, const ExGuid& id) {
  // Entered before anything is read, so a space without revisions can still be found and keeps its
  // place in the order.
  ObjectSpace& space = spaces_[id];
  space.id = id;
  spaceOrder_.push_back(id);
  std::optional<ChunkRef> revisionList;
  for (const FileNode& node : lists_.read(manifestList)) {
    // With several references, the last one wins.
    if (node.id == revisionManifestListReference) revisionList = node.ref;
  }
  // An object space without revisions is empty, not damaged.
  if (!revisionList) return;

  std::vector<Revision> revisions;
  std::unordered_map<ExGuid, std::size_t, ExGuidHash> revisionIndex;
  // The revision that last received the default content label (role 1,
  // no context); other labels do not choose what is shown.
  std::optional<ExGuid> shownId;
  // Nodes are read in file order and the last label wins: if manifests label A and then B, and a
  // role declaration then names A again, A is shown.
  auto setLabel = [&shownId](Label label, const ExGuid& rid) {
    if (label.role == kDefaultContentRole && label.context.isNil()) shownId = rid;
  };
  // The revision whose manifest is open, null between manifests. Nodes that need a revision are
  // skipped while it is null.
  Revision* current = nullptr;
  // Keyed by the offset of the group's list and kept for this one object space, so revisions that
  // name the same group share one result.
  std::unordered_map<std::uint64_t, std::shared_ptr<const Declarations>> groupLists;
  // Knows just the revisions met so far, so a revision can copy ids from its dependent only if
  // that one stands earlier in the list.
  auto tableOf = [&revisions, &revisionIndex](const ExGuid& rid) -> const GlobalIdTable* {
    auto found = revisionIndex.find(rid);
    return found == revisionIndex.end() ? nullptr : revisions[found->second].table.get();
  };
  const std::vector<FileNode> nodes = lists_.read(*revisionList);
  for (const FileNode& node : nodes) {
    ByteCursor data(node.data, "a revision manifest");
    switch (node.id) {
      case revisionManifestStart4:
      case revisionManifestStart6:
      case revisionManifestStart7: {
        Revision revision;
        revision.id = ExGuid::read(data);
        revision.dependent = ExGuid::read(data);
        if (node.id == revisionManifestStart4) data.u64();  // creation time
        const std::uint32_t role = data.u32();
        data.u16();  // odcsDefault
        ExGuid context;
        if (node.id == revisionManifestStart7) context = ExGuid::read(data);
        // If an id is repeated, the index names the later revision.
        revisionIndex[revision.id] = revisions.size();
        revisions.push_back(std::move(revision));
        // Taken anew after push_back, which may move the vector's elements and leave an older
        // pointer dangling. The id tables live behind shared pointers and do not move.
        current = &revisions.back();
        setLabel({role, context}, current->id);
        break;
      }
      case revisionManifestEnd:
        current = nullptr;
        break;
      case revisionRoleDeclaration: {
        const ExGuid rid = ExGuid::read(data);
        setLabel({data.u32(), ExGuid{}}, rid);
        break;
      }
      case revisionRoleAndContextDeclaration: {
        const ExGuid rid = ExGuid::read(data);
        const std::uint32_t role = data.u32();
        setLabel({role, ExGuid::read(data)}, rid);
        break;
      }
      case objectDataEncryptionKey:
        refuseEncrypted();
      case globalIdTableStart:
      case globalIdTableStart2:
        // A new table instead of a cleared one: objects declared earlier may still hold the old
        // table and need its entries.
        if (current != nullptr) current->table = std::make_shared<GlobalIdTable>();
        break;
      case globalIdTableEntry:
        if (current != nullptr) {
          const std::uint32_t index = data.u32();
          budget_.charge(kIdEntryCost);
          (*current->table)[index] = Guid::read(data);
        }
        break;
      case globalIdTableEntry2:
      case globalIdTableEntry3: {
        if (current == nullptr) break;
        const GlobalIdTable* from = tableOf(current->dependent);
        // The second test catches a revision that names itself as its dependent, which would copy
        // from the table being filled.
        if (from == nullptr || from == current->table.get()) {
          throw ParseError("The file is damaged: its id table copies from a revision that does not exist");
        }
        std::uint32_t fromStart = data.u32();
        // globalIdTableEntry2 has no count field and copies a single entry. With
        // globalIdTableEntry3, a start of 5, a count of 3 and a target of 10 copy entries 5, 6 and
        // 7 to 10, 11 and 12.
        std::uint32_t count = 1;
        if (node.id == globalIdTableEntry3) count = data.u32();
        const std::uint32_t toStart = data.u32();
        // The copied indexes are all different, so a count above the table's size is bound to hit
        // a missing entry. Refusing it here avoids starting the loop.
        if (count > from->size() || count > kMaxCopiedIds) {
          throw ParseError("The file is damaged: its id table copies more entries than there are");
        }
        // Each node may copy a whole table: one copy per revision and node
        // would otherwise make tables far larger than the file.
        budget_.charge(std::uint64_t{count} * kIdEntryCost);
        for (std::uint32_t i = 0; i < count; ++i) {
          auto found = from->find(fromStart + i);
          if (found == from->end()) throw ParseError("The file is damaged: its id table copies a missing entry");
          (*current->table)[toStart + i] = found->second;
        }
        break;
      }
      case globalIdTableEnd:
        break;
      case objectDeclarationWithRefCount:
      case objectDeclarationWithRefCount2: {
        if (current == nullptr) break;
        const ExGuid oid = resolveCompactId(data.u32(), *current->table);
        const std::uint32_t bits = data.u32();
        data.u16();
        StoredObject object;
        // This older form stores just ten bits of the type: bits of 0x0C0D become 0x0002000D.
        object.jcid = Jcid{0x00020000u | (bits & 0x3FF)};
        object.propertySetData = chunkBytes(file_, node.ref, "an object");
        object.table = current->table;
        current->declarations.emplace_back(oid, std::move(object));
        break;
      }
      case objectRevisionWithRefCount:
      case objectRevisionWithRefCount2: {
        if (current == nullptr) break;
        const ExGuid oid = resolveCompactId(data.u32(), *current->table);
        // Kept aside rather than applied at once, as the object may be declared in an older
        // revision that is not merged yet.
        current->updates.emplace_back(oid, chunkBytes(file_, node.ref, "an object"));
        break;
      }
      case rootObjectReference2:
        if (current != nullptr) {
          // The object id stands before the role in the data, so it is read in a statement of its
          // own first.
          const ExGuid oid = resolveCompactId(data.u32(), *current->table);
          current->roots[data.u32()] = oid;
        }
        break;
      case rootObjectReference3:
        if (current != nullptr) {
          // This form holds the full extended GUID and needs no id table.
          const ExGuid oid = ExGuid::read(data);
          current->roots[data.u32()] = oid;
        }
        break;
      case objectGroupListReference: {
        if (current == nullptr) break;
        auto cached = groupLists.find(node.ref.offset);
        if (cached == groupLists.end()) cached = groupLists.emplace(node.ref.offset, readObjectGroup(node.ref)).first;
        current->groups.push_back(cached->second);
        break;
      }
      default:
        break;
    }
  }
  // The space stays listed, with no objects and no roots.
  if (revisions.empty()) return;

  // The revision that shows the default content, and the ones it builds on.
  const Revision* shown = &revisions.back();
  // Without a default label, or with one naming a revision that is not in the list, the last
  // revision read is shown.
  if (shownId) {
    auto found = revisionIndex.find(*shownId);
    if (found != revisionIndex.end()) shown = &revisions[found->second];
  }
  // Runs from newest to oldest: if C builds on B and B on A, it holds C, B, A.
  std::vector<const Revision*> chain;
  std::unordered_set<ExGuid, ExGuidHash> seen;
  for (const Revision* revision = shown; revision != nullptr;) {
    if (!seen.insert(revision->id).second) {
      warnings_.push_back("The revisions of an object space depend on each other in a loop; the loop was cut");
      break;
    }
    if (chain.size() == kMaxRevisionChain) {
      warnings_.push_back("An object space builds on more than " + std::to_string(kMaxRevisionChain) +
                          " revisions; the oldest were left out");
      break;
    }
    chain.push_back(revision);
    if (revision->dependent.isNil()) break;
    auto next = revisionIndex.find(revision->dependent);
    if (next == revisionIndex.end()) {
      // Not fatal: the space is built from the revisions found up to here.
      warnings_.push_back("A revision builds on one that the file does not hold");
      break;
    }
    revision = &revisions[next->second];
  }
  // A group is read once, but every revision that names it declares its
  // objects again.
  auto declare = [this, &space](const ExGuid& oid, const StoredObject& object) {
    // File data objects carry two strings that are copied with each declaration, so their lengths
    // are charged on top of the fixed cost.
    budget_.charge(kDeclarationCost + object.fileDataReference.size() + object.extension.size());
    // Replaces an older declaration of the same object as a whole, which is why the replay has to
    // run from old to new.
    space.objects[oid] = object;
  };
  // Walks the chain backwards, so A, B, C are applied in that order and the newest has the last
  // word. Within one revision the updates come after the groups and declarations, so they can also
  // reach objects declared in that same revision.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const auto& group : (*it)->groups) {
      for (const auto& [oid, object] : *group) declare(oid, object);
    }
    for (const auto& [oid, object] : (*it)->declarations) declare(oid, object);
    for (const auto& [oid, data] : (*it)->updates) {
      auto found = space.objects.find(oid);
      // An update to an object that no replayed revision declared is skipped.
      if (found != space.objects.end()) {
        found->second.propertySetData = data;
        // The new bytes hold compact ids of the updating revision, so the table must change with
        // them. The jcid stays as declared.
        found->second.table = (*it)->table;
      }
    }
    // A role the newer revision does not set keeps the root of an older one.
    for (const auto& [role, oid] : (*it)->roots) space.roots[role] = oid;
  }
}

// Uses an id table of its own and nothing from the revision that names the group, which is what
// allows one result to be shared by many revisions.
std::shared_ptr<const Declarations> RevisionStore::readObjectGroup(const ChunkRef& list) {
  auto declarations = std::make_shared<Declarations>();
  auto groupTable = std::make_shared<GlobalIdTable>();
  for (const FileNode& member : lists_.read(list)) {
    ByteCursor body(member.data, "an object group");
    switch (member.id) {
      case objectDataEncryptionKey:
        refuseEncrypted();
      case globalIdTableStart2:
        groupTable = std::make_shared<GlobalIdTable>();
        break;
      case globalIdTableEntry: {
        const std::uint32_t index = body.u32();
        (*groupTable)[index] = Guid::read(body);
        break;
      }
      case objectDeclaration2RefCount:
      case objectDeclaration2LargeRefCount:
      case readOnlyObjectDeclaration2RefCount:
      case readOnlyObjectDeclaration2LargeRefCount: {
        const ExGuid oid = resolveCompactId(body.u32(), *groupTable);
        StoredObject object;
        object.jcid = Jcid{body.u32()};
        object.propertySetData = chunkBytes(file_, member.ref, "an object");
        object.table = groupTable;
        declarations->emplace_back(oid, std::move(object));
        break;
      }
      case objectDeclarationFileData3RefCount:
      case objectDeclarationFileData3LargeRefCount: {
        const ExGuid oid = resolveCompactId(body.u32(), *groupTable);
        StoredObject object;
        object.jcid = Jcid{body.u32()};
        // The two forms differ in the width of the field before the strings, one byte or four. It
        // is skipped by its exact width, or the strings would be read from the wrong place.
        if (member.id == objectDeclarationFileData3RefCount) {
          body.u8();
        } else {
          body.u32();
        }
        object.fileDataReference = readStorageString(body);
        object.extension = readStorageString(body);
        // propertySetData stays empty for these objects, so propertySet returns an empty set for
        // them.
        object.table = groupTable;
        declarations->emplace_back(oid, std::move(object));
        break;
      }
      default:
        break;
    }
  }
  return declarations;
}

// Null for an unknown id. The spaces do not change after construction, so the pointer holds as
// long as the store does.
const ObjectSpace* RevisionStore::space(const ExGuid& id) const {
  auto found = spaces_.find(id);
  return found == spaces_.end() ? nullptr : &found->second;
}

const StoredObject* RevisionStore::object(const ObjectSpace& space, const ExGuid& id) const {
  // A compact id missing from its table resolves to nil, and an object may be declared under that
  // nil id. Without this test, any unresolved reference would find it.
  if (id.isNil()) return nullptr;
  auto found = space.objects.find(id);
  return found == space.objects.end() ? nullptr : &found->second;
}

PropertySet RevisionStore::propertySet(const StoredObject& object) const {
  if (object.propertySetData.empty() || !object.table) return {};
  // Many objects may share one set's bytes, and the walk reads shared sets
  // (styles) once per use: each decoding counts.
  budget_.charge(object.propertySetData.size());
  return readObjectPropertySet(object.propertySetData, *object.table);
}

// For a file of 3 MiB the limit is 7 MiB: after 6 MiB of claims, one of 2 MiB is refused and
// leaves copied_ unchanged, while one of 1 MiB still fits. copied_ stays within the limit, so the
// subtraction cannot wrap.
bool RevisionStore::claimCopy(std::uint64_t bytes) const {
  const std::uint64_t budget = 2 * std::uint64_t{file_.size()} + (1u << 20);
  if (bytes > budget - copied_) return false;
  copied_ += bytes;
  return true;
}

// Takes the GUID from the text after the prefix, looks up its chunk in fileData_ and returns a
// view of the data inside. A reference of another form, an unreadable GUID or one that is not
// listed gives nullopt.
std::optional<Bytes> RevisionStore::fileData(const StoredObject& object) const {
  constexpr std::string_view kInline = "<ifndf>";
  const std::string_view reference = object.fileDataReference;
  if (reference.substr(0, kInline.size()) != kInline) return std::nullopt;
  const std::optional<Guid> guid = Guid::parse(reference.substr(kInline.size()));
  if (!guid) return std::nullopt;
  auto found = fileData_.find(guid->bytes);
  if (found == fileData_.end()) return std::nullopt;
  Bytes stored = chunkBytes(file_, found->second, "stored file data");
  ByteCursor cursor(stored, "stored file data");
  // The data starts after 36 bytes: this 16-byte GUID, the 8-byte length and two fields of 4 and 8
  // bytes that are skipped. A chunk of 100 bytes thus holds at most 64 bytes of data.
  if (Guid::read(cursor) != *Guid::parse(kFileDataHeader)) {
    throw ParseError("The file is damaged: stored file data has no valid header");
  }
  const std::uint64_t length = cursor.u64();
  cursor.u32();
  cursor.u64();
  // Compared as 64 bits first, so the cast to size_t below cannot cut off a larger length.
  if (length > cursor.remaining()) throw ParseError("The file is damaged: stored file data is cut short");
  return cursor.take(static_cast<std::size_t>(length));
}

}  // namespace quillet::onenote_reader
