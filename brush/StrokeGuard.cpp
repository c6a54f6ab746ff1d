/*
 * Saves the cloth's shape before a drag event, checks afterwards that every value is finite, and
 * puts the saved copy back when not. saveStrokeGuard copies into state.guard and clears the event
 * move length. clothStateFinite scans positions, velocities, mask, rest lengths and rest angles.
 * restoreStrokeGuard writes the copy back, so it needs a save on the same state with the same
 * counts.
 */
#include "brush/StrokeGuard.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "brush/ClothSnapshot.h"
#include "brush/GuardScan.h"
#include "sdk/Parallel.h"

using namespace guardscan;

void saveStrokeGuard(ClothMouseProc& state) {
    state.guard.eventMoveLength = 0.0f;
    takeClothSnapshot(state, state.guard, true);
}

bool clothStateFinite(const ClothMouseProc& state) {
    const std::size_t v = state.mesh->verts.size();
    const std::size_t c = state.constraints.size();
    const std::size_t total = v + c;
    const int chunks = static_cast<int>(std::clamp<std::size_t>(total / kElementsPerChunk, 1, kMaxChunks));

    // One slot per chunk, then an OR over the slots in chunk order: no shared writes, and the
    // result is the same whichever thread ran which chunk.
    std::array<std::uint32_t, kMaxChunks> bad{};
    const Point3* positions = state.mesh->verts.data();
    const Point3* velocities = state.velocities.data();
    const float* mask = state.mask.data();
    const EdgeConstraint* records = state.constraints.data();
    const auto chunkCount = static_cast<std::size_t>(chunks);
    concurrency::parallel_for(0, chunks, [&](int chunk) {
        const auto i = static_cast<std::size_t>(chunk);
        // Each chunk's bounds meet the next chunk's, so every index is read exactly once; with v =
        // 10 and three chunks the ranges are [0,3), [3,6) and [6,10).
        const std::size_t v0 = v * i / chunkCount, v1 = v * (i + 1) / chunkCount;
        const std::size_t c0 = c * i / chunkCount, c1 = c * (i + 1) / chunkCount;
        std::uint32_t acc = 0;
        for (std::size_t j = v0; j < v1; ++j) {
            // Velocities and mask are indexed by vertex, so they must have the vertex count, as
            // clothArraysMatchMesh checks.
            acc |= nonFiniteBit(positions[j]) | nonFiniteBit(velocities[j]) | nonFiniteBit(mask[j]);
        }
        for (std::size_t k = c0; k < c1; ++k) {
            acc |= nonFiniteBit(records[k].restLength) | nonFiniteBit(records[k].restAngle);
        }
        bad[i] = acc;
    });
    std::uint32_t any = 0;
    for (int i = 0; i < chunks; ++i) any |= bad[static_cast<std::size_t>(i)];
    return any == 0;
}

void restoreStrokeGuard(ClothMouseProc& state) { putBackClothSnapshot(state, state.guard); }
