#pragma once

// The editor runtime over the open document (editor controller, session,
// camera and bloc) and the editor canvas with its input.

#include <application/views/editor/editor_document_loader.h>
#include <application/views/editor/editor_runtime.h>

#include <memory>

namespace quillet {

QCoro::Task<std::unique_ptr<EditorRuntime>> createEditorRuntime(EditorOpening opening, EditorRuntimeContext context);

}  // namespace quillet
