#pragma once
// The cloth's own part of buildClothState: the arrays that describe the mesh as cloth.
#include "cloth/ClothMouseProc.h"

// From state.mesh (which must be set): brush radius, face and vertex normals, brush weights,
// velocities, the edge records with their rest lengths and angles, and deltas. Throws
// std::invalid_argument for a null mesh and std::out_of_range for a face corner outside the
// vertex array, before anything changes. The solver's workspace, the stroke guard's copies and the
// mask are left to the rest of buildClothState (brush/ClothMouseProc.cpp).
void buildClothArrays(ClothMouseProc& state);
