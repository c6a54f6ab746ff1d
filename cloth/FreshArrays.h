#pragma once
// Fresh storage for the arrays of a cloth build, shared by the cloth build and the solver's
// workspace build.
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velmora::cloth {

// Asks the kernel to back a large fresh allocation with huge pages before it is first touched:
// filling a million-vertex state page by page costs more in page faults than in the filling.
// Only a hint; nothing changes when the system declines it.
inline void preferHugePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kPage = 4096;
    constexpr std::size_t kWorthIt = std::size_t{4} << 20;
    if (bytes < kWorthIt) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kPage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// Drops a vector's old storage and gives it n fresh entries of `value`.
template <class T>
void allocateFresh(std::vector<T>& v, std::size_t n, const T& value) {
    std::vector<T>().swap(v);
    v.reserve(n);
    preferHugePages(v.data(), n * sizeof(T));
    v.assign(n, value);
}

}  // namespace velmora::cloth
