#pragma once
// The per-vertex scale of the edge stage's response, shared by the cloth build (which sizes and
// first fills the scales) and the solver call (which refills them when the settings changed).
//
// Why: each edge acts on its two vertices as a spring of gain k h per iteration (k the stretch
// stiffness, h = 1 / iterations), and a vertex sums the gains of its n_v edge records. Past a
// bound on x = k h n_v the explicit step overshoots and the cloth diverges: at a pole of a UV
// sphere (32 edges), at a teapot's 44-edge vertex, with one iteration, or at a high clothStrength.
//
// Where that bound lies was measured (tests/stability/StabilityMap.cpp, the map in
// STABILITY.md): six-edge grid vertices diverge at the lowest x of every mesh tried, a 20x20
// grid at x = 2.67 to 2.81 at damping 0 and 3.16 to 3.55 at damping 0.5 to 1, with 4 to 40
// iterations; busier vertices at a higher x (a 32-edge pole at 7.15, the teapot's 44-edge vertex
// at 4.86 to 7.15). The linear reading 0 < h lambda < 2 (1 + d) is close near the default damping but far
// too low at damping 0: the measured boundary depends on the damping much less. With 1 to 3
// iterations the bending and the pressure, which do not scale with k but are applied with the
// full step, lower it (3 iterations at damping 0 diverge at x = 2, as does a bumpy grid under
// bendiness 1 and pressure at the default damping).
//
// The rule: with d = damping clamped to [0, 1], b = |bendiness|, m_v = n_v but at least 6 (the
// valence of a regular triangle mesh) and the bound
//     C = 2.1 + 1.2 d - 4 b h    (never below 0.5),
// a vertex with k h m_v <= C is untouched: it receives exactly what the plain formulas give it,
// bit for bit (its scale is exactly 1 and is never multiplied in). C lies 4 to 8 % below the
// lowest measured boundary at damping 0.8 to 1 and 15 to 25 % below it at damping 0 to 0.7, where
// the few-iteration points set it; every grid setting measured stable, such as clothStrength 2
// (x = 3, C = 3.22) or 2 iterations (x = 3, C = 3.04) at the default damping, is untouched. At
// the defaults (k 5, h 0.05, d 0.95, b 0.1) C is 3.22 and k h = 0.25: vertices with up to 12
// edges are untouched, those with 13 or more are scaled. Counting fewer edges than 6 as 6 keeps
// the spring gain of every edge, k h, below C / 6, the grids' boundary: on the bunny, 4-edge
// vertices along its holes diverged at k h = 0.7 (x = 2.8) once their busier neighbours were
// scaled.
//
// Beyond the bound the vertex's summed edge response, stretch and bending together, is
// multiplied by T / (k h m_v), so that its gain k h m_v x scale is
//     T = (1 + d) (1.35 - h),    or C where that is lower.
// T is below C on purpose: bringing the vertices to C itself still let a 20x20 grid diverge with
// bendiness 0 and 4 iterations, and with 1 to 3 iterations at damping 0, where the stretch of
// the unscaled neighbours and the full-step bending and pressure add to it. With T every row of
// the map in which the stretch is what diverges stays stable (STABILITY.md lists the rows it
// does not mend: bendiness 1 on curved meshes, and damping 1, where nothing takes out what the
// brush or the pressure puts in).
//
// Scaling one endpoint of an edge and not the other breaks the pair's equal and opposite
// corrections, so the stretch no longer keeps the pair's centre fixed: the scaled (busy) vertex
// moves less than its neighbour. That is acceptable here because the scaled vertices are those
// whose plain response overshoots: there the plain formulas would not keep the centre either,
// they throw both vertices to infinity. The momentum given away is bounded by the length
// errors and damped like any velocity, and the cloth still settles to the same rest shape
// (a scaled spring pulls toward the same rest length, only more slowly).
#include <cstddef>
#include <vector>

#include "cloth/ClothWorkspace.h"

namespace velmora::solver {

// The constants of the bound C = kBoundUndamped + kBoundPerDamping d - kBoundPerBending b h.
inline constexpr float kBoundUndamped = 2.1f;
inline constexpr float kBoundPerDamping = 1.2f;
inline constexpr float kBoundPerBending = 4.0f;
inline constexpr float kLowestBound = 0.5f;
// m_v: a vertex counts as having at least this many edge records.
inline constexpr int kFewestCounted = 6;
// The constant of the target T = (1 + d) (kTargetMargin - h).
inline constexpr float kTargetMargin = 1.35f;

// The bound C for the damping, the bendiness and the step h = 1 / iterations; always positive and
// finite (a damping or bendiness that is not a number counts as 0, a step that is not one as 1).
inline float edgeScaleBound(float damping, float bendiness, float step) {
    float d = damping;
    if (!(d >= 0.0f)) d = 0.0f;
    if (d > 1.0f) d = 1.0f;
    float b = bendiness < 0.0f ? -bendiness : bendiness;
    if (!(b >= 0.0f)) b = 0.0f;
    float h = step;
    if (!(h >= 0.0f && h <= 1.0f)) h = 1.0f;
    const float bound = kBoundUndamped + kBoundPerDamping * d - kBoundPerBending * b * h;
    return bound >= kLowestBound ? bound : kLowestBound;
}

// The gain T a scaled vertex is brought to: (1 + d) (kTargetMargin - h), or C where that is lower
// (a damping that is not a number counts as 0).
inline float edgeScaleTarget(float damping, float bendiness, float step) {
    float d = damping;
    if (!(d >= 0.0f)) d = 0.0f;
    if (d > 1.0f) d = 1.0f;
    float h = step;
    if (!(h >= 0.0f && h <= 1.0f)) h = 1.0f;
    const float target = (1.0f + d) * (kTargetMargin - h);
    const float bound = edgeScaleBound(damping, bendiness, step);
    return target <= bound ? target : bound;
}

// Refills work.edgeScale and the list of scaled vertices for stiffness k, step h, damping and
// bendiness. Allocates nothing: the arrays were sized at the build.
inline void fillEdgeScales(ClothWorkspace& work, float stiffness, float step, float damping, float bendiness) {
    const float bound = edgeScaleBound(damping, bendiness, step);
    const float target = edgeScaleTarget(damping, bendiness, step);
    const float gainPerRecord = stiffness * step;
    const std::size_t numVerts = work.edgeScale.size();
    int count = 0;
    for (std::size_t v = 0; v < numVerts; ++v) {
        const int records = work.edgeRecordCount[v] > kFewestCounted ? work.edgeRecordCount[v] : kFewestCounted;
        const float gain = gainPerRecord * static_cast<float>(records);
        if (gain <= bound) {
            work.edgeScale[v] = 1.0f;
        } else {
            // A gain beyond the bound (an infinite one too) gives a scale in [0, 1).
            work.edgeScale[v] = target / gain;
            work.scaledVertices[static_cast<std::size_t>(count++)] = static_cast<int>(v);
        }
    }
    work.scaledCount = count;
    work.scaleStiffness = stiffness;
    work.scaleStep = step;
    work.scaleDamping = damping;
    work.scaleBendiness = bendiness;
    work.scalesValid = true;
}

}  // namespace velmora::solver
