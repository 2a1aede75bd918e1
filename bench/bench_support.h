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

#include <csignal>

#include <sched.h>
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
// process it ran. A process forked from this one starts its peak at this
// one's resident memory, which exec keeps, so the peak is taken by GNU time
// from a process it starts itself, where that is installed.
inline ProcessRun commandRun(const std::string& command) {
  char report[] = "/tmp/quillet-bench-peak-XXXXXX";
  const int fd = mkstemp(report);
  const bool timed = fd >= 0 && access("/usr/bin/time", X_OK) == 0;
  if (fd >= 0) close(fd);
  ProcessRun run = inChild([&] {
    if (timed)
      execl("/usr/bin/time", "time", "-q", "-f", "%M", "-o", report, "/bin/sh", "-c", command.c_str(),
            static_cast<char*>(nullptr));
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  });
  if (timed) {
    if (FILE* in = std::fopen(report, "r")) {
      long kib = 0;
      if (std::fscanf(in, "%ld", &kib) == 1 && kib > 0) run.peakMiB = double(kib) / 1024.0;
      std::fclose(in);
    }
  }
  if (fd >= 0) unlink(report);
  return run;
}

// A virtual display of its own for the whole run, so that a peer that needs
// one pays no display start-up per process. Empty name when Xvfb is missing.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Whether the Xournal++ baseline can run (xournalpp and xvfb-run on PATH);
// says so when it cannot.
inline bool haveXournalppBaseline() {
  if (std::system("command -v xournalpp > /dev/null 2>&1 && command -v xvfb-run > /dev/null 2>&1") == 0) return true;
  std::printf("xournalpp or xvfb-run is not installed: no baseline\n");
  return false;
}

// The command that has Xournal++ render a file to PNG at `width` pixels
// across the page, so that both sides paint the same pixels (its default,
// 300 dpi, paints many times more).
inline std::string xournalppPngCommand(const std::string& home, const std::string& file, const std::string& png,
                                       int width) {
  auto quoted = [](const std::string& text) { return "'" + text + "'"; };
  return "mkdir -p " + quoted(home) + " && HOME=" + quoted(home) + " xvfb-run -a xournalpp --export-png-width=" +
         std::to_string(width) + " --create-img=" + quoted(png) + " " + quoted(file) + " > /dev/null 2>&1";
}

// The machine's load as the kernel averages it over the last minute, with
// the cores this process may use: figures taken on a loaded machine are
// upper bounds, and this says how loaded it was.
inline void printLoad(const char* when) {
  double load = -1;
  if (FILE* in = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(in, "%lf", &load) != 1) load = -1;
    std::fclose(in);
  }
  cpu_set_t cores;
  CPU_ZERO(&cores);
  const int usable = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : -1;
  std::printf("load %s: %.2f (1-minute average), %d cores usable of %ld\n", when, load, usable,
              sysconf(_SC_NPROCESSORS_ONLN));
}

inline void figure(const char* name, double value, const char* unit) {
  std::printf("%s: %.2f %s\n", name, value, unit);
}

inline void ratio(double baselineSeconds, double ourSeconds) {
  std::printf("ratio: %.2f\n", baselineSeconds / ourSeconds);
}

// A guard of the code against a target of its own, not against a peer:
// "budget: target over ours", so above 1 is within it. Both in `unit`.
inline void budget(double target, double ours, const char* unit) {
  std::printf("budget: %.2f (target %.3f %s, ours %.3f %s)\n", target / ours, target, unit, ours, unit);
}

}  // namespace quillet::bench
