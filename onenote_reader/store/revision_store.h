#pragma once

// The revision store of a desktop .one or .onetoc2 file: its object spaces,
// each reduced to the revision that shows its current content, with that
// revision's objects and root objects, and the file data store of pictures
// and attached files. Property sets are read when asked for. All of it is
// charged to one work budget of the file (work_budget.h): a file that asks
// for too much is refused with a TooComplexError, whichever step runs out.

#include <onenote_reader/store/file_node_list.h>
#include <onenote_reader/store/property_set.h>
#include <onenote_reader/store/work_budget.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillet::onenote_reader {

struct StoredObject {
  Jcid jcid;
  Bytes propertySetData;                      // empty for file data objects
  std::shared_ptr<const GlobalIdTable> table;  // resolves the set's ids
  std::string fileDataReference;             // file data objects: <ifndf>{GUID}, <file>NAME, <invfdo>
  std::string extension;
};

enum class RootRole : std::uint32_t { content = 1, metadata = 2, versionMetadata = 4 };

struct ObjectSpace {
  ExGuid id;
  std::unordered_map<ExGuid, StoredObject, ExGuidHash> objects;
  std::map<std::uint32_t, ExGuid> roots;  // by role
};

class RevisionStore {
 public:
  // Reads the whole structure; throws ParseError on damage it cannot skip.
  explicit RevisionStore(Bytes file);
  // The lists hold on to the budget: the store stays where it was built.
  RevisionStore(const RevisionStore&) = delete;
  RevisionStore& operator=(const RevisionStore&) = delete;

  StoreKind kind() const { return header_.kind; }
  const ExGuid& rootSpaceId() const { return rootSpace_; }
  const ObjectSpace* space(const ExGuid& id) const;
  const std::vector<ExGuid>& spaceOrder() const { return spaceOrder_; }

  const StoredObject* object(const ObjectSpace& space, const ExGuid& id) const;
  // The object's property set, decoded on each call and charged to the
  // budget; a set that cannot be read throws ParseError.
  PropertySet propertySet(const StoredObject& object) const;
  // The bytes of a file data object: nullopt when they are kept outside the
  // section or missing, a ParseError when the store names bytes outside the file.
  std::optional<Bytes> fileData(const StoredObject& object) const;

  // Claims bytes of stored file data to copy out. Each picture or file is
  // normally named once, so copies beyond twice the file's size (and a
  // megabyte) come from a file that names one many times over: refused.
  bool claimCopy(std::uint64_t bytes) const;

  // The work done so far, and the most the file may ask for.
  const WorkBudget& budget() const { return budget_; }

  // Problems met that did not stop the reading.
  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  struct Revision;
  void readRoot();
  void readObjectSpace(const ChunkRef& manifestList, const ExGuid& id);
  void readFileDataStore(const ChunkRef& list);
  std::shared_ptr<const std::vector<std::pair<ExGuid, StoredObject>>> readObjectGroup(const ChunkRef& list);

  Bytes file_;
  WorkBudget budget_;
  StoreHeader header_;
  FileNodeLists lists_;
  ExGuid rootSpace_;
  std::vector<ExGuid> spaceOrder_;
  std::unordered_map<ExGuid, ObjectSpace, ExGuidHash> spaces_;
  std::map<std::array<std::uint8_t, 16>, ChunkRef> fileData_;
  std::vector<std::string> warnings_;
  mutable std::uint64_t copied_ = 0;
};

}  // namespace quillet::onenote_reader
