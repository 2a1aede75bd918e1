#pragma once

// Failures inside a job (a broken invariant, memory running out) travel
// back as a failure result with their message and, once init_app has
// turned capture on, the stack of the failing thread as the failure hook
// recorded it. Hooks chain: each installed one runs, then the one before.

#include <functional>
#include <string>

namespace quillet::onenote_reader {

// The environment switch that asks for stack traces before init_app does.
inline constexpr char kBacktraceVariable[] = "QUILLET_ONENOTE_BACKTRACE";

using FailureHook = std::function<void(const std::string& message)>;

// Installs a hook in front of the current one; it receives a call to the
// previous hook to make when done.
void installFailureHook(std::function<void(const std::string& message, const FailureHook& previous)> hook);
// Turns on capture of stack traces (init_app); true when the environment
// switch had already done so.
bool enableBacktraces();

// Runs the hooks, then throws a std::logic_error with message: the way
// the reader reports a broken invariant.
[[noreturn]] void raiseFailure(const std::string& message);

// The stack trace the hooks recorded for the calling thread's last
// failure, then forgotten; empty when none was recorded.
std::string takeRecordedBacktrace();
// What init_app installs: records the stack trace of each failure.
void installBacktraceHook();

}  // namespace quillet::onenote_reader
