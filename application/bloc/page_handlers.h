#pragma once

namespace quillet {

struct DocumentBlocCore;

// Registers the handlers of the events that add, switch, reorder, rename and
// remove pages and set the document's thumbnail.
void registerPageHandlers(DocumentBlocCore& core);

}  // namespace quillet
