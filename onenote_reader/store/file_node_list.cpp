/*
 * Turns chains of fragments into flat vectors of file nodes. The constructor walks the transaction
 * log and fills committed_ with the node count recorded for a list id; read then follows one
 * list's chain and stops at that count, so the log has to come first. Nodes hold views into the
 * file's bytes rather than copies, so those bytes must outlive them. Both walks remember the
 * offsets they visited and charge the budget as they go.
 */
#include <onenote_reader/store/file_node_list.h>

#include <unordered_set>

namespace quillet::onenote_reader {
namespace {

constexpr std::uint64_t kFragmentMagic = 0xA4567AB1F5F7F4C4ULL;
constexpr std::uint64_t kFragmentFooter = 0x8BC215C38233BA4BULL;
constexpr std::uint32_t kChunkTerminator = 0x0FF;
constexpr std::uint32_t kTransactionSentinel = 1;
// 16 bytes in front (magic, list id, sequence) and 20 behind (a 12-byte reference to the next
// fragment, then the footer).
constexpr std::size_t kFragmentOverhead = 16 + 20;

// The formats choose field widths, and the compact ones count in units of 8 bytes: stpFormat 2
// with a stored 0x0010 gives offset 128, and cbFormat 2 with a stored 5 gives size 40.
ChunkRef readNodeRef(ByteCursor& cursor, std::uint32_t stpFormat, std::uint32_t cbFormat) {
  ChunkRef ref;
  switch (stpFormat) {
    case 0:
      ref.offset = cursor.u64();
      ref.nil = ref.offset == ~std::uint64_t{0};
      break;
    case 1:
      ref.offset = cursor.u32();
      ref.nil = ref.offset == 0xFFFFFFFFu;
      break;
    case 2:
      ref.offset = cursor.u16();
      // Nil is tested on the stored value, before scaling: 0xFFFF times 8 is 0x7FFF8, which would
      // no longer match.
      ref.nil = ref.offset == 0xFFFFu;
      ref.offset *= 8;
      break;
    default:
      ref.offset = cursor.u32();
      ref.nil = ref.offset == 0xFFFFFFFFu;
      ref.offset *= 8;
      break;
  }
  switch (cbFormat) {
    case 0:
      ref.size = cursor.u32();
      break;
    case 1:
      ref.size = cursor.u64();
      break;
    case 2:
      ref.size = std::uint64_t{cursor.u8()} * 8;
      break;
    default:
      ref.size = std::uint64_t{cursor.u16()} * 8;
      break;
  }
  // An all-ones offset counts as nil only together with a zero size.
  if (ref.size != 0) ref.nil = false;
  return ref;
}

}  // namespace

FileNodeLists::FileNodeLists(Bytes file, const StoreHeader& header, const WorkBudget& budget) : file_(file), budget_(budget) {
  readTransactionLog(header);
}

void FileNodeLists::readTransactionLog(const StoreHeader& header) {
  std::uint32_t closed = 0;
  ChunkRef fragment = header.transactionLog;
  std::unordered_set<std::uint64_t> seen;
  while (closed < header.transactionsInLog && !fragment.isNilOrZero()) {
    if (!seen.insert(fragment.offset).second) throw ParseError("The file is damaged: its transaction log loops");
    Bytes bytes = chunkBytes(file_, fragment, "the transaction log");
    if (bytes.size() < 12) throw ParseError("The file is damaged: a transaction log fragment is too short");
    ByteCursor cursor(bytes, "the transaction log");
    // The last 12 bytes refer to the next fragment; the rest are 8-byte pairs. A fragment of 1024
    // bytes has 1012 / 8 = 126 entries, with 4 bytes left over.
    const std::size_t entries = (bytes.size() - 12) / 8;
    budget_.charge(bytes.size());
    for (std::size_t i = 0; i < entries && closed < header.transactionsInLog; ++i) {
      const std::uint32_t source = cursor.u32();
      const std::uint32_t value = cursor.u32();
      if (source == kTransactionSentinel) {
        ++closed;
      } else if (source != 0) {
        // A later entry for the same list overwrites the earlier one, so the newest count within
        // the closed transactions wins.
        committed_[source] = value;
      }
    }
    ByteCursor next(bytes.subspan(bytes.size() - 12), "the transaction log");
    fragment = ChunkRef::read64x32(next);
  }
}

std::vector<FileNode> FileNodeLists::read(const ChunkRef& first) const {
  std::vector<FileNode> nodes;
  std::unordered_set<std::uint64_t> seen;
  ChunkRef fragment = first;
  std::uint32_t listId = 0;
  std::uint32_t sequence = 0;
  // Stays empty for a list the log does not mention, which is then read to the end of its chain.
  std::optional<std::uint32_t> limit;
  while (!fragment.isNilOrZero()) {
    if (!seen.insert(fragment.offset).second) throw ParseError("The file is damaged: a file node list loops");
    Bytes bytes = chunkBytes(file_, fragment, "a file node list");
    if (bytes.size() < kFragmentOverhead + 8) throw ParseError("The file is damaged: a file node list is too short");
    ByteCursor head(bytes, "a file node list");
    const std::uint64_t magic = head.u64();
    const std::uint32_t id = head.u32();
    const std::uint32_t fragmentSequence = head.u32();
    ByteCursor tail(bytes.subspan(bytes.size() - 20), "a file node list");
    const ChunkRef next = ChunkRef::read64x32(tail);
    const std::uint64_t footer = tail.u64();
    if (magic != kFragmentMagic || footer != kFragmentFooter) {
      throw ParseError("The file is damaged: a file node list has no valid header");
    }
    // The first fragment sets the list id and looks up the limit; those after it must repeat the
    // id and be numbered 1, 2 and so on.
    if (seen.size() == 1) {
      listId = id;
      auto found = committed_.find(id);
      if (found != committed_.end()) limit = found->second;
    } else if (id != listId || fragmentSequence != sequence) {
      throw ParseError("The file is damaged: the fragments of a file node list do not match");
    }
    ++sequence;
    ByteCursor cursor(bytes.subspan(16, bytes.size() - kFragmentOverhead), "a file node");
    // Set when the committed count is reached, which ends the whole list. The other ways out of
    // the inner loop end just this fragment.
    bool listEnded = false;
    while (cursor.remaining() >= 4) {
      if (limit && nodes.size() >= *limit) {
        listEnded = true;
        break;
      }
      const std::uint32_t header = cursor.u32();
      // Bits 0-9 hold the id, 10-22 the size, 23-24 and 25-26 the two reference formats, 27-30 the
      // base type. 0x15005008 is node 0x008 of 20 bytes, formats 2 and 2, base type 2.
      const std::uint32_t nodeId = header & 0x3FF;
      const std::uint32_t size = (header >> 10) & 0x1FFF;
      if (nodeId == kChunkTerminator) break;
      // Zero bytes after the last node are padding.
      if (header == 0) break;
      // The size includes the 4-byte header, so a smaller one would make the subtraction wrap
      // around.
      if (size < 4 || size - 4 > cursor.remaining()) throw ParseError("The file is damaged: a file node is cut short");
      budget_.charge(sizeof(FileNode) + size);
      FileNode node;
      node.id = nodeId;
      node.baseType = (header >> 27) & 0xF;
      ByteCursor body(cursor.take(size - 4), "a file node");
      if (node.baseType == 1 || node.baseType == 2) node.ref = readNodeRef(body, (header >> 23) & 3, (header >> 25) & 3);
      node.data = body.take(body.remaining());
      nodes.push_back(node);
    }
    if (listEnded) break;
    fragment = next;
  }
  return nodes;
}

}  // namespace quillet::onenote_reader
