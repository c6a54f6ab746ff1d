#pragma once
// The one copy of the cloth's shape that both the undo record (brush/ClothRestore.h) and the
// stroke guard (brush/StrokeGuard.h) take and put back.
#include "cloth/ClothMouseProc.h"

// Copies the positions, the mask (a mask shorter than the mesh padded with 0), and every edge
// record's restLength and restAngle into `to`, and with `withVelocities` the velocities too (else
// `to.velocities` is emptied). Reuses `to`'s storage: allocates only when it is too small.
void takeClothSnapshot(const ClothMouseProc& state, ClothSnapshot& to, bool withVelocities);

// Puts `from` back: positions, mask, rest lengths and rest angles, the velocities it holds (zero
// when it holds none), zero deltas, and the mask colours rewritten. Precondition: `from` was taken
// from this state with its present vertex and edge record counts.
void putBackClothSnapshot(ClothMouseProc& state, const ClothSnapshot& from);
