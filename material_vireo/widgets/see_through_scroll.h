#pragma once

class QScrollArea;

namespace quillet {

// Lets what is under a scroll area show through it: a scroll area fills its
// viewport and its content with the window colour, which would lay a block
// of another shade over a card, a dialog surface or a bar. Call it after
// the content is set.
void makeSeeThrough(QScrollArea* area);

}  // namespace quillet
