#pragma once

namespace quillet {

struct DocumentBlocCore;

// Registers the handlers of the events on areas and waypoints and of the
// current area (part of registerLayerHandlers).
void registerAreaHandlers(DocumentBlocCore& core);

}  // namespace quillet
