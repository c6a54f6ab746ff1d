/*
 * Runs one brush event on the simulation area, a band of the mesh's vertices and edge records, and
 * guards it. runAreaStep re-picks and re-weighs the brush, snapshots the band's positions,
 * velocities and rest values into the stroke guard's buffers, then runs the solver step for the
 * mode. guardAreaEvent must follow runAreaStep in the same event: it compares the band against
 * that snapshot and puts the snapshot back if the result is out of bound. beginAreaEvent clears
 * the guard's move length for the event. areaTakesMode and weighBrushAtPress decide, at the press,
 * whether the area path is used at all.
 */
#include "brush/AreaStroke.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "brush/ExplosionGuard.h"
#include "brush/Symmetry.h"
#include "sdk/Parallel.h"
#include "solver/Area.h"
#include "solver/Solver.h"

namespace {

using namespace guardscan;

// Fixed chunks of the area's lists for the guard's test: the answer is the same on any thread.
constexpr int kAreaElementsPerChunk = static_cast<int>(kElementsPerChunk);

// The guard's copies of the area's vertices and records, in the stroke guard's buffers at their
// own indices (sized for the whole mesh at the build).
bool guardBuffersFit(const ClothMouseProc& state) {
    const StrokeGuardBuffers& g = state.guard;
    // The buffers are indexed by mesh vertex and record index, not by position in the area's
    // lists, so they must match the whole mesh's sizes.
    return g.positions.size() == state.mesh->verts.size() && g.velocities.size() == state.velocities.size() &&
           g.restLengths.size() == state.constraints.size() && g.restAngles.size() == state.constraints.size();
}

void saveAreaGuard(ClothMouseProc& state) {
    StrokeGuardBuffers& g = state.guard;
    // Sizes are fixed by the mesh, so this resize runs at most once per state; later events only
    // refresh the slots.
    if (!guardBuffersFit(state)) {
        // A state built without them: sized once here, as the whole-mesh guard does.
        g.positions.resize(state.mesh->verts.size());
        g.velocities.resize(state.velocities.size());
        g.restLengths.resize(state.constraints.size());
        g.restAngles.resize(state.constraints.size());
    }
    const SimulationArea& a = state.area;
    const Point3* positions = state.mesh->verts.data();
    const Point3* velocities = state.velocities.data();
    const EdgeConstraint* records = state.constraints.data();
    Point3* savedPositions = g.positions.data();
    Point3* savedVelocities = g.velocities.data();
    float* savedLengths = g.restLengths.data();
    float* savedAngles = g.restAngles.data();
    const int* vertices = a.vertices.data();
    const int* areaRecords = a.records.data();
    // Only the area's slots are written; other slots keep older values, which neither the restore
    // nor the bound test reads.
    concurrency::parallel_for_ranges(a.vertexCount, [=](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int v = vertices[i];
            savedPositions[v] = positions[v];
            savedVelocities[v] = velocities[v];
        }
    });
    concurrency::parallel_for_ranges(a.recordCount, [=](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            // Only the two rest values of each record are saved, because they are the only record
            // fields the restore puts back.
            const int c = areaRecords[i];
            savedLengths[c] = records[c].restLength;
            savedAngles[c] = records[c].restAngle;
        }
    });
}

void restoreAreaGuard(ClothMouseProc& state) {
    const StrokeGuardBuffers& g = state.guard;
    const SimulationArea& a = state.area;
    SimulationArea& area = state.area;
    // The restore zeroes each vertex's delta, so nothing left from the failed event is applied
    // later.
    for (int i = 0; i < a.vertexCount; ++i) {
        const int v = a.vertices[static_cast<std::size_t>(i)];
        state.mesh->verts[static_cast<std::size_t>(v)] = g.positions[static_cast<std::size_t>(v)];
        // The band simulates on from what the mesh shows again.
        area.simulated[static_cast<std::size_t>(v)] = g.positions[static_cast<std::size_t>(v)];
        state.velocities[static_cast<std::size_t>(v)] = g.velocities[static_cast<std::size_t>(v)];
        state.deltas[static_cast<std::size_t>(v)] = Point3(0.0f, 0.0f, 0.0f);
    }
    for (int i = 0; i < a.recordCount; ++i) {
        const std::size_t c = static_cast<std::size_t>(a.records[static_cast<std::size_t>(i)]);
        state.constraints[c].restLength = g.restLengths[c];
        state.constraints[c].restAngle = g.restAngles[c];
    }
}

