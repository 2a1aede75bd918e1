#pragma once

// A parsed OneNote section or notebook (the OneNote model) into a new
// document: every OneNote page becomes a page of one layer "OneNote" whose
// outlines, paragraphs, tables, pictures, attachments and ink are laid out
// in canvas units (96 per inch). What the document model has no field for
// is kept in "onenote:" keys of the extra maps.

#include <quillet_api/models/document/note_data.h>
#include <onenote_bridge/wire/onenote_model.h>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillet {

class DocumentPage;

// The converted printouts of a file: key the printout's XPS bytes (by
// content), value its PDF, none for a skipped one.
using OneNotePrintouts = QHash<QByteArray, std::optional<QByteArray>>;

NoteData convertOneNoteSection(const onenote::OneNoteSection& section, const QString& name,
                               const OneNotePrintouts& printouts);
NoteData convertOneNoteNotebook(const onenote::OneNoteNotebook& notebook, const QString& name,
                                const OneNotePrintouts& printouts);

namespace onenote_convert {

// The extension of a file name or of an extension: after the last "/" and
// the last ".", lower case, only a-z and 0-9; "bin" for none.
QString fileExtension(const std::optional<QString>& name);
// A part of a page name as the archive can hold it: no "/" or "\", no run
// of dots, no control characters.
QString sanitizedNamePart(const QString& text);

// One OneNote page into one document page; assets go into the document.
class PageBuilder {
 public:
  PageBuilder(NoteData document, const OneNotePrintouts& printouts);
  DocumentPage convert(const onenote::OneNotePage& page);
  const NoteData& document() const { return document_; }

 private:
  struct Parts;
  NoteData document_;
  const OneNotePrintouts& printouts_;
};

}  // namespace onenote_convert

}  // namespace quillet
