#pragma once

#include <quillet_api/archive/archive_error.h>
#include <quillet_api/converter/xopp_limits.h>
#include <quillet_api/models/document/note_data.h>

#include <QByteArray>

namespace quillet {

// A Xournal++ file that cannot be read: no xournal root, a package without
// content.xml, data that is not gzip, UTF-8 or well-formed XML, or content
// beyond the reader's limits. An archive error, so callers report damaged
// files in one place.
class XoppFormatError : public ArchiveFormatError {
 public:
  using ArchiveFormatError::ArchiveFormatError;
};

// A new document from the bytes of a Xournal++ file (gzip-compressed XML, or
// a ZIP package holding "content.xml" and its attachments). What the document
// model has no place for is kept in "xopp:" keys of the extra maps so that
// the export can write it back. Throws XoppFormatError (also for numbers
// whose arithmetic overflows), LoadBudgetError when the import needs more
// memory than it may use, or the archive's errors for a damaged package.
// limits bound what is read (xopp_limits.h).
NoteData xoppMigrator(const QByteArray& bytes, const XoppLimits& limits = {});

}  // namespace quillet
