#pragma once

#include <cstddef>
#include <functional>

namespace quillet {

// The cores a caller may add to its own for one large job.
std::size_t spareCores();

// Calls work(i) for every i below count, once each, on the calling thread and
// up to helpers more threads. The caller takes part, so a job started from a
// worker finishes even when no other thread is free. The first exception
// stops the handing out of indices and is rethrown once every thread is done.
void spreadWork(std::size_t count, std::size_t helpers, const std::function<void(std::size_t)>& work);

}  // namespace quillet
