// The allocator of the allocation-failure program: malloc, calloc, realloc,
// posix_memalign, aligned_alloc and every operator new are wrapped at link
// time (-Wl,--wrap) and fail whenever the platform layer's fault injection
// says so (operator new by throwing std::bad_alloc, its nothrow forms with
// null).
#include <cstddef>
#include <cstdlib>
#include <new>

#include "platform/Platform.h"

extern "C" {
void* __real_malloc(size_t);
void* __real_calloc(size_t, size_t);
void* __real_realloc(void*, size_t);
int __real_posix_memalign(void**, size_t, size_t);
void* __real_aligned_alloc(size_t, size_t);
void* __real__Znwm(size_t);
void* __real__Znam(size_t);
void* __real__ZnwmRKSt9nothrow_t(size_t, const std::nothrow_t&);
void* __real__ZnamRKSt9nothrow_t(size_t, const std::nothrow_t&);
void* __real__ZnwmSt11align_val_t(size_t, std::align_val_t);
void* __real__ZnamSt11align_val_t(size_t, std::align_val_t);

void* __wrap_malloc(size_t n) { return PlatformAllocationFails() ? nullptr : __real_malloc(n); }
void* __wrap_calloc(size_t n, size_t m) { return PlatformAllocationFails() ? nullptr : __real_calloc(n, m); }
void* __wrap_realloc(void* p, size_t n) { return PlatformAllocationFails() ? nullptr : __real_realloc(p, n); }
int __wrap_posix_memalign(void** p, size_t a, size_t n) {
  return PlatformAllocationFails() ? 12 /* ENOMEM */ : __real_posix_memalign(p, a, n);
}
void* __wrap_aligned_alloc(size_t a, size_t n) {
  return PlatformAllocationFails() ? nullptr : __real_aligned_alloc(a, n);
}
void* __wrap__Znwm(size_t n) {
  if (PlatformAllocationFails()) throw std::bad_alloc();
  return __real__Znwm(n);
}
void* __wrap__Znam(size_t n) {
  if (PlatformAllocationFails()) throw std::bad_alloc();
  return __real__Znam(n);
}
void* __wrap__ZnwmRKSt9nothrow_t(size_t n, const std::nothrow_t& t) {
  return PlatformAllocationFails() ? nullptr : __real__ZnwmRKSt9nothrow_t(n, t);
}
void* __wrap__ZnamRKSt9nothrow_t(size_t n, const std::nothrow_t& t) {
  return PlatformAllocationFails() ? nullptr : __real__ZnamRKSt9nothrow_t(n, t);
}
void* __wrap__ZnwmSt11align_val_t(size_t n, std::align_val_t a) {
  if (PlatformAllocationFails()) throw std::bad_alloc();
  return __real__ZnwmSt11align_val_t(n, a);
}
void* __wrap__ZnamSt11align_val_t(size_t n, std::align_val_t a) {
  if (PlatformAllocationFails()) throw std::bad_alloc();
  return __real__ZnamSt11align_val_t(n, a);
}
}
