#pragma once
// The cloth solver: free functions over the one cloth state. Each stage is a parallel loop (unless
// noted) and returns when every index is done. No stage allocates.
#include "cloth/ClothMouseProc.h"

// The solver's part of buildClothState, after the cloth's arrays (buildClothArrays): sizes the
// accumulator and builds the edge stage's chunks and slots, the records' face corners, the
// integration's ranges and the scales of the edge response for the current settings
// (ClothWorkspace). Throws std::logic_error for a two-face record whose face does not hold its edge
// and std::length_error for more records than the slots can index; the stages then refuse the
// state until the next build.
void prepareSolverWorkspace(ClothMouseProc& state);

// Unit normal of every face from the current positions.
void computeFaceNormals(ClothMouseProc& state);
// Sum of the normals of the faces around each vertex (serial, face order).
void accumulateVertexNormals(ClothMouseProc& state);
// Push along each normalised vertex normal by 0.01 x pressure; clears vertexNormals.
void applyPressure(ClothMouseProc& state);
// deltas[v] += moveEase(brushWeights[v]) x moveVector.
void applyMoveFalloff(ClothMouseProc& state, const Point3& moveVector);
// Stretch toward restLength and, for two-face edges, bending with plasticity.
void solveEdgeConstraints(ClothMouseProc& state);
// Velocity, position, damping, ground; clears deltas. Masked variant when useVCMask is on.
void integrateVertices(ClothMouseProc& state, const Point3& gravityVector, float stepFactor);
// `iterations` solver iterations in the fixed stage order, with the settings as the solver runs
// them (solverIterationCount, solverDamping); the stored settings are left as they were set.
void runSolverIterations(ClothMouseProc& state, bool moveActive, const Point3& moveVector);

// Most iterations one solver call runs; a larger setting runs this many. An iteration over a
// 1M-vertex mesh took 65 ms on two cores (BM_DragTwoThreads/1000), so a drag event of 500
// iterations there ends in about half a minute.
inline constexpr int kMaxSolverIterations = 500;
// Iterations the solver runs for the setting: at most kMaxSolverIterations (0 or less: none).
inline int solverIterationCount(int iterations) {
    return iterations < kMaxSolverIterations ? iterations : kMaxSolverIterations;
}
// Damping the solver runs with: the setting clamped to [0, 1], a damping that is not a number
// counting as 0. Above 1 every velocity would grow without end, below 0 it flips and grows.
inline float solverDamping(float damping) { return damping >= 0.0f ? (damping <= 1.0f ? damping : 1.0f) : 0.0f; }

// Brush kernels, applied once per drag event.
void expandRestLengths(ClothMouseProc& state, const Point3& strokeDirection);
void flattenRestAngles(ClothMouseProc& state);
void shrinkRestLengths(ClothMouseProc& state);
void paintMask(ClothMouseProc& state);
void blurMask(ClothMouseProc& state);  // serial, face order
// Brush weight of every vertex: 1 at the brush point, linear to 0 at brushRadius, 0 beyond.
void computeBrushWeights(ClothMouseProc& state);

// Stiffness of the stretch: trunc(iterations x 0.25) x clothStrength, at least 1.
float constraintStiffness(int iterations, float clothStrength);
