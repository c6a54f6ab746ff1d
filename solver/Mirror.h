#pragma once
// The brush's kernels under mirror symmetry (rules in cloth/Symmetry.h). With no mirrored axis
// the stroke step uses the plain kernels of solver/Solver.h instead; these are never needed then.
#include "cloth/ClothMouseProc.h"

// Brush weight of every vertex from the nearest mirror image of the brush point (the distance on
// each mirrored axis taken between |p| and |c|), and the side bits of its mirror code. On the
// brush point's own side of every plane the weights are computeBrushWeights's, to the bit.
void computeMirroredBrushWeights(ClothMouseProc& state);

// Sets the on-plane bits of every vertex's mirror code: those of the mirrored axes on whose plane
// the vertex lies within `tolerance` (clears the rest). Called at the press.
void markMirrorPlanes(ClothMouseProc& state, float tolerance);

// Puts every vertex marked on a plane back on it (coordinate 0) and zeroes its velocity along that
// axis: the solver's rounding, or a mesh that is only nearly symmetric, must not carry it across.
void holdMirrorPlanes(ClothMouseProc& state);

// Directional Expand under symmetry: as expandRestLengths, with each record's stroke direction
// that of the image on the side of its midpoint (for a midpoint on a plane, the larger factor of
// the two images there). Without directionalExpand it is expandRestLengths itself.
void expandRestLengthsMirrored(ClothMouseProc& state, const Point3& strokeDirection);

// Directional Expand's factor for the edge p0-p1 under symmetry: the stroke direction of the image
// on the side of the edge's midpoint (brushSides: negativeSides of the brush point; axes: the
// mirrored axes).
float mirroredDirectionalFactor(const Point3& p0, const Point3& p1, const Point3& direction, unsigned brushSides,
                                unsigned axes);

// True when the solver's brush move goes through addMirroredMoveToAccumulator: symmetry on and the
// mirror codes sized for the cloth.
inline bool mirroredMoveApplies(const ClothMouseProc& state) {
    return state.symmetryAxes != 0 && state.mirrorCodes.size() == state.deltas.size();
}

namespace velmora::solver {
// The brush move under symmetry: each vertex's delta gains its eased weight times the move vector
// mirrored on the axes of its side bits and zeroed on those of its on-plane bits.
void addMirroredMoveToAccumulator(ClothMouseProc& state, const Point3& moveVector);
}  // namespace velmora::solver
