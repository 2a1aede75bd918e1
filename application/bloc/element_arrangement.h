#pragma once

#include <application/bloc/document_runtime.h>

#include <quillet_api/models/page/document_page.h>
#include <quillet_api/protocol/element_events.h>

#include <QStringList>

#include <optional>

namespace quillet {

class AssetService;

struct Arranged {
  DocumentPage page;
  // The ids of the renderer list restacked like the elements: the new paint order.
  QStringList paintOrder;
};

// Restacks the elements of those ids within their layers, and their
// renderers with them. front and back move each to the end or the start of
// its layer, in the order of the ids; forward and backward step each past
// the next or the previous element it overlaps (by the renderers' bounds,
// the moved one among them), and keep it where it is when that neighbour
// lies on another layer or there is none. None when nothing moves.
std::optional<Arranged> arrangeElements(const DocumentPage& page, const RendererList& renderers, const QStringList& ids,
                                        Arrangement arrangement);

// One renderer per element of the page, in paint order; a placeholder for an
// element without a renderer of its own.
RendererList createPageRenderers(const DocumentPage& page);
QCoro::Task<> setupRenderers(RendererList renderers, NoteData data, AssetService* assets, DocumentPage page);
// Sets every renderer up at once; when any set-up fails, every one of them
// is disposed and the first error passes on.
QCoro::Task<RendererList> setUpAllOrDispose(RendererList renderers, NoteData data, AssetService* assets,
                                            DocumentPage page);
// The renderers of the state's page, set up that way.
QCoro::Task<RendererList> setUpPageRenderers(DocumentLoadedPtr state, AssetService* assets);
void disposeRenderers(const RendererList& renderers);

// The renderers of another page made for one change (finding an area's
// contents, a restacking); disposed once, after the commit or, when it never
// comes, with the last reference.
struct TemporaryRenderers {
  std::optional<RendererList> list;
  void dispose();
  ~TemporaryRenderers();
};

}  // namespace quillet
