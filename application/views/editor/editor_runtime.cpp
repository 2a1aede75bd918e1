/*
 * Defaults for a runtime without a full editor: value-initialised camera constraints, and a settle
 * that awaits only the bloc's idle.
 */
#include <application/views/editor/editor_runtime.h>

#include <application/bloc/document_bloc.h>
#include <application/cubits/transform_cubit.h>

namespace quillet {

CameraConstraints EditorRuntime::cameraConstraints() const { return {}; }

QCoro::Task<> EditorRuntime::settle() {
  auto idle = bloc().idle();
  co_await idle;
}

}  // namespace quillet
