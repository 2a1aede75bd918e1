#pragma once

#include <functional>

namespace quillet {

// The one queue through which every stream of the pipe library delivers its
// events to listeners: first in, first out, across all streams of the
// thread, so a message that arrived first is handled first whichever
// function or pipe it came out of. Deliveries run from Qt's event loop after
// the call that queued them has returned; one that queues more puts them at
// the end. A delivery that throws is logged and the next one still runs.
void postDelivery(std::function<void()> delivery);

// Runs the queued deliveries now, for code that has no event loop running
// (a benchmark's inner loop, a test that steps by hand). Returns how many ran.
int runPendingDeliveries();

}  // namespace quillet