bool areaEventWithinBound(const ClothMouseProc& state) {
    const SimulationArea& a = state.area;
    const StrokeGuardBuffers& g = state.guard;
    const int n = a.vertexCount;
    const int c = a.recordCount;
    // The chunk count depends only on the list sizes, never on the thread count, so the findings
    // combine the same way on any machine; lists shorter than one chunk still get one chunk.
    const int chunks = std::clamp((n + c) / kAreaElementsPerChunk, 1, kMaxChunks);
    std::array<ChunkFindings, kMaxChunks> found{};
    const Point3* after = state.mesh->verts.data();
    const Point3* before = g.positions.data();
    const Point3* velocities = state.velocities.data();
    const Point3* velocitiesBefore = g.velocities.data();
    const EdgeConstraint* records = state.constraints.data();
    const int* vertices = a.vertices.data();
    const int* areaRecords = a.records.data();
    concurrency::parallel_for(0, chunks, [&](int chunk) {
        const long long i = chunk;
        // The products are taken in 64 bits so that n times i cannot overflow. With n = 10 and 3
        // chunks the vertex ranges are [0,3), [3,6) and [6,10).
        const int v0 = static_cast<int>(n * i / chunks), v1 = static_cast<int>(n * (i + 1) / chunks);
        const int c0 = static_cast<int>(c * i / chunks), c1 = static_cast<int>(c * (i + 1) / chunks);
        ChunkFindings f;
        for (int j = v0; j < v1; ++j) {
            const int v = vertices[j];
            f.noteVertex(after[v], before[v], velocities[v], velocitiesBefore[v]);
        }
        for (int k = c0; k < c1; ++k) {
            const EdgeConstraint& r = records[areaRecords[k]];
            f.nonFinite |= nonFiniteBit(r.restLength) | nonFiniteBit(r.restAngle);
        }
        // Each chunk writes only its own slot, so no lock is needed; combined() then merges the
        // first `chunks` slots.
        found[static_cast<std::size_t>(chunk)] = f;
    });
    return findingsWithinBound(state, combined(found.data(), chunks));
}

}  // namespace

// Tells whether the mode runs on the area rather than on the whole mesh.
bool areaTakesMode(const ClothMouseProc& state, BrushMode mode) {
    switch (mode) {
        case BrushMode::Move:
            // Move keeps the press's weights and area; an area set after the press has none.
            return simulationAreaReady(state) && state.area.placed;
        case BrushMode::Drag:
        case BrushMode::Flatten:
        case BrushMode::Expand:
        case BrushMode::Shrink:
            return simulationAreaReady(state);
        case BrushMode::MaskPaint:
        case BrushMode::MaskBlur:
        case BrushMode::Resize:
            return false;
    }
    return false;
}

void weighBrushAtPress(ClothMouseProc& state) {
    // Without a ready area, the whole mesh is weighed as usual.
    if (!simulationAreaReady(state)) {
        weighBrush(state);  // from every mirror image while symmetry is on
        return;
    }
    weighAndPlaceArea(state, true);
    // Placing the area changes which vertices are simulated, so their velocities are settled right
    // after the placement.
    settleAreaVelocities(state);
}

void runAreaStep(ClothMouseProc& state, ViewExp& vpt, IPoint2 m, BrushMode mode, const Point3& move,
                 Point3 (*directionOf)(const Point3&, const Point3&)) {
    bool placed = false;
    if (mode != BrushMode::Move) {
        state.pickBrush(vpt, m);
        // A Dynamic area follows the brush and is placed again each event; otherwise the area
        // placed first stays, and only the weights are recomputed inside it.
        if (state.area.mode == SimulationAreaMode::Dynamic || !state.area.placed) {
            weighAndPlaceArea(state);
            placed = true;
        } else {
            weighBrush(state);  // from every mirror image while symmetry is on
        }
    }
    // The snapshot is taken after placement but before settling and solving. A revert therefore
    // returns to the state just before this event's solver run.
    saveAreaGuard(state);
    if (placed) settleAreaVelocities(state);
    const Point3 noMove(0.0f, 0.0f, 0.0f);
    switch (mode) {
        case BrushMode::Move:
        case BrushMode::Drag:
            runAreaSolverIterations(state, true, move);
            break;
        case BrushMode::Flatten:
            flattenAreaRestAngles(state);
            runAreaSolverIterations(state, false, noMove);
            break;
        case BrushMode::Expand:
            expandAreaRestLengths(state, state.settings.directionalExpand
                                             ? directionOf(state.prevBrushPoint, state.brushFrame.GetTrans())
                                             : noMove);
            runAreaSolverIterations(state, false, noMove);
            break;
        case BrushMode::Shrink:
            shrinkAreaRestLengths(state);
            runAreaSolverIterations(state, false, noMove);
            break;
        case BrushMode::MaskPaint:
        case BrushMode::MaskBlur:
        case BrushMode::Resize:
            break;
    }
    // Mirror symmetry: the solver's rounding must not carry a vertex off its plane.
    holdAreaMirrorPlanes(state);
}

void beginAreaEvent(ClothMouseProc& state) { state.guard.eventMoveLength = 0.0f; }

bool guardAreaEvent(ClothMouseProc& state) {
    // Returns true only when the event was undone, counting it in revertedEvents; a passing event
    // leaves everything as the solver made it.
    if (areaEventWithinBound(state)) return false;
    restoreAreaGuard(state);
    ++state.guard.revertedEvents;
    return true;
}
