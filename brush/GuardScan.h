#pragma once
// The pieces the guards' scans share: a chunked pass over the cloth whose findings are combined in
// chunk order, so that the answer is the same whatever thread ran which chunk.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "sdk/Point3.h"

namespace guardscan {

// Enough chunks to spread over the cores, few enough that tiny meshes are not all overhead.
inline constexpr int kMaxChunks = 64;
inline constexpr std::size_t kElementsPerChunk = 4096;

// Exponent all ones: infinity or NaN. Integer test, so the loop needs no FP compares.
inline std::uint32_t nonFiniteBit(float x) {
    return (std::bit_cast<std::uint32_t>(x) & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
}

inline std::uint32_t nonFiniteBit(const Point3& p) { return nonFiniteBit(p.x) | nonFiniteBit(p.y) | nonFiniteBit(p.z); }

// In double: the squares of a cloth at coordinates near 1e30 overflow a float.
inline double squaredDistance(const Point3& a, const Point3& b) {
    const double x = static_cast<double>(a.x) - b.x, y = static_cast<double>(a.y) - b.y,
                 z = static_cast<double>(a.z) - b.z;
    return x * x + y * y + z * z;
}

// What one chunk of the explosion guard's pass found. Maxima and minima do not depend on the
// order they are taken in, so the chunks' results combined in chunk order give the same answer
// whatever thread ran which chunk.
struct ChunkFindings {
    std::uint32_t nonFinite = 0;
    double moved2 = 0.0;    // largest squared displacement of the event
    double fastest2 = 0.0;  // largest squared velocity before the event
    Point3 low{0.0f, 0.0f, 0.0f};
    Point3 high{0.0f, 0.0f, 0.0f};
    bool any = false;  // the chunk held a vertex (low and high are set)

    // One vertex: where it is and was, its velocity now and before the event. The box is that of
    // the positions before the event.
    void noteVertex(const Point3& p, const Point3& q, const Point3& velocity, const Point3& velocityBefore) {
        if (!any) {
            any = true;
            low = high = q;
        }
        nonFinite |= nonFiniteBit(p) | nonFiniteBit(velocity);
        moved2 = std::max(moved2, squaredDistance(p, q));
        fastest2 = std::max(fastest2, squaredDistance(velocityBefore, Point3(0.0f, 0.0f, 0.0f)));
        low = Point3(std::min(low.x, q.x), std::min(low.y, q.y), std::min(low.z, q.z));
        high = Point3(std::max(high.x, q.x), std::max(high.y, q.y), std::max(high.z, q.z));
    }
};

// The chunks' findings combined in chunk order.
inline ChunkFindings combined(const ChunkFindings* found, int chunks) {
    ChunkFindings all;
    for (int i = 0; i < chunks; ++i) {
        const ChunkFindings& f = found[i];
        all.nonFinite |= f.nonFinite;
        all.moved2 = std::max(all.moved2, f.moved2);
        all.fastest2 = std::max(all.fastest2, f.fastest2);
        if (!f.any) continue;
        if (!all.any) {
            all.low = f.low;
            all.high = f.high;
            all.any = true;
            continue;
        }
        all.low = Point3(std::min(all.low.x, f.low.x), std::min(all.low.y, f.low.y), std::min(all.low.z, f.low.z));
        all.high =
            Point3(std::max(all.high.x, f.high.x), std::max(all.high.y, f.high.y), std::max(all.high.z, f.high.z));
    }
    return all;
}

}  // namespace guardscan
