// Whether the tests are built with AddressSanitizer, for the few figures a
// sanitized run changes (its memory, its pace, its leak check at exit):
// PRISMATOLLO_SANITIZED is defined then. g++ says so with a macro, clang
// through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define PRISMATOLLO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PRISMATOLLO_SANITIZED 1
#endif
#endif
