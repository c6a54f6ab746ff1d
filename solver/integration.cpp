// Integration: deltas and gravity into velocity, velocity into position, damping, ground.
#include <algorithm>

#include "lane/Float16.h"
#include "solver/Solver.h"
#include "solver/StageDetail.h"
#include "solver/WideBlocks.h"

namespace {
using namespace velmora::solver;

// The arrays and values of one integration pass.
struct IntegrationPass {
    Point3* positions;
    Point3* velocities;
    Float4* accum;
    const float* mask;
    const float* weights;
    const Float4* slots;
    const int* offsets;
    Vec4 gravity4;
    Vec4 move4;
    float stepFactor;
    float damping;
    bool ground;
    bool masked;
    int last;  // index of the last vertex
};

// integrateMaskedLane or integrateUnmaskedLane for vertex v on its whole point at once (Vec4); the
// ground rule on the stored height.
// kGather: add the vertex's edge-stage slots to its delta first (see integrateGathering).
// kNextMove: leave the next iteration's brush move in the cleared delta (see integrateGathering).
template <bool kGather, bool kNextMove>
[[gnu::always_inline]] inline void integrateOne(const IntegrationPass& s, int v) {
    Vec4 delta = Vec4::load(s.accum[v]);
    if constexpr (kGather) delta = gatheredDelta(delta, s.slots, s.offsets[v], s.offsets[v + 1]);
    Vec4 p = loadPoint(s.positions, v, s.last);
    Vec4 u = loadPoint(s.velocities, v, s.last);
    Motion<Vec4> r;
    if (s.masked) {
        r = integrateMaskedLane(p, u, delta, s.mask[v], s.gravity4, s.stepFactor, s.damping);
    } else {
        r = integrateUnmaskedLane(p, u, delta, s.gravity4, s.stepFactor, s.damping);
    }
    storePoint(s.positions[v], r.position);
    storePoint(s.velocities[v], r.velocity);
    if (s.ground) s.positions[v].z = groundHeight(s.positions[v].z);
    // The move stage of the next iteration, as it would add into the cleared delta.
    Vec4 cleared = Vec4::zero();
    if constexpr (kNextMove) cleared = addMove(cleared, s.move4, s.weights[v]);
    cleared.store(s.accum[v]);
}

template <bool kGather, bool kNextMove>
void integrateRange(const IntegrationPass& pass, int begin, int end) {
    const IntegrationPass s = pass;  // in registers: a vector store may alias anything
    for (int v = begin; v < end; ++v) integrateOne<kGather, kNextMove>(s, v);
}

#if defined(VELMORA_HAS_WIDE_BLOCKS)
// Sixteen vertices from v on, one coordinate of each in the sixteen lanes of a Float16: the lane
// functions of integrateOne, one coordinate at a time.
template <bool kGather, bool kNextMove>
[[gnu::always_inline]] VELMORA_WIDE inline void integrateSixteen(const IntegrationPass& s, int v) {
    if constexpr (kGather) {
        // Vertices with slots (a few rows where chunks of edge records meet) take them first.
        const __m512i from = _mm512_loadu_si512(s.offsets + v);
        const __m512i to = _mm512_loadu_si512(s.offsets + v + 1);
        for (unsigned shared = _mm512_cmpneq_epi32_mask(from, to); shared != 0; shared &= shared - 1) {
            const int w = v + __builtin_ctz(shared);
            gatheredDelta(Vec4::load(s.accum[w]), s.slots, s.offsets[w], s.offsets[w + 1]).store(s.accum[w]);
        }
    }
    __m512 deltas[4];
    for (int k = 0; k < 4; ++k) deltas[k] = _mm512_loadu_ps(&s.accum[v + 4 * k].x);
    __m512 dx, dy, dz, px, py, pz, ux, uy, uz;
    wide::splitSixteen(deltas, dx, dy, dz);
    wide::splitPoints(&s.positions[v].x, px, py, pz);
    wide::splitPoints(&s.velocities[v].x, ux, uy, uz);
    const Point3 g = s.gravity4.point();
    Motion<Float16> x, y, z;
    if (s.masked) {
        const Float16 m = Float16::load(s.mask + v);
        x = integrateMaskedLane(Float16{px}, Float16{ux}, Float16{dx}, m, Float16::all(g.x), s.stepFactor, s.damping);
        y = integrateMaskedLane(Float16{py}, Float16{uy}, Float16{dy}, m, Float16::all(g.y), s.stepFactor, s.damping);
        z = integrateMaskedLane(Float16{pz}, Float16{uz}, Float16{dz}, m, Float16::all(g.z), s.stepFactor, s.damping);
    } else {
        x = integrateUnmaskedLane(Float16{px}, Float16{ux}, Float16{dx}, Float16::all(g.x), s.stepFactor, s.damping);
        y = integrateUnmaskedLane(Float16{py}, Float16{uy}, Float16{dy}, Float16::all(g.y), s.stepFactor, s.damping);
        z = integrateUnmaskedLane(Float16{pz}, Float16{uz}, Float16{dz}, Float16::all(g.z), s.stepFactor, s.damping);
    }
    if (s.ground) z.position = groundHeight(z.position);
    wide::joinPoints(x.position.v, y.position.v, z.position.v, &s.positions[v].x);
    wide::joinPoints(x.velocity.v, y.velocity.v, z.velocity.v, &s.velocities[v].x);
    __m512 cleared[4] = {_mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps()};
    if constexpr (kNextMove) {
        const Float16 w = Float16::load(s.weights + v);
        const Point3 m = s.move4.point();
        const Float16 zero = Float16::all(0.0f);
        wide::joinSixteen(addMove(zero, Float16::all(m.x), w).v, addMove(zero, Float16::all(m.y), w).v,
                          addMove(zero, Float16::all(m.z), w).v, cleared);
    }
    for (int k = 0; k < 4; ++k) _mm512_storeu_ps(&s.accum[v + 4 * k].x, cleared[k]);
}

template <bool kGather, bool kNextMove>
VELMORA_WIDE void integrateRangeWide(const IntegrationPass& pass, int begin, int end) {
    const IntegrationPass s = pass;
    int v = begin;
    for (; v + 16 <= end; v += 16) integrateSixteen<kGather, kNextMove>(s, v);
    for (; v < end; ++v) integrateOne<kGather, kNextMove>(s, v);
}
#endif

template <bool kGather, bool kNextMove>
void integrate(ClothMouseProc& state, const Point3& gravityVector, float stepFactor, const Point3& nextMove) {
    const IntegrationPass pass{state.mesh->verts.data(),
                               state.velocities.data(),
                               state.work.accum.data(),
                               state.mask.data(),
                               state.brushWeights.data(),
                               state.work.edgeSlots.data(),
                               state.work.vertexSlotOffsets.data(),
                               Vec4::of(gravityVector),
                               Vec4::of(nextMove),
                               stepFactor,
                               state.settings.damping,
                               state.settings.groundCollision,
                               state.settings.useVCMask,
                               static_cast<int>(state.deltas.size()) - 1};
    // The ranges of the chunks of edge records (see ClothWorkspace::integrationBounds), each a
    // range of the parallel loop as the chunks are.
    const int* bounds = state.work.integrationBounds.data();
    const int ranges = static_cast<int>(state.work.integrationBounds.size()) - 1;
#if defined(VELMORA_HAS_WIDE_BLOCKS)
    if (wideBlocksEnabled()) {
        concurrency::parallel_for(0, ranges, [&pass, bounds](int k) {
            integrateRangeWide<kGather, kNextMove>(pass, bounds[k], bounds[k + 1]);
        });
        return;
    }
#endif
    concurrency::parallel_for(0, ranges, [&pass, bounds](int k) {
        integrateRange<kGather, kNextMove>(pass, bounds[k], bounds[k + 1]);
    });
}
}  // namespace

namespace velmora::solver {
void integrateGathering(ClothMouseProc& state, const Point3& gravityVector, float stepFactor, bool nextMoveActive,
                        const Point3& nextMove) {
    if (!stateMatchesMesh(state)) return;
    if (nextMoveActive) {
        integrate<true, true>(state, gravityVector, stepFactor, nextMove);
    } else {
        integrate<true, false>(state, gravityVector, stepFactor, nextMove);
    }
}
}  // namespace velmora::solver

void integrateVertices(ClothMouseProc& state, const Point3& gravityVector, float stepFactor) {
    if (!stateMatchesMesh(state)) return;
    loadAccumulator(state);
    integrate<false, false>(state, gravityVector, stepFactor, Point3(0.0f, 0.0f, 0.0f));
    storeAccumulator(state);
}
