#pragma once

// The 640 by 360 thumbnails of the open document, rendered through the
// renderer runtime.

#include <application/bloc/document_runtime.h>
#include <application/bloc/document_state.h>

#include <QByteArray>
#include <QRectF>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quillet {

class RendererCubit;

inline constexpr int kThumbnailWidth = 640;
inline constexpr int kThumbnailHeight = 360;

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
