#pragma once

#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace quillet {

class AssetService;
class DocumentLoaded;
class TransformCubit;
struct CameraViewport;

// The loaded document as the renderer runtime reads it: the document, the
// current page in memory, its asset service, the hidden layers and the
// current layer (both empty while a presentation runs).
struct RuntimeDocument {
  NoteData data;
  DocumentPage page;
  AssetService* assets = nullptr;
  QSet<QString> invisibleLayers;
  std::optional<QString> currentLayer;
  // The state this was read from, kept alive (and its asset service with it).
  std::shared_ptr<const DocumentLoaded> source;

  // The document of an editing state, or of the editing state a presentation wraps.
  static RuntimeDocument of(std::shared_ptr<const DocumentLoaded> state);
};

// What the renderer runtime needs of the editor that owns it.
class RendererRuntimeHost {
 public:
  virtual ~RendererRuntimeHost() = default;
  virtual bool isDisposed() const = 0;
  virtual TransformCubit& transformCubit() = 0;
  // The document now loaded in the editor; none while none is.
  virtual std::optional<RuntimeDocument> activeDocument() const = 0;
  // The tool handlers hear of every new viewport.
  virtual void viewportUpdated(const CameraViewport& viewport) { (void)viewport; }
};

}  // namespace quillet
