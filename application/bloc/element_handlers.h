#pragma once

namespace quillet {

struct DocumentBlocCore;

// Registers the handlers of the events that create, change, restack and
// remove elements, and of the document's description.
void registerElementHandlers(DocumentBlocCore& core);

}  // namespace quillet
