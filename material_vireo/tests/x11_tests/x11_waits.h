// How long the X11 tests wait for the server, the window manager, another
// program or a widget under real input. Generous, as these are ceilings on a
// loaded machine, not timings. One name for every such test, so their files
// can share a compile batch.
#pragma once

#include <async_state/tests/sanitized.h>

namespace quillet {

// Twice as long under the sanitizers, where a program starts several times
// slower and these entries run beside the others.
inline constexpr int kX11Wait = test_support::kSanitized ? 60000 : 30000;  // milliseconds

}  // namespace quillet
