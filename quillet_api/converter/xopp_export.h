#pragma once

#include <QByteArray>
#include <QString>

namespace quillet {

class NoteData;

// The document as a Xournal++ file: gzip-compressed UTF-8 XML. Every area of
// a page becomes one Xournal++ page showing what lies in it, relative to the
// area's corner; a page without areas becomes one page with everything.
// Pens, labels, images and TeX images are written; other elements are left
// out. Attributes kept by the Xournal++ import are written back first and
// then overwritten with what the document holds now.
// Throws ArchiveError when an entry of a damaged archive cannot be read.
QByteArray xoppExporter(const NoteData& note);

// The XML text that xoppExporter compresses.
QString buildXoppXml(const NoteData& note);

}  // namespace quillet
