#pragma once

#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QStringList>

namespace quillet {

class AssetService;

// Whether a source names an entry of the document's archive: a URI without
// a scheme ("QLET/images/…"); data, file, asset and web addresses are not.
bool isDocumentAsset(const QString& source);

// The asset sources of the removed elements that nothing uses any more:
// neither the edited page (stored under editedStem) as it is now, nor any
// other page of the document, since content-addressed assets are shared
// between pages. Each path once, in the order met.
QStringList unusedAssets(const NoteData& data, const QString& editedStem, const DocumentPage& editedPage,
                         const List<PadElement>& removed);

// The same for sources the edit let go of (a page's old backgrounds, say):
// those of them that are archive entries and that nothing uses any more.
QStringList unusedAssets(const NoteData& data, const QString& editedStem, const DocumentPage& editedPage,
                         const QStringList& released);

// Drops the assets from the document and from the asset service's cache.
NoteData removeAssets(const NoteData& data, const QStringList& paths, AssetService* assets);

}  // namespace quillet
