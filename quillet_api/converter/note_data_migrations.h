#pragma once

// The steps that lift a document written by an older file version. Each
// rewrites the JSON of its entries and writes them back through setAsset, so
// the result's overlay holds what changed and the archive stays as read.
// Each throws ArchiveFormatError for an entry it must decode but cannot.

#include <quillet_api/models/document/note_data.h>

namespace quillet::migrations {

// Below 9: the document-wide keys of the first page become "QLET/info.json".
NoteData moveInfoOutOfPage(const NoteData& document);
// Below 10: a page's background becomes a list; painters become tools.
NoteData listBackgroundsAndTools(const NoteData& document);
// Below 11: a page's content becomes its one layer; layer tools become collection tools.
NoteData addLayers(const NoteData& document);
// Below 12: references into stored packs become the items themselves; pen fills become colours.
NoteData resolvePackReferences(const NoteData& document);
// Below 13: colours become paints; the path eraser becomes an eraser mode.
NoteData addPaints(const NoteData& document);

}  // namespace quillet::migrations
