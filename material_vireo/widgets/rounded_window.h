#pragma once

class QWidget;

namespace quillet {

// Cuts a top-level widget (a menu, a popup) to a rectangle with rounded
// corners, kept as it resizes. Without a compositor a window cannot be
// partly transparent, so the corners are cut from the window itself.
void roundWindowCorners(QWidget* window, int radius);

}  // namespace quillet
