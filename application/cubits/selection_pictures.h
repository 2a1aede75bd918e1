#pragma once

// A copied selection as other programs paste it: a PNG and an SVG of the
// selected renderers alone (nothing else of the page, no background).

#include <application/bloc/document_runtime.h>
#include <application/cubits/renderer_host.h>
#include <tov_sysapi/native/clipboard_manager.h>

#include <QRectF>

#include <qcoro/qcorotask.h>

#include <vector>

namespace quillet {

class RendererCubit;

// Twice the page's resolution, the longer side at most this many pixels.
inline constexpr double kSelectionPictureSide = 4096;

// The PNG, then the SVG, of the renderers within rect; a form that draws
// nothing is left out.
QCoro::Task<std::vector<ClipboardContent>> selectionPictures(RendererCubit& renderer, RuntimeDocument document,
                                                             RendererList renderers, QRectF rect);

}  // namespace quillet
