#include "brush/AreaStroke.h"

#include "brush/Symmetry.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "brush/ExplosionGuard.h"
#include "sdk/Parallel.h"
#include "solver/Area.h"
#include "solver/Solver.h"

namespace {

inline std::uint32_t nonFiniteBit(float x) {
    return (std::bit_cast<std::uint32_t>(x) & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
}
inline std::uint32_t nonFiniteBit(const Point3& p) { return nonFiniteBit(p.x) | nonFiniteBit(p.y) | nonFiniteBit(p.z); }

inline double squaredDistance(const Point3& a, const Point3& b) {
    const double x = static_cast<double>(a.x) - b.x, y = static_cast<double>(a.y) - b.y, z = static_cast<double>(a.z) - b.z;
    return x * x + y * y + z * z;
}

// Fixed chunks of the area's lists for the guard's test: the answer is the same on any thread.
constexpr int kMaxChunks = 64;
constexpr int kElementsPerChunk = 4096;

struct ChunkFindings {
    std::uint32_t nonFinite = 0;
    double moved2 = 0.0;
    double fastest2 = 0.0;
    Point3 low{0.0f, 0.0f, 0.0f};
    Point3 high{0.0f, 0.0f, 0.0f};
    bool any = false;
};

// The guard's copies of the area's vertices and records, in the stroke guard's buffers at their
// own indices (sized for the whole mesh at the build).
bool guardBuffersFit(const ClothMouseProc& state) {
    const StrokeGuardBuffers& g = state.guard;
    return g.positions.size() == state.mesh->verts.size() && g.velocities.size() == state.velocities.size() &&
           g.restLengths.size() == state.constraints.size() && g.restAngles.size() == state.constraints.size();
}

void saveAreaGuard(ClothMouseProc& state) {
    StrokeGuardBuffers& g = state.guard;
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
    concurrency::parallel_for_ranges(a.vertexCount, [=](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int v = vertices[i];
            savedPositions[v] = positions[v];
            savedVelocities[v] = velocities[v];
        }
    });
    concurrency::parallel_for_ranges(a.recordCount, [=](int begin, int end) {
        for (int i = begin; i < end; ++i) {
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
    const int chunks = std::clamp((n + c) / kElementsPerChunk, 1, kMaxChunks);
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
        const int v0 = static_cast<int>(n * i / chunks), v1 = static_cast<int>(n * (i + 1) / chunks);
        const int c0 = static_cast<int>(c * i / chunks), c1 = static_cast<int>(c * (i + 1) / chunks);
        ChunkFindings f;
        if (v0 < v1) {
            f.any = true;
            f.low = f.high = before[vertices[v0]];
        }
        for (int j = v0; j < v1; ++j) {
            const int v = vertices[j];
            const Point3 p = after[v];
            const Point3 q = before[v];
            f.nonFinite |= nonFiniteBit(p) | nonFiniteBit(velocities[v]);
            f.moved2 = std::max(f.moved2, squaredDistance(p, q));
            f.fastest2 = std::max(f.fastest2, squaredDistance(velocitiesBefore[v], Point3(0.0f, 0.0f, 0.0f)));
            f.low = Point3(std::min(f.low.x, q.x), std::min(f.low.y, q.y), std::min(f.low.z, q.z));
            f.high = Point3(std::max(f.high.x, q.x), std::max(f.high.y, q.y), std::max(f.high.z, q.z));
        }
        for (int k = c0; k < c1; ++k) {
            const EdgeConstraint& r = records[areaRecords[k]];
            f.nonFinite |= nonFiniteBit(r.restLength) | nonFiniteBit(r.restAngle);
        }
        found[static_cast<std::size_t>(chunk)] = f;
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
    const double dx = static_cast<double>(all.high.x) - all.low.x, dy = static_cast<double>(all.high.y) - all.low.y,
                 dz = static_cast<double>(all.high.z) - all.low.z;
    const double diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float bound = explosionBound(static_cast<float>(diagonal), solverIterationCount(state.settings.iterations),
                                       eventPushPerIteration(state), static_cast<float>(std::sqrt(all.fastest2)));
    return all.moved2 <= static_cast<double>(bound) * bound;
}

}  // namespace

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
    if (!simulationAreaReady(state)) {
        weighBrush(state);  // from every mirror image while symmetry is on
        return;
    }
    weighAndPlaceArea(state, true);
    settleAreaVelocities(state);
}

void runAreaStep(ClothMouseProc& state, ViewExp& vpt, IPoint2 m, BrushMode mode, const Point3& move,
                 Point3 (*directionOf)(const Point3&, const Point3&)) {
    bool placed = false;
    if (mode != BrushMode::Move) {
        state.pickBrush(vpt, m);
        if (state.area.mode == SimulationAreaMode::Dynamic || !state.area.placed) {
            weighAndPlaceArea(state);
            placed = true;
        } else {
            computeBrushWeights(state);
        }
    }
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
}

void beginAreaEvent(ClothMouseProc& state) { state.guard.eventMoveLength = 0.0f; }

bool guardAreaEvent(ClothMouseProc& state) {
    if (areaEventWithinBound(state)) return false;
    restoreAreaGuard(state);
    ++state.guard.revertedEvents;
    return true;
}
