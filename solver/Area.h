#pragma once
// The solver restricted to a simulation area (cloth/SimulationArea.h): the same formulas as the
// whole-mesh solver, over the area's vertices and the edge records that reach them. Vertices
// outside the area keep their positions and velocities and hold the records that reach in, as
// fixed anchors. Every stage is a parallel loop over the area's lists that writes each vertex or
// record from one index only, in a fixed order: the same bits at any thread count. Nothing here
// allocates after prepareSimulationArea.
#include "cloth/ClothMouseProc.h"

// Sizes the area's lists for the whole mesh and builds the vertices' contribution and face
// adjacency from the current records and faces; the area is left unplaced. Run by the build when
// the mode is not Global, and when the mode is set. Throws std::length_error for more records
// than the adjacency can index (2^29).
void prepareSimulationArea(ClothMouseProc& state);
// Frees the area's lists (the mode went back to Global).
void releaseSimulationArea(ClothMouseProc& state);
// True when the mode is not Global and the lists fit the current mesh, its records and the
// solver's workspace.
bool simulationAreaReady(const ClothMouseProc& state);

// The brush weights of every vertex, exactly as computeBrushWeights gives them (under mirror
// symmetry as computeMirroredBrushWeights does, with the mirror codes' side bits), and in the same
// pass the area placed around the brush point with radius radiusScale x brushRadius: its
// vertices, fades and records. Under symmetry each image of the brush point has such a sphere and
// the area is their union (a vertex's fade is that of its nearest image). The one pass over all vertices a placement
// makes; changes no position, velocity or rest value. `newStroke`: every vertex of the area counts as entering it (the
// press of a stroke). Without a ready area: computeBrushWeights alone.
void weighAndPlaceArea(ClothMouseProc& state, bool newStroke = false);
// After a placement: every vertex that entered the area starts from rest at its current position
// (its origin, and its simulated position), and every vertex that left it keeps no velocity, so
// that none comes back with stale momentum.
void settleAreaVelocities(ClothMouseProc& state);

// Motion fade at squared distance d2 from the centre: 1 within falloff x radius, the cube of a
// smoothstep down to 0 at the radius (zero slope at both ends, and no curvature at the boundary,
// so the boundary has no crease), 0 beyond.
float simulationAreaFade(float d2, float radius, float falloff);

// runSolverIterations over the placed area: per iteration the brush move, pressure, stretch and
// bending of the area's records and the integration of the area's vertices (their mask as
// useVCMask says). The falloff band is simulated at its own positions (SimulationArea::simulated),
// and the mesh shows origin + fade x (simulated - origin): the simulated motion meets the
// anchors with a slope, the fade has none there, so the shown motion fades into the anchors
// without a crease, event after event. Under symmetry each vertex takes its image's move; with
// colliders the area's vertices collide after every integration. Face normals are made from the positions where a
// record or vertex needs them; faceNormals and vertexNormals are not written.
void runAreaSolverIterations(ClothMouseProc& state, bool moveActive, const Point3& moveVector);

// Under mirror symmetry: the area's vertices marked on a plane go back onto it (shown and
// simulated position) with no velocity along its axis, as holdMirrorPlanes does for the mesh.
void holdAreaMirrorPlanes(ClothMouseProc& state);

// The rest-value brush kernels over the area's records only (directional Expand per mirror image
// under symmetry).
void flattenAreaRestAngles(ClothMouseProc& state);
void expandAreaRestLengths(ClothMouseProc& state, const Point3& strokeDirection);
void shrinkAreaRestLengths(ClothMouseProc& state);
