#pragma once

// The first 1024 bytes of a desktop revision store (.one or .onetoc2):
// which kind of file it is and where its transaction log and root file
// node list lie. Files of OneNote 2007 and older, files packaged by the web
// version and anything else are refused here with a clear error.

#include <onenote_reader/store/store_types.h>

namespace quillet::onenote_reader {

enum class StoreKind { section, tableOfContents };

struct StoreHeader {
  StoreKind kind = StoreKind::section;
  std::uint32_t transactionsInLog = 0;
  ChunkRef transactionLog;
  ChunkRef rootFileNodeList;
};

StoreHeader readStoreHeader(Bytes file);

}  // namespace quillet::onenote_reader
