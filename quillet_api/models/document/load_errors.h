#pragma once

// The loader's failures that are no damage of the file itself.

#include <quillet_api/archive/archive_error.h>

namespace quillet {

// A load that would need more memory than one load may use: the document
// asks for more than its budget, or the memory runs out on the way. Thrown
// by the loader and the Xournal++ import in place of std::bad_alloc, so the
// caller can say "too large to open" rather than "damaged".
class LoadBudgetError : public ArchiveLimitError {
 public:
  using ArchiveLimitError::ArchiveLimitError;
};

// Packs embedded in packs deeper than the loader follows: a crafted file,
// since real documents nest a few levels at most. Fails the whole load, even
// where an unreadable pack alone would only be left unresolved.
class PackDepthError : public ArchiveFormatError {
 public:
  using ArchiveFormatError::ArchiveFormatError;
};

}  // namespace quillet
