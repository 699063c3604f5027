#pragma once
// Fast allocation for the nodes of the element and render trees. A page is thousands of
// small elements and boxes, built and torn down together; the general heap spends more on
// them than building the page does. Nodes come from per-thread free lists of 16-byte size
// classes carved out of 64 KiB slabs; freed nodes go back to the list of their class and
// slabs are kept for the next page. Larger objects use the ordinary heap.
#include <cstddef>

namespace ui::node_pool {

void* allocate(std::size_t size);
void release(void* p, std::size_t size) noexcept;

// An allocator on the pool (for std::allocate_shared of views).
template <typename T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <typename U>
    Allocator(const Allocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(::ui::node_pool::allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { ::ui::node_pool::release(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const Allocator<U>&) const { return true; }
};

// Give a class (and its subclasses) the pool: operator new and sized operator delete.
#define KORVANE_UI_POOLED                                                                                 \
    static void* operator new(std::size_t size) { return ::ui::node_pool::allocate(size); }              \
    static void operator delete(void* p, std::size_t size) noexcept { ::ui::node_pool::release(p, size); }

}  // namespace ui::node_pool
