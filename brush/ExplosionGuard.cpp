/*
 * eventWithinBound scans vertices and edge records in parallel chunks, and the chunks' findings
 * are combined. findingsWithinBound then compares the largest squared move with the square of
 * explosionBound, whose push term comes from eventPushPerIteration. guardEvent is the entry point
 * after a drag event: on failure it restores the stroke guard's copies and counts the event.
 */
#include "brush/ExplosionGuard.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "brush/StrokeGuard.h"
#include "lane/ElementMath.h"
#include "sdk/Parallel.h"
#include "solver/Solver.h"

using namespace guardscan;

float explosionBound(float diagonal, int iterations, float push, float fastest) {
    // The sum is formed in double so that products of large finite parts do not overflow before
    // the final conversion. Negative iterations count as zero. Example: diagonal 10, 20
    // iterations, push 0.5 and fastest 3 give 10 + 2x20x0.5 + 2x3 = 36.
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
    // The magnitude is taken, so the sign of the setting does not matter, and it is capped before
    // being added to the push.
    if (s.gravityEnabled) push += std::min(std::fabs(kGravityScale * s.gravity), kGravityScale * kForceSettingLimit);
    if (s.pressureEnabled)
        push += std::min(std::fabs(kPressureScale * s.pressure), kPressureScale * kForceSettingLimit);
    return push;
}

bool eventWithinBound(const ClothMouseProc& state) {
    const StrokeGuardBuffers& g = state.guard;
    const std::size_t v = state.mesh->verts.size();
    const std::size_t c = state.constraints.size();
    // Without guard copies sized for this mesh there is nothing to measure the move against, so
    // only finiteness is checked.
    if (g.positions.size() != v || g.velocities.size() != v) return clothStateFinite(state);
    // There is one chunk per 4096 vertices plus records, with at least 1 and at most 64. For
    // example, 10,000 vertices and 30,000 records give 40,000 / 4096 = 9 chunks.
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
        // The integer splits tile both arrays with no gap or overlap. With v = 10 and 3 chunks the
        // vertex ranges are [0,3), [3,6) and [6,10).
        const std::size_t v0 = v * i / chunkCount, v1 = v * (i + 1) / chunkCount;
        const std::size_t c0 = c * i / chunkCount, c1 = c * (i + 1) / chunkCount;
        ChunkFindings f;
        for (std::size_t j = v0; j < v1; ++j) {
            f.noteVertex(after[j], before[j], velocities[j], velocitiesBefore[j]);
            f.nonFinite |= nonFiniteBit(mask[j]);
        }
        for (std::size_t k = c0; k < c1; ++k) {
            f.nonFinite |= nonFiniteBit(records[k].restLength) | nonFiniteBit(records[k].restAngle);
        }
        // Each chunk writes only its own slot, so the threads share no finding they write to.
        found[i] = f;
    });

    return findingsWithinBound(state, combined(found.data(), chunks));
}

bool findingsWithinBound(const ClothMouseProc& state, const ChunkFindings& all) {
    // Any non-finite value fails the event at once, before the box or the bound is computed.
    if (all.nonFinite != 0) return false;

    // Lengths in double: the squared extent of a large but finite cloth overflows a float.
    const auto length = [](double x, double y, double z) {
        return std::sqrt(x * x + y * y + z * z);
    };
    const double diagonal =
        length(static_cast<double>(all.high.x) - all.low.x, static_cast<double>(all.high.y) - all.low.y,
               static_cast<double>(all.high.z) - all.low.z);
    // This is the solver's iteration count after its cap, which is the N of the bound.
    const int iterations = solverIterationCount(state.settings.iterations);
    const float bound = explosionBound(static_cast<float>(diagonal), iterations, eventPushPerIteration(state),
                                       static_cast<float>(std::sqrt(all.fastest2)));
    // Comparing squares avoids a square root per vertex. Example: a bound of 36 allows moved2 up
    // to 1296.
    return all.moved2 <= static_cast<double>(bound) * bound;
}

bool guardEvent(ClothMouseProc& state) {
    // A passing event is neither restored nor counted.
    if (eventWithinBound(state)) return false;
    restoreStrokeGuard(state);
    ++state.guard.revertedEvents;
    return true;
}
