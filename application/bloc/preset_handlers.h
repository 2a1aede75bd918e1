#pragma once

namespace quillet {

struct DocumentBlocCore;

// Registers the handlers of the export presets, stored packs and animation
// tracks, the presentation mode, and the document-wide maintenance events
// (a changed asset, the password, a document rebuilt by a peer).
void registerPresetHandlers(DocumentBlocCore& core);

}  // namespace quillet
