#pragma once

// Whether the tests run under AddressSanitizer (the clang tree). A case whose
// cost there is the bookkeeping of its size alone, with every branch reached
// by a smaller run, does less there; the gcc tree runs it in full.

#if defined(__SANITIZE_ADDRESS__)
#define QUILLET_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLET_TEST_SANITIZED 1
#endif
#endif

namespace quillet::test_support {

#ifdef QUILLET_TEST_SANITIZED
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace quillet::test_support
