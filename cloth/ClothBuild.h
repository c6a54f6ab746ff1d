#pragma once
// The cloth's own part of buildClothState: the arrays that describe the mesh as cloth, and the
// check that they still fit the mesh.
#include <cstddef>

#include "cloth/ClothMouseProc.h"

// From state.mesh (which must be set): brush radius, face and vertex normals, brush weights,
// velocities, the edge records with their rest lengths and angles, and deltas. Throws
// std::invalid_argument for a null mesh and std::out_of_range for a face corner outside the
// vertex array, before anything changes. The solver's workspace, the stroke guard's copies and the
// mask are left to the rest of buildClothState (brush/ClothMouseProc.cpp).
void buildClothArrays(ClothMouseProc& state);

// True when `mesh` is set and the per-vertex arrays (brushWeights, deltas, velocities,
// vertexNormals, mask) have its vertex count and faceNormals its face count, as the build left
// them. A state never built, or a mesh whose counts changed since, fails it; every stage, and the
// mouse procedure, then leave the state alone rather than index out of range.
inline bool clothArraysMatchMesh(const ClothMouseProc& state) {
    if (state.mesh == nullptr) return false;
    const auto v = static_cast<std::size_t>(state.mesh->getNumVerts());
    const auto f = static_cast<std::size_t>(state.mesh->getNumFaces());
    return state.brushWeights.size() == v && state.deltas.size() == v && state.velocities.size() == v &&
           state.vertexNormals.size() == v && state.mask.size() == v && state.faceNormals.size() == f;
}
