/*
 * Copies the cloth's vertex positions, optional velocities, mask and each edge record's rest
 * length and rest angle into a ClothSnapshot, and writes them back. Both functions walk the same
 * fields, so a snapshot fits the put-back only while the vertex and record counts stay those it
 * was taken at.
 */
#include "brush/ClothSnapshot.h"

#include <algorithm>
#include <cstddef>

void takeClothSnapshot(const ClothMouseProc& state, ClothSnapshot& to, bool withVelocities) {
    const std::vector<Point3>& positions = state.mesh->verts;
    const std::size_t v = positions.size();
    // assign replaces whatever the snapshot held, so a snapshot reused from an earlier stroke
    // keeps no stale entries.
    to.positions.assign(positions.begin(), positions.end());
    if (withVelocities) {
        to.velocities.assign(state.velocities.begin(), state.velocities.end());
    } else {
        to.velocities.clear();
    }
    // A mask shorter than the mesh (a state not rebuilt after a change of topology) is padded, so
    // that every copy has one value per vertex; the undo record then refuses it (matchesOwner).
    const std::size_t masked = std::min(v, state.mask.size());
    // With 10 vertices and a mask of 8 values, the first 8 are copied and resize appends two
    // zeros; a mask of 12 gives only its first 10.
    to.mask.assign(state.mask.begin(), state.mask.begin() + static_cast<std::ptrdiff_t>(masked));
    to.mask.resize(v, 0.0f);
    const std::size_t c = state.constraints.size();
    // No fill value is needed: the loop below overwrites each of the c slots.
    to.restLengths.resize(c);
    to.restAngles.resize(c);
    for (std::size_t k = 0; k < c; ++k) {
        to.restLengths[k] = state.constraints[k].restLength;
        to.restAngles[k] = state.constraints[k].restAngle;
    }
}

void putBackClothSnapshot(ClothMouseProc& state, const ClothSnapshot& from) {
    std::copy(from.positions.begin(), from.positions.end(), state.mesh->verts.begin());
    if (from.velocities.empty()) {
        std::fill(state.velocities.begin(), state.velocities.end(), Point3(0.0f, 0.0f, 0.0f));
    } else {
        std::copy(from.velocities.begin(), from.velocities.end(), state.velocities.begin());
    }
    std::copy(from.mask.begin(), from.mask.end(), state.mask.begin());
    // The count comes from the snapshot; under the header's precondition it equals the state's
    // record count.
    const std::size_t c = from.restLengths.size();
    for (std::size_t k = 0; k < c; ++k) {
        state.constraints[k].restLength = from.restLengths[k];
        state.constraints[k].restAngle = from.restAngles[k];
    }
    // Deltas are zeroed whatever the snapshot held, since a snapshot keeps none.
    std::fill(state.deltas.begin(), state.deltas.end(), Point3(0.0f, 0.0f, 0.0f));
    state.writeMaskColors();
}
