#pragma once

// Reads a notebook from the files of an unpacked package: its sections and
// section groups (sub-folders) are those its folders hold; the table of
// contents at the top (and each group's own) only orders them, the ones it
// does not list coming after the ones it does. The recycle bin is left out.
// A section that cannot be read is left out with a notebook warning.

#include <onenote_reader/one/reader_values.h>
#include <onenote_reader/package/cab_archive.h>

namespace quillet::onenote_reader {

// Most levels of section groups inside section groups.
inline constexpr int kMaxSectionGroupDepth = 32;

ReaderNotebook readNotebook(UnpackedPackage&& package);
// Unpacks the cabinet, then reads the notebook.
ReaderNotebook readNotebookPackage(Bytes bytes);
// The same for the files of a notebook's folder, by their paths below the
// folder of its table of contents; a path that would leave it is left out.
ReaderNotebook readNotebookFiles(std::vector<PackageFile> files);

}  // namespace quillet::onenote_reader
