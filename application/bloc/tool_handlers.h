#pragma once

namespace quillet {

struct DocumentBlocCore;

// Registers the handlers of the events that change the tool bar and the
// backgrounds of a page.
void registerToolHandlers(DocumentBlocCore& core);

}  // namespace quillet
