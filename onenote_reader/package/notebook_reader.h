#pragma once

// Reads a notebook from the files of an unpacked package: the table of
// contents at the top gives the order of the sections and section groups
// (sub-folders with their own table of contents); the recycle bin is left
// out. A section that cannot be read is left out with a notebook warning.

#include <onenote_reader/one/reader_values.h>
#include <onenote_reader/package/cab_archive.h>

namespace quillet::onenote_reader {

// Most levels of section groups inside section groups.
inline constexpr int kMaxSectionGroupDepth = 32;

ReaderNotebook readNotebook(UnpackedPackage&& package);
// Unpacks the cabinet, then reads the notebook.
ReaderNotebook readNotebookPackage(Bytes bytes);

}  // namespace quillet::onenote_reader
