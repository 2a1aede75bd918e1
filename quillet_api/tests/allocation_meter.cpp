/*
 * Replaces the C library's allocation functions with wrappers that pass each call on to glibc and
 * keep the usable bytes in held, raising highest whenever the total passes it. An AllocationMeter
 * takes the current total as its base and resets highest to it, so peak() is the largest growth
 * since then. Both counters belong to the whole process, so meters have to be used one at a time.
 * Under a sanitizer the wrappers are left out and highest never rises above the base.
 */
#include <quillet_api/tests/allocation_meter.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define QUILLET_SANITIZED_MALLOC 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILLET_SANITIZED_MALLOC 1
#endif

namespace quillet::test {

namespace {

std::atomic<std::int64_t> held{0};
std::atomic<std::int64_t> highest{0};

}  // namespace

#ifndef QUILLET_SANITIZED_MALLOC

namespace {

void added(void* p) {
  if (!p) return;
  // Counts the usable size, not the requested one, because removed() can get the same figure from
  // the pointer alone.
  const std::int64_t now = held.fetch_add(std::int64_t(malloc_usable_size(p)), std::memory_order_relaxed) +
                           std::int64_t(malloc_usable_size(p));
  std::int64_t top = highest.load(std::memory_order_relaxed);
  // A failed exchange reloads top, so the loop ends once highest is at least now, whichever thread
  // stored it.
  while (now > top && !highest.compare_exchange_weak(top, now, std::memory_order_relaxed)) {
  }
}

void removed(void* p) {
  if (p) held.fetch_sub(std::int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
}

}  // namespace

bool allocationMeterWorks() { return true; }

#else

bool allocationMeterWorks() { return false; }

#endif

AllocationMeter::AllocationMeter() : start_(held.load()) { highest.store(start_); }

AllocationMeter::~AllocationMeter() = default;

std::int64_t AllocationMeter::peak() const { return highest.load() - start_; }

}  // namespace quillet::test

#ifndef QUILLET_SANITIZED_MALLOC

// glibc's own allocator under its exported names; the definitions below take
// the place of the public ones for the whole program.
extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* p);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);

void* malloc(std::size_t size) {
  void* p = __libc_malloc(size);
  quillet::test::added(p);
  return p;
}

void free(void* p) {
  // Must come before the release, as the size is read from the live block.
  quillet::test::removed(p);
  __libc_free(p);
}

void* calloc(std::size_t count, std::size_t size) {
  void* p = __libc_calloc(count, size);
  quillet::test::added(p);
  return p;
}

void* realloc(void* p, std::size_t size) {
  // Read now, since p may be gone after the call.
  const std::int64_t before = p ? std::int64_t(malloc_usable_size(p)) : 0;
  void* q = __libc_realloc(p, size);
  if (q) {
    // Growing a block from 1000 to 3000 usable bytes raises held by 2000; highest never sees both
    // blocks together.
    quillet::test::held.fetch_sub(before, std::memory_order_relaxed);
    quillet::test::added(q);
  } else if (p && size == 0) {
    quillet::test::held.fetch_sub(before, std::memory_order_relaxed);  // freed
  }
  return q;
}

void* memalign(std::size_t alignment, std::size_t size) {
  void* p = __libc_memalign(alignment, size);
  quillet::test::added(p);
  return p;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  // An alignment of 24 fails here, since 24 & 23 is 16, not 0.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = memalign(alignment, size);
  if (!p && size) return ENOMEM;
  *out = p;
  return 0;
}

void* valloc(std::size_t size) {
  void* p = __libc_valloc(size);
  quillet::test::added(p);
  return p;
}

void* pvalloc(std::size_t size) {
  void* p = __libc_pvalloc(size);
  quillet::test::added(p);
  return p;
}
}

#endif
