#pragma once

// What makes stepping to the next or previous page cost no decoding: the
// pages beside the current one are read ahead on the workers, and the pages
// as they were read are remembered with the entry they came from, so that
// leaving one unchanged writes nothing back. A page read ahead is used only
// while the document's entry is still the one it was read from.

#include <application/bloc/stored_page.h>
#include <async_state/async/completer.h>
#include <quillet_api/models/document/entry_identity.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class Workers;

class PagePrefetch : public std::enable_shared_from_this<PagePrefetch> {
 public:
  // The page of that stem read ahead from the document's present entry,
  // waited for when it is still being read; none when it was not.
  QCoro::Task<std::optional<StoredPage>> take(NoteData data, QString stem);
  // Remembers that the page was read from the document's entry of that stem.
  void read(const NoteData& data, const QString& stem, const DocumentPage& page);
  // Whether the page is the very one read from the document's present entry
  // of that stem, so the entry still holds it.
  bool isStored(const NoteData& data, const QString& stem, const DocumentPage& page) const;
  // Starts reading the pages before and after that one; forgets the others.
  void around(Workers& workers, const NoteData& data, const QString& stem);

 private:
  struct Ahead {
    QString stem;
    EntryIdentity entry;
    Completer<StoredPage> page;
  };
  struct Read {
    QString stem;
    EntryIdentity entry;
    DocumentPage page;
  };
  static QCoro::Task<> readAhead(std::weak_ptr<PagePrefetch> owner, Workers* workers, NoteData data, QString stem,
                                 Completer<StoredPage> done);

  std::vector<Ahead> ahead_;
  // The last pages read, newest last.
  std::deque<Read> read_;
};

}  // namespace quillet
