// The benchmark program: Google Benchmark's main, and the allocation
// counter behind every operator new.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "bench/allocation_counter.h"

namespace prismatollo::bench {

namespace {

// The tally the replaced operator new keeps; it lives for the whole program
// as the heap does.
std::atomic<std::int64_t>& Tally() {
  // Local to the function, so the tally is ready even for a `new` that runs during another file's
  // static initialization.
  static std::atomic<std::int64_t> tally{0};
  return tally;
}

void* Allocate(std::size_t size) {
  // Counted before the malloc, so a failed attempt counts too. Relaxed order is enough: the count
  // guards no other data.
  Tally().fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would pass for a failure here, so an empty request takes one
  // byte.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  Tally().fetch_add(1, std::memory_order_relaxed);
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc is given a multiple of the alignment: 100 bytes aligned to 64 become 163 / 64 *
  // 64 = 128. Size 0 stays 0, so the call below asks for one whole alignment instead.
  const std::size_t rounded = (size + align - 1) / align * align;
  if (void* block = std::aligned_alloc(align, rounded == 0 ? align : rounded)) return block;
  throw std::bad_alloc();
}

}  // namespace

// Frees never lower this, so the difference of two readings counts the allocations between them.
std::int64_t AllocationCount() {
  return Tally().load(std::memory_order_relaxed);
}

}  // namespace prismatollo::bench

void* operator new(std::size_t size) {
  return prismatollo::bench::Allocate(size);
}
void* operator new[](std::size_t size) {
  return prismatollo::bench::Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return prismatollo::bench::AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return prismatollo::bench::AllocateAligned(size, alignment);
}
// Blocks from malloc and aligned_alloc both go back through free, so the delete forms need neither
// size nor alignment.
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  std::free(block);
}

BENCHMARK_MAIN();
