#pragma once

namespace quillet {

struct DocumentBlocCore;

// Registers the handlers of the events on layers, collections, areas and
// waypoints, and of the current layer, collection and area.
void registerLayerHandlers(DocumentBlocCore& core);

}  // namespace quillet
