#include "brush/ExplosionGuard.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "brush/StrokeGuard.h"
#include "sdk/Parallel.h"
#include "lane/ElementMath.h"
#include "solver/Solver.h"

namespace {

// Exponent all ones: infinity or NaN. Integer test, so the loop needs no FP compares.
inline std::uint32_t nonFiniteBit(float x) {
    return (std::bit_cast<std::uint32_t>(x) & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
}

inline std::uint32_t nonFiniteBit(const Point3& p) { return nonFiniteBit(p.x) | nonFiniteBit(p.y) | nonFiniteBit(p.z); }

// In double: the squares of a cloth at coordinates near 1e30 overflow a float.
inline double squaredDistance(const Point3& a, const Point3& b) {
    const double x = static_cast<double>(a.x) - b.x, y = static_cast<double>(a.y) - b.y, z = static_cast<double>(a.z) - b.z;
    return x * x + y * y + z * z;
}

// Enough chunks to spread over the cores, few enough that tiny meshes are not all overhead.
constexpr int kMaxChunks = 64;
constexpr std::size_t kElementsPerChunk = 4096;

// What one chunk found. Maxima and minima do not depend on the order they are taken in, so the
// chunks' results combined in chunk order give the same answer whatever thread ran which chunk.
struct ChunkFindings {
    std::uint32_t nonFinite = 0;
    double moved2 = 0.0;    // largest squared displacement of the event
    double fastest2 = 0.0;  // largest squared velocity before the event
    Point3 low{0.0f, 0.0f, 0.0f};
    Point3 high{0.0f, 0.0f, 0.0f};
    bool any = false;       // the chunk held a vertex (low and high are set)
};

}  // namespace

float explosionBound(float diagonal, int iterations, float push, float fastest) {
    const double bound = static_cast<double>(kDiagonalShare) * diagonal +
                         static_cast<double>(kPushShare) * std::max(iterations, 0) * static_cast<double>(push) +
                         static_cast<double>(kCarryShare) * fastest;
    return static_cast<float>(bound);  // beyond the float range: infinity, which passes every move
}

float eventPushPerIteration(const ClothMouseProc& state) {
    using namespace velmora::solver;
    const BrushSettings& s = state.settings;
    // std::min keeps a move that is not a number (its first argument): the bound is then NaN and
    // the event is put back.
    float push = std::min(state.guard.eventMoveLength, kMoveRadiiLimit * std::fabs(state.baseRadius));
    if (s.gravityEnabled) push += std::min(std::fabs(kGravityScale * s.gravity), kGravityScale * kForceSettingLimit);
    if (s.pressureEnabled) push += std::min(std::fabs(kPressureScale * s.pressure), kPressureScale * kForceSettingLimit);
    return push;
}

bool eventWithinBound(const ClothMouseProc& state) {
    const StrokeGuardBuffers& g = state.guard;
    const std::size_t v = state.mesh->verts.size();
    const std::size_t c = state.constraints.size();
    if (g.positions.size() != v || g.velocities.size() != v) return clothStateFinite(state);
    const int chunks = static_cast<int>(std::clamp<std::size_t>((v + c) / kElementsPerChunk, 1, kMaxChunks));

    std::array<ChunkFindings, kMaxChunks> found{};
    const Point3* after = state.mesh->verts.data();
    const Point3* before = g.positions.data();
    const Point3* velocities = state.velocities.data();
    const Point3* velocitiesBefore = g.velocities.data();
    const float* mask = state.mask.data();
    const EdgeConstraint* records = state.constraints.data();
    const auto chunkCount = static_cast<std::size_t>(chunks);
    concurrency::parallel_for(0, chunks, [&](int chunk) {
        const auto i = static_cast<std::size_t>(chunk);
        const std::size_t v0 = v * i / chunkCount, v1 = v * (i + 1) / chunkCount;
        const std::size_t c0 = c * i / chunkCount, c1 = c * (i + 1) / chunkCount;
        ChunkFindings f;
        if (v0 < v1) {
            f.any = true;
            f.low = f.high = before[v0];
        }
        for (std::size_t j = v0; j < v1; ++j) {
            const Point3 p = after[j];
            const Point3 q = before[j];
            f.nonFinite |= nonFiniteBit(p) | nonFiniteBit(velocities[j]) | nonFiniteBit(mask[j]);
            f.moved2 = std::max(f.moved2, squaredDistance(p, q));
            f.fastest2 = std::max(f.fastest2, squaredDistance(velocitiesBefore[j], Point3(0.0f, 0.0f, 0.0f)));
            f.low = Point3(std::min(f.low.x, q.x), std::min(f.low.y, q.y), std::min(f.low.z, q.z));
            f.high = Point3(std::max(f.high.x, q.x), std::max(f.high.y, q.y), std::max(f.high.z, q.z));
        }
        for (std::size_t k = c0; k < c1; ++k) {
            f.nonFinite |= nonFiniteBit(records[k].restLength) | nonFiniteBit(records[k].restAngle);
        }
        found[i] = f;
    });

    ChunkFindings all;
    for (int i = 0; i < chunks; ++i) {
        const ChunkFindings& f = found[static_cast<std::size_t>(i)];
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
        all.high = Point3(std::max(all.high.x, f.high.x), std::max(all.high.y, f.high.y), std::max(all.high.z, f.high.z));
    }
    if (all.nonFinite != 0) return false;

    // Lengths in double: the squared extent of a large but finite cloth overflows a float.
    const auto length = [](double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); };
    const double diagonal = length(static_cast<double>(all.high.x) - all.low.x, static_cast<double>(all.high.y) - all.low.y,
                                   static_cast<double>(all.high.z) - all.low.z);
    const int iterations = solverIterationCount(state.settings.iterations);
    const float bound = explosionBound(static_cast<float>(diagonal), iterations, eventPushPerIteration(state),
                                       static_cast<float>(std::sqrt(all.fastest2)));
    return all.moved2 <= static_cast<double>(bound) * bound;
}

bool guardEvent(ClothMouseProc& state) {
    if (eventWithinBound(state)) return false;
    restoreStrokeGuard(state);
    ++state.guard.revertedEvents;
    return true;
}
