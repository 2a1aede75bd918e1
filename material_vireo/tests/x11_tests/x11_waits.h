// How long the X11 tests wait for the server, the window manager or another
// program. Generous, as these are ceilings on a loaded machine, not timings.
#pragma once

namespace quillet {

inline constexpr int kExposeWait = 30000;  // milliseconds

}  // namespace quillet
