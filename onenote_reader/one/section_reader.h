#pragma once

// Reads a section file's revision store into the reader's section: its page
// series and pages in order, each page's title, level, times, author and
// content. A page that cannot be read is left out with a warning; a store
// that is not a section fails with a ParseError.

#include <onenote_reader/one/reader_values.h>
#include <onenote_reader/store/revision_store.h>

namespace quillet::onenote_reader {

ReaderSection readSection(const RevisionStore& store, std::string name);
// Parses the bytes first; the revision store's own errors pass through.
ReaderSection readSectionBytes(Bytes bytes, std::string name);

struct TocEntry {
  std::string fileName;  // a section file or a section group's folder
  std::optional<onenote::OneNoteColor> color;
};

// The entries of a notebook's table of contents (.onetoc2), in notebook
// order; empty for a table of contents without revisions.
std::vector<TocEntry> readTableOfContents(const RevisionStore& store);

}  // namespace quillet::onenote_reader
