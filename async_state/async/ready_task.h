#pragma once

#include <qcoro/qcorotask.h>

namespace quillet {

// A task that has already completed, for paths that have nothing to wait for.
inline QCoro::Task<> readyTask() { co_return; }

}  // namespace quillet
