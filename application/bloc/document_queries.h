#pragma once

// The document bloc's queries that need no handler: the bounds of the
// current area, the initial area of a page, renderers in page order, and the
// 640 by 360 thumbnails rendered through the renderer runtime.

#include <application/bloc/document_runtime.h>
#include <application/bloc/document_state.h>

#include <QByteArray>
#include <QPointF>
#include <QRectF>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quillet {

class RendererCubit;

inline constexpr int kThumbnailWidth = 640;
inline constexpr int kThumbnailHeight = 360;

// False unless editing; true when the current area names no area of the
// page (also ""); otherwise whether that area's rectangle holds the point.
bool isInBounds(const DocumentStatePtr& state, QPointF point);

// The name of the page's first area marked initial; "" for none or no page.
QString getInitialArea(const std::optional<DocumentPage>& page);

// The renderers that match an element of the page by (element id, layer
// id), in page paint order; the others are dropped.
RendererList orderRenderersByPage(const DocumentPage& page, const RendererList& renderers);

// What the whole-page thumbnail shows: the content of the visible layers
// grown by 4 % of its larger side, or the first 640 by 360 units when empty.
QRectF automaticThumbnailFrame(const RendererList& renderers, const QSet<QString>& invisibleLayers);

// PNG bytes of the whole page (or of the current view with `currentView`);
// none unless editing or when nothing was rendered.
QCoro::Task<std::optional<QByteArray>> renderAutomaticThumbnail(RendererCubit& renderers, DocumentStatePtr state,
                                                                bool currentView = false);
// The largest 16:9 part centred in the view on screen; none for a view
// without size or pixel ratio.
QCoro::Task<std::optional<QByteArray>> renderCurrentViewThumbnail(RendererCubit& renderers, DocumentStatePtr state);

}  // namespace quillet
