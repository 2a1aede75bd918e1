/*
 * Reads a loaded state into a RuntimeDocument, choosing the source of each field by the kind of
 * state.
 */
#include <application/cubits/renderer_host.h>

#include <application/bloc/document_state.h>

namespace quillet {

RuntimeDocument RuntimeDocument::of(std::shared_ptr<const DocumentLoaded> state) {
  RuntimeDocument document;
  document.page = state->page();
  document.assets = state->assetService().get();
  if (state->kind() == DocumentState::Kind::presenting) {
    const auto& presenting = static_cast<const DocumentPresentationState&>(*state);
    document.data = presenting.editing()->data();
  } else {
    document.data = state->data();
  }
  if (state->kind() == DocumentState::Kind::editing) {
    const auto& editing = static_cast<const DocumentLoadSuccess&>(*state);
    document.invisibleLayers = editing.invisibleLayers();
    document.currentLayer = editing.currentLayer();
  }
  // Moved last, since everything above reads through the state. Holding it also keeps the plain
  // asset service pointer valid.
  document.source = std::move(state);
  return document;
}

}  // namespace quillet
