// dmp's memory bound. The player replaces the C++ allocation functions (new.cpp) with these,
// so every allocation made with new, its own and libopenmpt's (patterns, samples, the
// bookkeeping of a song's length), counts against kMemoryBudget; one that would take the
// total past it fails as if memory had run out, which libopenmpt reports as such. The sound
// library's allocations (SDL's, made with malloc) are not counted, so they never fail for it.
#pragma once

#include <cstddef>

namespace dmp {

constexpr std::size_t kMemoryBudget = std::size_t(512) << 20;

// A block of `bytes` aligned to `align` (0: malloc's own), or nullptr past the budget or when
// memory has run out.
void* BudgetAllocate(std::size_t bytes, std::size_t align);
void BudgetFree(void* block);

// Whether an allocation was refused since the start (or the last Forget).
bool BudgetRefused();
void BudgetForget();

}  // namespace dmp
