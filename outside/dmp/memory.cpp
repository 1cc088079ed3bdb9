#include "outside/dmp/memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>

namespace dmp {
namespace {

std::atomic<std::size_t> g_used{0};
std::atomic<bool> g_refused{false};

}  // namespace

void* BudgetAllocate(std::size_t bytes, std::size_t align) {
  if (bytes == 0) bytes = 1;
  if (bytes > kMemoryBudget) {
    g_refused = true;
    return nullptr;
  }
  void* block = align == 0 ? std::malloc(bytes)
                           : std::aligned_alloc(align, (bytes + align - 1) / align * align);
  if (block == nullptr) {
    g_refused = true;
    return nullptr;
  }
  // What malloc really gave is what is given back in BudgetFree.
  const std::size_t size = malloc_usable_size(block);
  if (g_used.fetch_add(size) + size > kMemoryBudget) {
    g_used -= size;
    std::free(block);
    g_refused = true;
    return nullptr;
  }
  return block;
}

void BudgetFree(void* block) {
  if (block == nullptr) return;
  g_used -= malloc_usable_size(block);
  std::free(block);
}

bool BudgetRefused() { return g_refused; }
void BudgetForget() { g_refused = false; }

}  // namespace dmp
