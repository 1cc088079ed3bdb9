// The C++ allocation functions of the dmp program, counted against its memory bound
// (memory.h). The libraries it links (libopenmpt) call these too.
#include <cstddef>
#include <new>

#include "outside/dmp/memory.h"

namespace {

void* Take(std::size_t bytes, std::size_t align) {
  void* block = dmp::BudgetAllocate(bytes, align);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(std::size_t n) { return Take(n, 0); }
void* operator new[](std::size_t n) { return Take(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return Take(n, std::size_t(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return Take(n, std::size_t(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return dmp::BudgetAllocate(n, 0);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return dmp::BudgetAllocate(n, 0);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return dmp::BudgetAllocate(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return dmp::BudgetAllocate(n, std::size_t(a));
}

void operator delete(void* p) noexcept { dmp::BudgetFree(p); }
void operator delete[](void* p) noexcept { dmp::BudgetFree(p); }
void operator delete(void* p, std::size_t) noexcept { dmp::BudgetFree(p); }
void operator delete[](void* p, std::size_t) noexcept { dmp::BudgetFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { dmp::BudgetFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { dmp::BudgetFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { dmp::BudgetFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { dmp::BudgetFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { dmp::BudgetFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { dmp::BudgetFree(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  dmp::BudgetFree(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  dmp::BudgetFree(p);
}
