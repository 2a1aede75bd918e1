#pragma once

// Counts the heap memory the process holds, through every allocation of the
// C library (operator new, Qt's buffers and the JSON parser's included), so
// a test can tell what a read set aside at its peak. Built into its own test
// program, which replaces malloc; not available under the sanitizers, which
// replace it themselves.

#include <cstdint>

namespace quillet::test {

// Whether this build counts at all.
bool allocationMeterWorks();

// The bytes held by the process beyond those held when it was made, at most
// and now, over every thread.
class AllocationMeter {
 public:
  AllocationMeter();
  ~AllocationMeter();
  AllocationMeter(const AllocationMeter&) = delete;
  AllocationMeter& operator=(const AllocationMeter&) = delete;

  std::int64_t peak() const;

 private:
  std::int64_t start_;
};

}  // namespace quillet::test
