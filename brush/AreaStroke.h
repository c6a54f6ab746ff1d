#pragma once
// A stroke in a simulation area (cloth/SimulationArea.h): where the area stands during a stroke,
// the drag events of the solver modes run there, and their guard covers the area only.
//
// Placement: at the press in Local and Dynamic alike; in Dynamic again at every drag event that
// picks the brush (all solver modes but Move, whose weights stay those of the press, so that a
// Dynamic Move is a Local one). The area's radius is radiusScale x brushRadius at the placement, so
// it follows Resize and SetBrushRadius from the next placement on. A vertex that enters or leaves
// the area at a placement loses its velocity (settleAreaVelocities); at the press every vertex of
// the area enters it afresh.
#include "brush/BrushMode.h"
#include "cloth/ClothMouseProc.h"
#include "sdk/ViewExp.h"

// Whether a drag event in `mode` runs in the area: one of the five solver modes, a mode other
// than Global and an area ready for the mesh. The mask modes and Resize run as without an area.
bool areaTakesMode(const ClothMouseProc& state, BrushMode mode);

// The weights of a press: with an area ready, the area is placed around the press's brush point
// (with the weights, in one pass) and the velocities of the vertices that entered or left it
// are cleared; without one, computeBrushWeights.
void weighBrushAtPress(ClothMouseProc& state);

// One drag event in the area, for a mode areaTakesMode accepts: the pick and weights (and in
// Dynamic the placement), the area's guard copies, the brush kernel over the area's records and
// the area's solver iterations. `move` is the event's move vector (Move and Drag); `directionOf`
// gives Expand's stroke direction from the previous and the current brush point.
void runAreaStep(ClothMouseProc& state, ViewExp& vpt, IPoint2 m, BrushMode mode, const Point3& move,
                 Point3 (*directionOf)(const Point3&, const Point3&));

// Before an area event: no move measured yet (the stroke step sets it).
void beginAreaEvent(ClothMouseProc& state);
// After an area event: the explosion guard's test over the area's vertices and records (the
// bound's diagonal is that of the area's vertices before the event). An event that fails it is
// put back from the area's guard copies and counted. Returns whether it was put back.
bool guardAreaEvent(ClothMouseProc& state);
