// The brush under mirror symmetry: weights from the nearest image, the mirrored move, the
// mirror planes held, directional Expand per image.
#include <algorithm>
#include <cmath>

#include "cloth/Symmetry.h"
#include "sdk/Parallel.h"
#include "solver/Mirror.h"
#include "solver/Solver.h"
#include "solver/StageDetail.h"

namespace {

// The mirror passes below run only when there is exactly one mirror code per mesh vertex;
// otherwise they return without touching positions, weights or codes.
bool codesFit(const ClothMouseProc& state) {
    return state.mesh != nullptr && state.mirrorCodes.size() == static_cast<std::size_t>(state.mesh->getNumVerts());
}

// Distance along one axis to the nearest image: |p| - |c| when the axis is mirrored. On the side
// of c it is +-(p - c) exactly, so the square is the unmirrored one to the bit.
inline float axisGap(float p, float c, bool mirrored) { return mirrored ? std::fabs(p) - std::fabs(c) : p - c; }

}  // namespace

// Each vertex takes its brush weight from per-axis gaps to the brush centre, with each mirrored
// axis flagged to mirrorAxisGap. The same pass rewrites the vertex's side bits and leaves its
// on-plane bits as markMirrorPlanes set them.
void computeMirroredBrushWeights(ClothMouseProc& state) {
    using namespace velmora::solver;
    if (!codesFit(state)) return;
    // The smaller of the vertex count and the weight array's length bounds the loop, so a short
    // weights array is never overrun.
    const int n = std::min(state.mesh->getNumVerts(), static_cast<int>(state.brushWeights.size()));
    const Point3* positions = state.mesh->verts.data();
    float* weights = state.brushWeights.data();
    std::uint8_t* codes = state.mirrorCodes.data();
    const Point3 c = state.brushFrame.GetTrans();
    const unsigned axes = state.symmetryAxes & kMirrorAxes;
    const unsigned brushSides = negativeSides(c);
    const bool mx = (axes & kMirrorX) != 0, my = (axes & kMirrorY) != 0, mz = (axes & kMirrorZ) != 0;
    const float r = state.brushRadius;
    // The squared radius and its reciprocal are formed once, outside the parallel loop, and copied
    // into every range.
    const float r2 = r * r;
    const float invR = 1.0f / r;
    concurrency::parallel_for_ranges(n, [=](int begin, int end) {
        for (int v = begin; v < end; ++v) {
            const Point3 p = positions[v];
            const float dx = mirrorAxisGap(p.x, c.x, mx), dy = mirrorAxisGap(p.y, c.y, my),
                        dz = mirrorAxisGap(p.z, c.z, mz);
            weights[v] = brushWeight(dx * dx + dy * dy + dz * dz, r2, invR);
            // A bit is set for each mirrored axis on which negativeSides gives the vertex a
            // different answer from the brush centre. For example, with only X mirrored, a vertex
            // on the other X side from the centre gets kMirrorX.
            const unsigned across = (negativeSides(p) ^ brushSides) & axes;
            // Side bits and on-plane bits are disjoint groups. This pass replaces only the side
            // group, and markMirrorPlanes replaces only the other, so neither overwrites the
            // other's result.
            codes[v] = static_cast<std::uint8_t>((codes[v] & kOnPlaneBits) | across);
        }
    });
}

void markMirrorPlanes(ClothMouseProc& state, float tolerance) {
    if (!codesFit(state)) return;
    const Point3* positions = state.mesh->verts.data();
    std::uint8_t* codes = state.mirrorCodes.data();
    const unsigned axes = state.symmetryAxes & kMirrorAxes;
    concurrency::parallel_for_ranges(static_cast<int>(state.mirrorCodes.size()), [=](int begin, int end) {
        for (int v = begin; v < end; ++v) {
            const Point3 p = positions[v];
            // For example, with tolerance 0.001 and X mirrored, a vertex at x = 0.0005 gets
            // kMirrorX here. After masking by axes and shifting by kOnPlaneShift, it lands in the
            // on-plane group.
            const unsigned on = (std::fabs(p.x) <= tolerance ? kMirrorX : 0u) |
                                (std::fabs(p.y) <= tolerance ? kMirrorY : 0u) |
                                (std::fabs(p.z) <= tolerance ? kMirrorZ : 0u);
            codes[v] = static_cast<std::uint8_t>((codes[v] & kMirrorSideBits) | ((on & axes) << kOnPlaneShift));
        }
    });
}

