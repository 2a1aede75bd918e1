/*
 * Gathers what limits the camera from the view state, the viewport, the settings and the open page
 * into one CameraConstraints value. Locks and sizes are copied when it is built, while the content
 * rectangle and the entry into an area are functions that look up the controller when called.
 */
#include <application/cubits/editor_camera_constraints.h>

#include <application/bloc/document_bloc.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_input.h>
#include <application/cubits/editor_renderer.h>
#include <application/cubits/editor_view.h>
#include <application/cubits/settings/settings_cubit.h>
#include <quillet_api/protocol/document_event.h>

#include <memory>

namespace quillet {

CameraConstraints editorCameraConstraints(EditorController& controller, std::optional<QSizeF> canvasSize) {
  CameraConstraints constraints;
  const EditorViewState& view = controller.viewCubit().state();
  constraints.locks = view.locks;
  constraints.areaNavigatorExact = view.areaNavigatorExact;

  const CameraViewport& viewport = controller.rendererCubit().viewport();
  // An empty size counts as unknown here and for the canvas, so the next source is tried.
  if (viewport.viewportSize && !viewport.viewportSize->isEmpty()) {
    constraints.viewSize = *viewport.viewportSize;
  } else if (canvasSize && !canvasSize->isEmpty()) {
    constraints.viewSize = *canvasSize;
  } else {
    constraints.viewSize = viewport.toRealSize();
  }
  const EditorInputCubit& input = controller.inputCubit();
  // A closed input cubit counts as a visible interface, and its state is then not read.
  const bool uiVisible = input.isClosed() || input.state().hideUi() == HideState::visible;
  // After the view size: the rail shows only on a view large enough.
  constraints.applySettings(controller.settingsCubit().state(), uiVisible);

  const std::weak_ptr<EditorController> weak = controller.weak_from_this();
  // Computed from the renderers present at the call, so it follows edits made after the
  // constraints were built. It gives a null rectangle once the controller is gone or disposed.
  constraints.contentRect = [weak] {
    const auto owner = weak.lock();
    if (!owner || owner->isDisposed()) return QRectF();
    return TransformCubit::getContentRect(owner->rendererCubit().renderers(), std::nullopt);
  };
  const DocumentLoadedPtr loaded = controller.activeDocumentState();
  // Outside editing, the constraints carry neither a page nor a way into another area.
  if (!loaded || loaded->kind() != DocumentState::Kind::editing) return constraints;
  constraints.page = loaded->page();
  // The page name is fixed when the constraints are built, so the event names the page the area
  // belongs to even if another page is open by then. The change goes through the bloc as an event.
  constraints.enterArea = [weak, pageName = loaded->pageName()](const Area& area) {
    const auto owner = weak.lock();
    if (DocumentBloc* bloc = owner ? owner->activeDocumentBloc() : nullptr)
      bloc->add(CurrentAreaChanged({.name = area.name(), .pageName = pageName}));
  };
  return constraints;
}

}  // namespace quillet
