#pragma once

// What an undo or redo changed on the page the runtime shows, when it is
// what the renderers can follow without a reload: elements taken off the
// end of layers, or elements appended to the current layer, on the same page
// with nothing else changed.

#include <application/bloc/document_runtime.h>

#include <optional>

namespace quillet {

// The change from `shown` to `next`; none when the runtime must reload.
// Walks only what the two pages do not share.
std::optional<DocumentStateChange> historyStep(const DocumentLoadSuccessPtr& shown, const DocumentLoadSuccessPtr& next);

// The asset entries (pictures, textures, PDF files) whose bytes differ
// between the two documents: what an undo or redo of a picture's operation
// changes under the same path.
QStringList changedAssets(const NoteData& shown, const NoteData& next);

}  // namespace quillet
