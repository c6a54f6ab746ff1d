#pragma once
// The stroke's side of mirror symmetry (rules in cloth/Symmetry.h): which weights a pick
// computes, and which vertices a stroke holds on the mirror planes.
#include "cloth/ClothMouseProc.h"

// computeBrushWeights, or computeMirroredBrushWeights while symmetry is on.
void weighBrush(ClothMouseProc& state);

// At the press: marks the vertices that lie on a mirror plane, within kOnPlaneShare of the mesh's
// bounding-box diagonal; holdMirrorPlanes keeps them on it after every event that runs the
// solver. Does nothing while symmetry is off.
void markStrokeMirrorPlanes(ClothMouseProc& state);
