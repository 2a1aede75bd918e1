// The program that checks a PDF for the application: the file on standard
// input, one inspection line on standard output. It runs apart from the
// application so that a file which makes the parser itself run away costs
// this process, held to a memory and a processor-time limit, and never the
// program with the user's notes open.

#include <pdf_inspector/pdf_inspection.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <string>

namespace {

// What the parser may take beyond the file itself, unless the one argument
// gives it in MiB (for tests).
constexpr std::uint64_t kWorkingBytes = std::uint64_t(1) << 30;
constexpr rlim_t kProcessorSeconds = 60;

// The data segment in use now, in bytes: what the limit adds to (the
// sanitizers reserve much of it at start).
std::uint64_t dataInUse() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmData:") {
      std::uint64_t kibibytes = 0;
      status >> kibibytes;
      return kibibytes * 1024;
    }
    status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return 0;
}

void limit(int resource, rlim_t value) {
  rlimit current{};
  if (getrlimit(resource, &current) != 0) return;
  if (current.rlim_max != RLIM_INFINITY && value > current.rlim_max) value = current.rlim_max;
  current.rlim_cur = value;
  setrlimit(resource, &current);
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::uint64_t working = argc > 1 ? std::strtoull(argv[1], nullptr, 10) << 20 : kWorkingBytes;
  const std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  limit(RLIMIT_DATA, rlim_t(dataInUse() + working + bytes.size()));
  limit(RLIMIT_CPU, kProcessorSeconds);
  const std::string line = quillet::inspectionLine(quillet::inspectPdf(bytes));
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  // Nothing is left to tidy that the system does not take back.
  _exit(0);
}
