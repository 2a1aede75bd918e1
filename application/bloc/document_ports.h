#pragma once

// The ports through which the document bloc reaches the editor around it,
// handed to it once at construction. Each may be missing (a test, a failed
// open, an editor without a session); the bloc then skips what it would have
// asked of that port. The pointers stay valid as long as the runtime.

#include <memory>

namespace quillet {

class CollaborationChannel;
class DocumentRuntime;
class EditorSessionAccess;
class LayerViewRuntime;
class PresentationRuntime;
class ToolRuntimeAccess;

struct DocumentPorts {
  // The editor runtime that shows the document and takes every new state.
  std::shared_ptr<DocumentRuntime> runtime;
  // The session holder that remembers the view state between openings.
  EditorSessionAccess* session = nullptr;
  // The tool runtime, for the events of the tool bar.
  ToolRuntimeAccess* tools = nullptr;
  // The bakes that changes of the layer view need.
  LayerViewRuntime* layerView = nullptr;
  // The presentation player.
  PresentationRuntime* presentation = nullptr;
  // The collaboration service: every event reaches it before its handler.
  CollaborationChannel* collaboration = nullptr;
};

}  // namespace quillet
