#pragma once

// The editor runtime used until the full editor controller is wired: the
// document bloc over a runtime that keeps the page's renderers, saves
// through the save holder, and a canvas that paints the page at the camera.

#include <application/views/editor/editor_document_loader.h>
#include <application/views/editor/editor_runtime.h>

#include <memory>

namespace quillet {

QCoro::Task<std::unique_ptr<EditorRuntime>> createBasicEditorRuntime(EditorOpening opening,
                                                                     EditorRuntimeContext context);

}  // namespace quillet
