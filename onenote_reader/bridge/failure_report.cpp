/*
 * Keeps one chain of failure hooks for the process, in which each hook holds the one installed
 * before it. raiseFailure runs the newest on the failing thread and then throws. The trace is
 * recorded per thread, so it has to be taken on the thread that failed.
 */
#include <onenote_reader/bridge/failure_report.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <execinfo.h>

namespace quillet::onenote_reader {
namespace {

std::mutex& hookMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const FailureHook>& currentHook() {
  // Never freed, so a thread that fails while the process exits still finds it.
  static auto* hook = new std::shared_ptr<const FailureHook>();
  return *hook;
}

std::atomic<bool> capture{false};
thread_local std::string recordedBacktrace;

}  // namespace

void installFailureHook(std::function<void(const std::string& message, const FailureHook& previous)> hook) {
  std::lock_guard lock(hookMutex());
  std::shared_ptr<const FailureHook> previous = currentHook();
  currentHook() = std::make_shared<const FailureHook>([hook = std::move(hook), previous](const std::string& message) {
    // The first hook gets a previous that does nothing, since calling an empty std::function would
    // throw.
    hook(message, previous ? *previous : FailureHook([](const std::string&) {}));
  });
}

bool enableBacktraces() {
  const bool alreadySet = std::getenv(kBacktraceVariable) != nullptr;
  capture = true;
  return alreadySet;
}

[[noreturn]] void raiseFailure(const std::string& message) {
  std::shared_ptr<const FailureHook> hook;
  {
    // The lock covers just the copy: a hook may then install another without deadlock, and the
    // copy keeps the running one alive.
    std::lock_guard lock(hookMutex());
    hook = currentHook();
  }
  if (hook) (*hook)(message);
  throw std::logic_error(message);
}

std::string takeRecordedBacktrace() { return std::exchange(recordedBacktrace, std::string()); }

void installBacktraceHook() {
  installFailureHook([](const std::string& message, const FailureHook& previous) {
    if (capture || std::getenv(kBacktraceVariable) != nullptr) {
      void* frames[64];
      const int count = backtrace(frames, 64);
      std::string trace;
      if (char** symbols = backtrace_symbols(frames, count)) {
        for (int i = 0; i < count; ++i) trace += std::string("  ") + symbols[i] + "\n";
        // The strings lie in the one block that backtrace_symbols allocated, so a single free
        // covers them.
        std::free(symbols);
      }
      recordedBacktrace = std::move(trace);
    }
    previous(message);
  });
}

}  // namespace quillet::onenote_reader
