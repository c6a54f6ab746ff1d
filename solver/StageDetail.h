#pragma once

// Hot block loops are compiled for AVX2 and for the baseline and picked at run time. ThreadSanitizer
// cannot run the resolver that picks them (it runs before the sanitizer is set up), so its builds
// take the baseline only.
#if defined(VELMORA_NO_TARGET_CLONES)
#define VELMORA_TARGET_CLONES
#else
#define VELMORA_TARGET_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
// Shared between the stage files of the solver; not part of its interface.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "cloth/ClothBuild.h"
#include "cloth/ClothMouseProc.h"
#include "lane/ElementMath.h"
#include "sdk/Parallel.h"
#include "solver/Solver.h"
#include "solver/Vec4.h"

namespace velmora::solver {

// True when the cloth's arrays fit the current mesh (clothArraysMatchMesh) and so does the solver's
// workspace (as prepareSolverWorkspace left it). A state never built, or a mesh whose counts
// changed since the build, is left alone by every stage rather than indexed out of range.
inline bool stateMatchesMesh(const ClothMouseProc& state) {
    if (!clothArraysMatchMesh(state)) return false;
    const std::size_t v = static_cast<std::size_t>(state.mesh->getNumVerts());
    return state.work.accum.size() == v && state.work.vertexShared.size() == v &&
           state.work.vertexSlotOffsets.size() == v + 1 &&
           state.work.constraintSlotBase.size() == state.constraints.size() &&
           state.work.slotPositions.size() == state.work.edgeSlots.size() &&
           state.work.constraintSharedRoles.size() == state.constraints.size() &&
           state.work.constraintFaceCorners.size() == state.constraints.size() &&
           (state.work.recordOrder.empty() || (state.work.recordOrder.size() == state.constraints.size() &&
                                               state.work.orderedRecords.size() == state.constraints.size())) &&
           state.work.chunkStarts.size() >= 2 && state.work.chunkStarts.front() == 0 &&
           static_cast<std::size_t>(state.work.chunkStarts.back()) == state.constraints.size() &&
           state.work.integrationBounds.size() >= 2 && state.work.integrationBounds.front() == 0 &&
           static_cast<std::size_t>(state.work.integrationBounds.back()) == v;
}

// The records in the edge stage's order (ClothWorkspace::recordOrder): `constraints` itself, or the
// workspace's sorted copy. loadRecordRestValues brings the copy's rest lengths and angles up to
// those of `constraints` (which the brush kernels, the undo and the stroke guard change), before a
// solver call; storeRecordRestAngles writes the rest angles the call left back into `constraints`.
// Both do nothing when the stage runs the table's order.
EdgeConstraint* stageRecords(ClothMouseProc& state);
void loadRecordRestValues(ClothMouseProc& state);
void storeRecordRestAngles(ClothMouseProc& state);

// The per-face and per-vertex stages hand the parallel loop whole runs of kElementsPerIndex
// elements per index: a stage of a small mesh then falls into a few pieces instead of many, each of
// which costs a task and starts a block loop afresh (at 10k vertices the face normals and the
// integration took a quarter to a third less time with two threads; the integration now takes the
// ranges of the edge stage's chunks instead). A multiple of every block size.
inline constexpr int kElementsPerIndex = 1024;

// body(begin, end) over disjoint element ranges covering [0, n), cut at multiples of
// kElementsPerIndex in every build (velmora::parallel::forRangesGrain cuts anywhere in the
// ThreadSanitizer build's loop, and runs a range under twice the grain on the caller alone).
template <class Body>
void forElementRuns(int n, const Body& body) {
    if (n <= 0) return;
    const int indices = n / kElementsPerIndex + (n % kElementsPerIndex != 0 ? 1 : 0);
    concurrency::parallel_for_ranges(indices, [&body, n](int begin, int end) {
        const long long last = static_cast<long long>(end) * kElementsPerIndex;  // may pass INT_MAX
        body(begin * kElementsPerIndex, static_cast<int>(std::min<long long>(n, last)));
    });
}

// delta plus the slots [begin, end) in that (ascending) order: a vertex's slots in record order,
// the order of a serial loop over the records.
inline Vec4 gatheredDelta(Vec4 delta, const Float4* slots, int begin, int end) {
    for (int j = begin; j < end; ++j) delta = delta + Vec4::load(slots[j]);
    return delta;
}

// The solver iterates on the accumulator of the workspace (ClothWorkspace::accum), the padded
// form of `deltas`. loadAccumulator moves deltas into it (deltas become zero), storeAccumulator
// moves it back (the accumulator becomes zero); the stages called one by one wrap their work in
// the two, so that they read and write `deltas` as their callers expect.
void loadAccumulator(ClothMouseProc& state);
void storeAccumulator(ClothMouseProc& state);
// The move and pressure stages on the accumulator.
void addMoveToAccumulator(ClothMouseProc& state, const Point3& moveVector);
void addPressureToAccumulator(ClothMouseProc& state);

// Integration with the edge stage's gather folded in: each shared vertex first adds its slots to its
// delta. Same result as gatherEdgeSlots then integrateVertices, one pass fewer. With
// nextMoveActive the cleared delta then receives the brush move of the next iteration, exactly
// as applyMoveFalloff would add it there: two passes fewer per iteration.
void integrateGathering(ClothMouseProc& state, const Point3& gravityVector, float stepFactor, bool nextMoveActive,
                        const Point3& nextMove);

// The edge stage without its gather: the chunks of records run in parallel, each adding into
// the deltas of the vertices it owns and into slots for the shared ones. Its face normals are
// faceNormals as they stand (Stored), or made as it goes from the current positions and the
// faces' corners as the build recorded them (FromPositions: what computeFaceNormals writes, to
// the bit, without its pass over the faces).
enum class EdgeNormals { Stored, FromPositions };
void applyEdgeChunks(ClothMouseProc& state, float stiffness, EdgeNormals normals);
// deltas[v] += the slots of every shared vertex v, in ascending slot order (parallel).
void gatherEdgeSlots(ClothMouseProc& state);

// Stabilisation of busy vertices (rule in solver/EdgeResponseScale.h). refreshEdgeScales
// refills the per-vertex scales when the stiffness, step or damping differ from those they were
// computed for, and tells whether any vertex is scaled (false with exactSolver on, or for a
// workspace not sized for the mesh). Around the edge stage, holdScaledDeltas sets the deltas of
// the scaled vertices aside (zeroing them) and scaleHeldVertices gives each the held delta plus
// its scaled edge response, its slots included (and emptied). Other vertices are not touched.
bool refreshEdgeScales(ClothMouseProc& state, float stiffness, float step);
void holdScaledDeltas(ClothMouseProc& state);
void scaleHeldVertices(ClothMouseProc& state);

// The stages read the settings from the state: for the call, the state holds the values the
// solver can run (capped iterations, clamped damping), and the values as set come back after it.
class SettingsInForce {
public:
    explicit SettingsInForce(BrushSettings& s) : settings_(s), iterations_(s.iterations), damping_(s.damping) {
        s.iterations = solverIterationCount(s.iterations);
        s.damping = solverDamping(s.damping);
    }
    ~SettingsInForce() {
        settings_.iterations = iterations_;
        settings_.damping = damping_;
    }
    SettingsInForce(const SettingsInForce&) = delete;
    SettingsInForce& operator=(const SettingsInForce&) = delete;

private:
    BrushSettings& settings_;
    int iterations_;
    float damping_;
};

}  // namespace velmora::solver
