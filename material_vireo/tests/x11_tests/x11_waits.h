// How long the X11 tests wait for the server, the window manager, another
// program or a widget under real input. Generous, as these are ceilings on a
// loaded machine, not timings. One name for every such test, so their files
// can share a compile batch.
#pragma once

namespace quillet {

inline constexpr int kX11Wait = 30000;  // milliseconds

}  // namespace quillet
