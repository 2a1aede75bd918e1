#pragma once

// File node lists: chains of fragments of file nodes, of which only as many
// nodes count as the transaction log says were committed. A chain that
// loops, a node that claims more bytes than its fragment holds or a
// fragment without its magic numbers is damage, reported as a ParseError.
// Every node and log entry read is charged to the file's work budget, so
// lists read over and over, or fragments that overlap, stay bounded.

#include <onenote_reader/store/store_header.h>
#include <onenote_reader/store/work_budget.h>

#include <unordered_map>
#include <vector>

namespace quillet::onenote_reader {

struct FileNode {
  std::uint32_t id = 0;
  std::uint32_t baseType = 0;  // 0 no reference, 1 to data, 2 to another list
  ChunkRef ref;
  Bytes data;  // what follows the header and the reference
};

class FileNodeLists {
 public:
  FileNodeLists(Bytes file, const StoreHeader& header, const WorkBudget& budget);

  Bytes file() const { return file_; }
  std::vector<FileNode> read(const ChunkRef& first) const;

 private:
  void readTransactionLog(const StoreHeader& header);

  Bytes file_;
  const WorkBudget& budget_;
  std::unordered_map<std::uint32_t, std::uint32_t> committed_;
};

}  // namespace quillet::onenote_reader
