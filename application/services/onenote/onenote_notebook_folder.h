#pragma once

// A notebook opened through its table of contents (.onetoc2): the table
// holds no pages, its sections lie beside it in its folder and its section
// groups in the sub-folders. This gathers those files for the reader: the
// table itself, every section and every group's own table below the folder,
// the recycle bin left out and links not followed, within the reader's caps.
// Reads files; run it off the UI thread.

#include <application/services/onenote/onenote_reader_bridge.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace quillet {

// Whether the bytes are a table of contents of the desktop revision store.
bool isOneNoteTableOfContents(const QByteArray& bytes);

struct OneNoteNotebookFolder {
  // The table of contents first, by its file name; then the others by
  // their paths below its folder.
  std::vector<OneNoteNotebookFile> files;
  int sections = 0;
};

// Most bytes and files one notebook's folder may hand over, and how deep
// section groups go (as for a notebook package).
inline constexpr std::uint64_t kMaxNotebookFolderBytes = std::uint64_t{1} << 30;
inline constexpr int kMaxNotebookFolderFiles = 4096;
inline constexpr int kMaxNotebookFolderDepth = 32;

// The files of the notebook whose table of contents, read already as
// tableBytes, lies at tablePath. Throws std::runtime_error when they exceed
// the caps or cannot be read.
OneNoteNotebookFolder readOneNoteNotebookFolder(const QString& tablePath, QByteArray tableBytes);

}  // namespace quillet