void holdMirrorPlanes(ClothMouseProc& state) {
    // Both positions and velocities are written per code, so the velocity array must match the
    // code count too.
    if (!codesFit(state) || state.velocities.size() != state.mirrorCodes.size()) return;
    Point3* positions = state.mesh->verts.data();
    Point3* velocities = state.velocities.data();
    const std::uint8_t* codes = state.mirrorCodes.data();
    concurrency::parallel_for_ranges(static_cast<int>(state.mirrorCodes.size()), [=](int begin, int end) {
        for (int v = begin; v < end; ++v) {
            // Zero means the vertex lies on no mirrored plane, so it is skipped unchanged.
            const unsigned held = static_cast<unsigned>(codes[v]) >> kOnPlaneShift;
            if (held == 0) continue;
            positions[v] = mirroredVector(positions[v], 0, held);
            velocities[v] = mirroredVector(velocities[v], 0, held);
        }
    });
}

void expandRestLengthsMirrored(ClothMouseProc& state, const Point3& strokeDirection) {
    using namespace velmora::solver;
    const unsigned axes = state.symmetryAxes & kMirrorAxes;
    // Without directional Expand, or with no mirrored axis, the plain expansion does the whole
    // job.
    if (!state.settings.directionalExpand || axes == 0) {
        expandRestLengths(state, strokeDirection);
        return;
    }
    if (!stateMatchesMesh(state)) return;
    EdgeConstraint* records = state.constraints.data();
    const float* w = state.brushWeights.data();
    const float* m = state.mask.data();
    const Point3* positions = state.mesh->verts.data();
    const bool masked = state.settings.useVCMask;
    const Point3 direction = strokeDirection;
    const unsigned brushSides = negativeSides(state.brushFrame.GetTrans());
    concurrency::parallel_for_ranges(static_cast<int>(state.constraints.size()), [=](int begin, int end) {
        for (int c = begin; c < end; ++c) {
            EdgeConstraint& r = records[c];
            // The edge's strength comes from the brush weights of both ends, also taking the mask
            // values when the VC mask is in use.
            const float a = masked ? edgeWeightMasked(w[r.vert0], m[r.vert0], w[r.vert1], m[r.vert1])
                                   : edgeWeight(w[r.vert0], w[r.vert1]);
            const float factor =
                mirroredDirectionalFactor(positions[r.vert0], positions[r.vert1], direction, brushSides, axes);
            r.restLength = expandedRestLength(r.restLength, a * factor);
        }
    });
}

float mirroredDirectionalFactor(const Point3& p0, const Point3& p1, const Point3& direction, unsigned brushSides,
                                unsigned axes) {
    // The midpoint's side, from the sum (exactly negated for the mirrored edge, whatever the order
    // of its ends). A sum of 0 lies on the plane: both images' directions are tried there and the
    // larger factor counts, which is the same for the edge's mirror.
    const Point3 sum = p0 + p1;
    // This gives the mirrored axes on which the edge's midpoint sits on the other side from the
    // brush centre, so the stroke direction is flipped across those axes.
    const unsigned flips = (negativeSides(sum) ^ brushSides) & axes;
    const unsigned ties =
        ((sum.x == 0.0f ? kMirrorX : 0u) | (sum.y == 0.0f ? kMirrorY : 0u) | (sum.z == 0.0f ? kMirrorZ : 0u)) & axes;
    float factor = 0.0f;
    // t walks every subset of ties, from ties itself down to 0. With two tied axes that is four
    // directions tried, and factor keeps the largest of them.
    for (unsigned t = ties;; t = (t - 1) & ties) {
        factor = std::max(factor, velmora::solver::directionalFactor(p0, p1, mirroredVector(direction, flips ^ t, 0)));
        // The break must come after the t = 0 case, because (0 - 1) & ties would wrap back to ties
        // and the loop would never end.
        if (t == 0) break;
    }
    return factor;
}

namespace velmora::solver {
void addMirroredMoveToAccumulator(ClothMouseProc& state, const Point3& moveVector) {
    // The move of every mirror code, formed once per call: 8 side patterns x 8 on-plane patterns.
    Vec4 moves[64];
    // code runs over all six bits, side bits low and on-plane bits above kOnPlaneShift, so any
    // stored code masked by 63 indexes an entry of this table.
    for (unsigned code = 0; code < 64; ++code) {
        moves[code] = Vec4::of(mirroredVector(moveVector, code & kMirrorSideBits, code >> kOnPlaneShift));
    }
    Float4* accum = state.work.accum.data();
    const float* weights = state.brushWeights.data();
    const std::uint8_t* codes = state.mirrorCodes.data();
    const Vec4* table = moves;
    forElementRuns(static_cast<int>(state.deltas.size()), [=](int begin, int end) {
        // Each vertex adds the move for its own code, scaled by moveEase of its brush weight, into
        // the accumulator.
        for (int v = begin; v < end; ++v) addInto(accum[v], table[codes[v] & 63u] * moveEase(weights[v]));
    });
}
}  // namespace velmora::solver
