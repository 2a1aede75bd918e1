#pragma once

namespace quillet {

// Editors still closing after their page went: their last save, thumbnail
// and view state are still being written. Whoever owns the services they
// write through waits for none to be left before those go. UI thread only.
int editorsClosing();

}  // namespace quillet
