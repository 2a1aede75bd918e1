/*
 * Picks out the events that stay local: view state such as layer visibility or presentation ticks,
 * and the encryption change.
 */
#include <quillet_api/protocol/document_event.h>

namespace quillet {

bool isLocalOnly(const DocumentEvent& event) {
  return event.is<LayerVisibilityChanged>() || event.is<CurrentLayerChanged>() ||
         event.is<CurrentCollectionChanged>() || event.is<PresentationModeEntered>() ||
         event.is<PresentationModeExited>() || event.is<PresentationTick>() || event.is<EncryptionChanged>();
}

}  // namespace quillet
