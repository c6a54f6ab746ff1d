#pragma once
// The per-vertex scale of the edge stage's response, shared by the cloth build (which sizes and
// first fills the scales) and the solver call (which refills them when the settings changed).
//
// Why: each edge acts on its two vertices as a spring of gain k h per iteration (k the stretch
// stiffness, h = 1 / iterations), and a vertex sums the gains of its n_v edge records. Past a
// bound on x = k h n_v the explicit step overshoots and the cloth diverges: at a pole of a UV
// sphere (32 edges), at a teapot's 44-edge vertex, with one iteration, or at a high clothStrength.
//
// Where that bound lies was measured (tests/stability/StabilityMap.cpp, table in
// docs/stability-map.md): the plain formulas stay stable on a 20x20 grid, whose six-edge
// vertices diverge at the lowest x of every mesh tried, up to x = 2.76 at damping 0, 3.16 to
// 3.55 at damping 0.5 to 0.95 and 3.42 at damping 1 (Move and Drag), with 4 to 40 iterations.
// Meshes whose busiest vertex has more edges diverge at a higher x (a 32-edge pole at 7.15). The
// linear reading, 0 < h lambda < 2 (1 + d), puts the boundary at about the right place near the
// default damping but far too low at damping 0: the measured boundary depends on the damping
// much less. With few iterations the bending push, which does not scale with k but is applied
// with the full step, lowers it: with 3 iterations a bumpy grid under bendiness 1 and pressure
// diverges at x = 2, at damping 0 already with bendiness 0.1.
//
// The rule: with d = damping clamped to [0, 1], b = |bendiness| and the bound
//     C = 2.1 + 1.2 d - 4 b h    (never below 0.5),
// a vertex with k h n_v <= C is untouched: it receives exactly what the plain formulas give it,
// bit for bit (its scale is exactly 1 and is never multiplied in). Beyond the bound the vertex's
// summed edge response, stretch and bending together, is multiplied by C / (k h n_v), so that
// its gain k h n_v x scale is C. C lies 4 to 6 % below the grids' measured boundary at damping
// 0.8 to 1 with 8 to 40 iterations, 7 % with 4 iterations, and further below it at lower damping
// (25 % at damping 0 with 20 iterations, where the few-iteration cases set it); every setting the
// plain formulas were measured stable at on the grids, such as clothStrength 2 (x = 3) or
// 2 iterations (x = 3, C = 3.04) at the default damping, is untouched. At the defaults
// (k 5, h 0.05, d 0.95, b 0.1) C is 3.22 and k h = 0.25: every vertex with up to 12 edges is
// untouched.
//
#include <cstddef>
#include <vector>

#include "cloth/ClothWorkspace.h"

namespace velmora::solver {

// The constants of the bound C = kBoundUndamped + kBoundPerDamping d - kBoundPerBending b h.
inline constexpr float kBoundUndamped = 2.1f;
inline constexpr float kBoundPerDamping = 1.2f;
inline constexpr float kBoundPerBending = 4.0f;
inline constexpr float kLowestBound = 0.5f;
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

// The gain T a scaled vertex is brought to: (1 + d) (kTargetMargin - h), or C where that is lower.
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
        const float gain = gainPerRecord * static_cast<float>(work.edgeRecordCount[v]);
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
