#include <application/views/editor/editor_runtime.h>

#include <application/cubits/transform_cubit.h>

namespace quillet {

CameraConstraints EditorRuntime::cameraConstraints() const { return {}; }

}  // namespace quillet
