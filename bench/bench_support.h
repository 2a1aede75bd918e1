#pragma once

// Small helpers every benchmark program shares: timing, peak memory, running
// a baseline command, and the "name: value" lines they print.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet::bench {

// The best wall time of runs calls to fn, in seconds.
inline double bestSeconds(int runs, const std::function<void()>& fn) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    fn();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (took.count() < best) best = took.count();
  }
  return best;
}

// The median wall time of runs calls to fn, in seconds: on a loaded machine
// the middle run is the honest one.
inline double medianSeconds(int runs, const std::function<void()>& fn) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    fn();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The best wall time of a shell command; a failing command ends the benchmark.
inline double commandSeconds(int runs, const std::string& command) {
  return bestSeconds(runs, [&] {
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "baseline failed: %s\n", command.c_str());
      std::exit(2);
    }
  });
}

// What a shell command prints; a failing command ends the benchmark. For a
// baseline that times its own work in-process, so that its start-up is left out.
inline std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  }
  if (!pipe || pclose(pipe) != 0) {
    std::fprintf(stderr, "baseline failed: %s\n", command.c_str());
    std::exit(2);
  }
  return out;
}

// Peak resident memory of this process so far, in MiB.
inline double peakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// The wall time and peak memory of one whole process.
struct ProcessRun {
  double seconds = 0;
  double peakMiB = 0;
};

// Runs fn in a forked copy of this process (which starts with this one's
// resident memory, so call it while that is small); its peak memory counts
// what fn needed beside that.
inline ProcessRun inChild(const std::function<void()>& fn) {
  // What this process has printed must not be printed again by the copy.
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    fn();
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the measured process failed\n");
    std::exit(2);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {took.count(), double(usage.ru_maxrss) / 1024.0};
}

// A shell command as one process, with the peak memory of the largest
// process it ran.
inline ProcessRun commandRun(const std::string& command) {
  return inChild([&] {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  });
}

// Whether the Xournal++ baseline can run (xournalpp and xvfb-run on PATH);
// says so when it cannot.
inline bool haveXournalppBaseline() {
  if (std::system("command -v xournalpp > /dev/null 2>&1 && command -v xvfb-run > /dev/null 2>&1") == 0) return true;
  std::printf("xournalpp or xvfb-run is not installed: no baseline\n");
  return false;
}

inline void figure(const char* name, double value, const char* unit) {
  std::printf("%s: %.2f %s\n", name, value, unit);
}

inline void ratio(double baselineSeconds, double ourSeconds) {
  std::printf("ratio: %.2f\n", baselineSeconds / ourSeconds);
}

}  // namespace quillet::bench
