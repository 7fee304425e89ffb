#pragma once
// Mesa's GL and EGL drivers keep allocations they never free (and unload the code that made
// them, so nothing can name them). While a guard lives, the leak checker of sanitizer builds
// ignores what this thread allocates: it wraps only the calls into the driver's set-up and
// tear-down and the renderer's GL calls, so leaks of the game's own code are still found.

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define TB_LEAK_CHECKER 1
#endif

namespace tb {

class DriverLeakGuard {
 public:
#ifdef TB_LEAK_CHECKER
  DriverLeakGuard() { __lsan_disable(); }
  ~DriverLeakGuard() { __lsan_enable(); }
#else
  // Not defaulted, so that a guard is never "unused" to the compiler.
  DriverLeakGuard() {}
  ~DriverLeakGuard() {}
#endif
  DriverLeakGuard(const DriverLeakGuard&) = delete;
  DriverLeakGuard& operator=(const DriverLeakGuard&) = delete;
};

}  // namespace tb
