#pragma once

// The one place that says what limits the camera of an open editor: every
// camera change (wheel, pinch, keys, area switching) reads its constraints
// from here, so a view lock or a viewport limit holds on every route.

#include <application/cubits/transform_cubit.h>

#include <QSizeF>

#include <optional>

namespace quillet {

class EditorController;

// The view locks and area-navigator options of the view holder, the limits,
// flags and rail of the settings, the view's size (the renderer runtime's
// viewport size, else `canvasSize`, else the real size of its images), the
// content of the page's renderers, and the current page with the entry into
// another area of the bloc's editing state. The functions it carries hold the
// controller weakly: called after the editor closed, they do nothing.
CameraConstraints editorCameraConstraints(EditorController& controller, std::optional<QSizeF> canvasSize = {});

}  // namespace quillet
