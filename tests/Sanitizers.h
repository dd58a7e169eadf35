#pragma once

// ORV_UNDER_SANITIZER is 1 in a build under AddressSanitizer or
// ThreadSanitizer, whichever compiler made it: GCC says so with
// __SANITIZE_ADDRESS__ / __SANITIZE_THREAD__, clang only through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORV_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORV_UNDER_SANITIZER 1
#endif
#endif
#ifndef ORV_UNDER_SANITIZER
#define ORV_UNDER_SANITIZER 0
#endif
