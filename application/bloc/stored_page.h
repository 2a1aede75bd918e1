#pragma once

// A stored page as the editor opens it. A page whose entry cannot be read is
// never replaced by an empty one: the editor shows an empty stand-in, keeps
// the entry as it is stored and tells why.

#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillet {

struct StoredPage {
  // The page read, or an empty stand-in.
  DocumentPage page;
  // Why the entry could not be read; none when it was read or is missing.
  std::optional<QString> readError;
  bool found = false;
};

StoredPage readStoredPage(const NoteData& data, const QString& stem);
// The same from an entry's bytes; never throws.
StoredPage decodeStoredPage(const QByteArray& bytes);

// Logs a page that could not be read with its reason, once per occasion.
void logUnreadablePage(const QString& stem, const QString& reason);
// What the user is told of it.
QString unreadablePageMessage(const QString& stem, const QString& reason);

}  // namespace quillet
