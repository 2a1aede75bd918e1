#pragma once

// The document bloc's queries that need no handler: the bounds of the
// current area, the initial area of a page and renderers in page order.

#include <application/bloc/document_runtime.h>
#include <application/bloc/document_state.h>

#include <QPointF>
#include <QSet>
#include <QRectF>

#include <optional>

namespace quillet {

// False unless editing; true when the current area names no area of the
// page (also ""); otherwise whether that area's rectangle holds the point.
bool isInBounds(const DocumentStatePtr& state, QPointF point);

// The name of the page's first area marked initial; "" for none or no page.
QString getInitialArea(const std::optional<DocumentPage>& page);

// The renderers that match an element of the page by (element id, layer
// id), in page paint order; the others are dropped.
RendererList orderRenderersByPage(const DocumentPage& page, const RendererList& renderers);

// The first id that repeats among the elements; `ids` gets the others.
std::optional<QString> repeatedElementId(const List<PadElement>& elements, QSet<QString>& ids);

// An id that two of the elements share, or one of them shares with an
// element of the page; none when every id is new there. Elements without
// an id are left out.
std::optional<QString> clashingElementId(const DocumentPage& page, const List<PadElement>& elements);

}  // namespace quillet
