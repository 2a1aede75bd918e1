#pragma once

// The editor runtime used until the full editor controller is wired: the
// document bloc over a runtime that keeps the page's renderers, saves
// through the save holder, and a canvas that paints the page at the camera.

#include <application/views/editor/editor_runtime.h>

#include <memory>

namespace quillet {

std::unique_ptr<EditorRuntime> createBasicEditorRuntime(const EditorOpening& opening,
                                                        const EditorRuntimeContext& context);

}  // namespace quillet
