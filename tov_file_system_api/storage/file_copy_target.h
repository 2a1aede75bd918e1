#pragma once

#include <cstdint>

namespace quillet {

// A device being written that can take a range of an open file straight from
// the system, the bytes never passing through this process: a save copying
// the unchanged parts of the file it replaces. Found beside a QIODevice by a
// cast, so that a writer that gets any device can still ask.
class FileCopyTarget {
 public:
  virtual ~FileCopyTarget() = default;
  // Appends up to length bytes of the file open for reading as descriptor,
  // from offset, after everything written so far; returns how many it
  // appended. Fewer than length (none at all where the system cannot copy
  // between these files, or the file ends early) leave the rest to the
  // caller, to write as usual. A failure of the target itself is the
  // device's error, as a failed write is.
  virtual std::uint64_t appendFromFile(int descriptor, std::uint64_t offset, std::uint64_t length) = 0;
};

}  // namespace quillet
