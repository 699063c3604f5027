#include "platform/ui/node_pool.h"

#include <new>

namespace ui::node_pool {

namespace {
constexpr std::size_t kGrain = 16;
constexpr std::size_t kLargest = 1024;
constexpr std::size_t kClasses = kLargest / kGrain;
constexpr std::size_t kSlab = 64 * 1024;

struct FreeNode {
    FreeNode* next;
};

struct Pools {
    FreeNode* free[kClasses + 1] = {};
    char* slab = nullptr;
    std::size_t left = 0;
    void* carve(std::size_t bytes) {
        if (left < bytes) {
            // Slabs live as long as the process: a node may outlive its thread's pools.
            slab = static_cast<char*>(::operator new(kSlab));
            left = kSlab;
        }
        void* p = slab;
        slab += bytes;
        left -= bytes;
        return p;
    }
};

Pools& pools() {
    // The library is linked, never opened late: its thread-locals can sit in the static TLS
    // block, reached without a call into the dynamic linker on every allocation.
    thread_local Pools* p __attribute__((tls_model("initial-exec"))) = nullptr;
    if (!p) p = new Pools();
    return *p;
}
}  // namespace

void* allocate(std::size_t size) {
    if (size == 0 || size > kLargest) return ::operator new(size);
    const std::size_t cls = (size + kGrain - 1) / kGrain;
    Pools& p = pools();
    if (FreeNode* n = p.free[cls]) {
        p.free[cls] = n->next;
        // A page torn down leaves its nodes on the lists in no useful order: each pop would
        // wait for the next node's cache line. Ask for it now, while the caller fills this one.
        __builtin_prefetch(n->next, 1);
        return n;
    }
    return p.carve(cls * kGrain);
}

void release(void* ptr, std::size_t size) noexcept {
    if (!ptr) return;
    if (size == 0 || size > kLargest) {
        ::operator delete(ptr);
        return;
    }
    const std::size_t cls = (size + kGrain - 1) / kGrain;
    Pools& p = pools();
    auto* n = static_cast<FreeNode*>(ptr);
    n->next = p.free[cls];
    p.free[cls] = n;
}

}  // namespace ui::node_pool
